"""qadb.read_pandas: the columns, usecols and nrows as pandas.read_csv takes them."""

import csv
import json
import subprocess
from pathlib import Path

import pandas
import pytest

import qadb
from conftest import REPO, qadb_tool


def test_display_frame_holds_what_iteration_gives(example):
    frame = qadb.read_pandas(example, values="display")
    with qadb.open(example, values="display") as db:
        rows = list(db)
        assert list(frame.columns) == db.columns
    assert frame.shape == (4, 8) and isinstance(frame.index, pandas.RangeIndex)
    assert (frame.dtypes == object).all()
    assert [tuple(None if pandas.isna(v) else v for v in row) for row in frame.itertuples(index=False)] == rows


@pytest.mark.parametrize(
    "usecols, columns",
    [
        (["Born", "Name"], ["Name", "Born"]),  # table order, as pandas.read_csv keeps it
        ([5, 0], ["Name", "Born"]),
        (["field_8", 1], ["Notes", "field_8"]),
        (lambda name: name.startswith("N"), ["Name", "Notes"]),
        ([], []),
    ],
)
def test_usecols(example, usecols, columns):
    frame = qadb.read_pandas(example, values="display", usecols=usecols)
    assert list(frame.columns) == columns and len(frame) == 4
    if columns:
        assert frame[columns[0]].iloc[0] == qadb.read_pandas(example, values="display")[columns[0]].iloc[0]


@pytest.mark.parametrize("usecols", [["Nope"], [8], [-1], "Name"])
def test_usecols_not_in_the_table(example, usecols):
    with pytest.raises(ValueError, match="usecols"):
        qadb.read_pandas(example, usecols=usecols)


@pytest.mark.parametrize("nrows, rows", [(0, 0), (1, 1), (3, 3), (4, 4), (100, 4)])
def test_nrows(example, nrows, rows):
    frame = qadb.read_pandas(example, values="display", nrows=nrows)
    assert frame.shape == (rows, 8)
    assert frame["Name"].tolist() == ["Ada Lovelace", "Zoë Müller", "Åsa Ñúñez", "José"][:rows]


@pytest.mark.parametrize("options", [{"nrows": -1}, {"nrows": 1.5}, {"decimal": "double"}])
def test_arguments_it_cannot_use(example, options):
    with pytest.raises(ValueError):
        qadb.read_pandas(example, **options)


def test_null_and_empty_text_stay_apart(make_db):
    # In a text field an empty value is "", in any other field a null.
    path = make_db([["Note", "Count"], ["", ""], ["x", "1"]], ["text", "number"])
    frame = qadb.read_pandas(path, values="display")
    assert frame["Note"].tolist() == ["", "x"]
    assert frame["Count"].isna().tolist() == [True, False]


def test_many_rows_come_whole_and_in_order(make_db):
    # More rows than one hand-over from the reading thread, a long text now and then.
    rows = [[f"name {i}", "x" * (i % 300), str(i), f"{i % 24:02}:{i % 60:02}"] for i in range(40_000)]
    path = make_db([["Name", "Note", "Qty", "Alarm"]] + rows, ["text", "text", "number", "time"])
    frame = qadb.read_pandas(path)
    assert frame["Name"].tolist() == [r[0] for r in rows]
    assert frame["Note"].tolist() == [r[1] or None for r in rows]  # the empty text: no value
    assert frame["Qty"].tolist() == list(range(40_000)) and frame["Alarm"].iloc[-1].isoformat() == "15:39:00"
    assert qadb.read_pandas(path, nrows=20_000)["Name"].iloc[-1] == "name 19999"


# The corpus's every-feature databases hold a record that skips every second field (the filter
# delivers the fields 0, 2, 4, ... only): rows and frames have its cells in their own fields'
# columns, the skipped ones None, as qadb export writes them.
@pytest.mark.parametrize("layout", ["newer", "older"])
def test_skipped_fields_are_none_in_their_own_columns(layout):
    path = REPO / "fuzz" / "corpus" / "session" / f"{layout}-every-feature"
    exported = subprocess.run(
        [qadb_tool(), "export", str(path), "--format", "jsonl", "--values", "display"],
        capture_output=True, text=True, check=True,
    )
    expected = [tuple(json.loads(line).values()) for line in exported.stdout.splitlines()]
    with qadb.open(path, values="display") as db:
        rows = list(db)
    assert rows == expected
    skipping = rows[2]
    assert skipping[2] == "B2" and all(value is None for value in skipping[1::2])
    frame = qadb.read_pandas(path, values="display")
    assert [tuple(None if pandas.isna(v) else v for v in row) for row in frame.itertuples(index=False)] == rows


