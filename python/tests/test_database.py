"""qadb.open: the field list, the number of records, the rows, the Database's life."""

import pytest

import qadb

EXAMPLE_DISPLAY_ROWS = [
    ("Ada Lovelace", 'Wrote the first program, for the "Analytical Engine".', "1,234.50", "3.14159",
     "$1,999.90", "12/10/1815", "9:30", "A-1"),
    ("Zoë Müller", "Café owner; prices in £ and ½ portions", "42.00", "2.5", "$7.00", "03/07/1994",
     "13:45", "B-2"),
    ("Åsa Ñúñez", "Two lines:\nthe second one", None, None, None, None, None, ""),
]


def test_display_rows_are_the_filters_text(example):
    with qadb.open(example, values="display") as db:
        rows = list(db)
    assert rows[:3] == EXAMPLE_DISPLAY_ROWS
    # The long note arrives in chunks and comes back as one value.
    assert len(rows) == 4 and len(rows[3][1]) > 128 and rows[3][1].endswith("into one cell.")


def test_fields_and_columns(example):
    with qadb.open(example) as db:
        assert [f.name for f in db.fields] == ["Name", "Notes", "Count", "Reading", "Price", "Born", "Alarm", ""]
        assert db.columns == ["Name", "Notes", "Count", "Reading", "Price", "Born", "Alarm", "field_8"]
        assert all(isinstance(f, qadb.Field) for f in db.fields)


def test_count_len_and_iterating_again(example):
    db = qadb.open(example)
    assert len(db) == db.count() == 4
    # Every iteration starts at the first record; two may run side by side.
    first, second = iter(db), iter(db)
    assert next(first) == next(second)
    assert len(list(first)) == 3 and len(list(db)) == 4


def test_closed_database_refuses_reading(example):
    with qadb.open(example) as db:
        pass
    assert db.closed
    for read in (iter, len, lambda d: d.count()):
        with pytest.raises(ValueError, match="closed"):
            read(db)


def test_more_than_200_fields(make_db):
    # Fields from 200 on take their definitions from the first group of 200.
    width = 230
    names = [f"f{i}" for i in range(width)]
    values = [f"v{i}" for i in range(width)]
    path = make_db([names, values, values[::-1]], ["text"] * width)
    with qadb.open(path) as db:
        assert db.columns == names
        assert list(db) == [tuple(values), tuple(values[::-1])]
    frame = qadb.read_pandas(path)
    assert frame.shape == (2, width) and frame["f229"].tolist() == ["v229", "v0"]


def test_code_page_decides_the_letters(make_db):
    path = make_db([["Name"], ["Øre"]], ["text"], "--encoding", "cp850")
    assert list(qadb.open(path, encoding="cp850")) == [("Øre",)]
    # The same byte read as code page 437 is another letter, never an error.
    assert list(qadb.open(path, encoding="cp437")) == [("¥re",)]


def test_rows_across_batches_and_iterations_left_early(make_db):
    # Rows are read a batch at a time on a thread of their own: order kept across batches, and an
    # iteration dropped half way stops its reading without harm to the next one.
    path = make_db([["Name", "Qty"]] + [[f"n{i}", str(i)] for i in range(10_000)], ["text", "number"])
    with qadb.open(path) as db:
        assert list(db) == [(f"n{i}", i) for i in range(10_000)]
        for left in (1, 2048, 5000):
            rows = iter(db)
            assert [next(rows) for _ in range(left)][-1] == (f"n{left - 1}", left - 1)
            del rows
        assert len(db) == 10_000 and sum(1 for _ in db) == 10_000


def test_next_and_dunder_next_give_the_same_rows(make_db):
    # next() takes the type's own fast path within a batch and __next__ the bound method; mixed,
    # across batches and past the end, they give each row once, in order, then StopIteration.
    path = make_db([["Name", "Qty"]] + [[f"n{i}", str(i)] for i in range(5_000)], ["text", "number"])
    with qadb.open(path) as db:
        rows = iter(db)
        got = [next(rows) if i % 3 else rows.__next__() for i in range(5_000)]
        assert got == [(f"n{i}", i) for i in range(5_000)]
        for step in (lambda: next(rows), rows.__next__, lambda: next(rows)):
            with pytest.raises(StopIteration):
                step()