# A user who reads qadb's CSV with pandas.read_csv and one who calls read_pandas see the same
# table: the same cells null (an empty text included), the same numbers, dates and times.
def test_read_pandas_agrees_with_read_csv_on_the_reference_table(tmp_path):
    tool = Path(qadb_tool())
    maker = tool.parent / "make_reference_table"
    if not maker.exists():
        pytest.skip(f"{maker}: not built (the ci preset builds it)")
    subprocess.run([str(maker), "--records", "3000", str(tmp_path / "ref.csv"), str(tmp_path / "ref.fields")],
                   check=True)
    # Values left out here and there, in every column: no value, whatever the type.
    with open(tmp_path / "ref.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    for i, row in enumerate(rows[1:]):
        if i % 7 == 0:
            row[i % len(row)] = ""
    with open(tmp_path / "ref.csv", "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)
    subprocess.run([str(tool), "make", str(tmp_path / "ref.csv"), "--fields", str(tmp_path / "ref.fields"),
                    "-o", str(tmp_path / "ref.qadb")], check=True)
    subprocess.run([str(tool), "export", str(tmp_path / "ref.qadb"), "-o", str(tmp_path / "out.csv")], check=True)
    ours = qadb.read_pandas(tmp_path / "ref.qadb")
    theirs = pandas.read_csv(tmp_path / "out.csv", parse_dates=["date"])
    assert list(ours.columns) == list(theirs.columns) and len(ours) == len(theirs) == 3000
    assert ours.isna().equals(theirs.isna()) and ours.isna().any().all()
    for column in ours.columns:
        mine, read = ours[column], theirs[column]
        if column == "time":
            mine = mine.map(lambda t: None if t is None else t.strftime("%H:%M"))
        assert [None if pandas.isna(v) else v for v in mine] == [None if pandas.isna(v) else v for v in read], column


# chunksize=N and Database.batches(N): the same frame, N records at a time, read once.
def test_chunks_make_the_same_frame(make_db):
    rows = [[f"name {i}", "x" * (i % 7), str(i), "1994/03/07" if i % 3 else ""] for i in range(25_000)]
    path = make_db([["Name", "Note", "Qty", "Born"]] + rows, ["text", "text", "number", "date"])
    whole = qadb.read_pandas(path)
    chunks = list(qadb.read_pandas(path, chunksize=10_000))
    assert [len(c) for c in chunks] == [10_000, 10_000, 5_000]
    assert [c.index[0] for c in chunks] == [0, 10_000, 20_000]
    pandas.testing.assert_frame_equal(pandas.concat(chunks), whole)
    with qadb.open(path) as db:
        batches = list(db.batches(7_000, usecols=["Name", "Qty"], nrows=15_000))
    assert [len(b) for b in batches] == [7_000, 7_000, 1_000] and list(batches[0].columns) == ["Name", "Qty"]
    pandas.testing.assert_frame_equal(pandas.concat(batches), whole[["Name", "Qty"]].iloc[:15_000])
    assert list(qadb.read_pandas(path, chunksize=5, nrows=0)) == []
    for wrong in (0, -1, True, 2.5):
        with pytest.raises(ValueError, match="chunksize must be a whole number of 1 or more"):
            qadb.read_pandas(path, chunksize=wrong)


# offset=N leaves out the first N records, whole or a chunk at a time, as --offset does.
def test_offset_whole_and_in_chunks(make_db):
    rows = [[f"name {i}", str(i)] for i in range(1_000)]
    path = make_db([["Name", "Qty"]] + rows, ["text", "number"])
    whole = qadb.read_pandas(path)
    part = qadb.read_pandas(path, offset=990, nrows=5)
    assert part["Name"].tolist() == [f"name {i}" for i in range(990, 995)] and list(part.index) == list(range(5))
    chunks = list(qadb.read_pandas(path, offset=100, chunksize=400))
    assert [len(c) for c in chunks] == [400, 400, 100] and chunks[0].index[0] == 0
    pandas.testing.assert_frame_equal(pandas.concat(chunks).reset_index(drop=True),
                                      whole.iloc[100:].reset_index(drop=True))
    assert len(qadb.read_pandas(path, offset=5_000)) == 0
    with pytest.raises(ValueError, match="offset must be a whole number"):
        qadb.read_pandas(path, offset=-1)
