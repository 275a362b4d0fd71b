"""Typed values: every field type as its Python value and as its pandas column, null cells, values
not of their type, both value modes, and the fields and settings that decide them."""

import datetime
import warnings
from decimal import Decimal

import numpy
import pandas
import pytest

import qadb

TYPES = ["text", "text3", "number", "number:2:grouped", "number:stored", "money:grouped", "date", "time"]
NAMES = ["Name", "Code", "Qty", "Ratio", "Exact", "Price", "Born", "Alarm"]
ROWS = [
    ["Ada", "A-1", "-1234567", "1234.5", "3.14159", "1999.9", "1815/12/10", "09:30"],
    ["", "", "", "", "", "", "", ""],
    ["Zoë", "B-2", "42", "-0.25", "0", "7", "1994/03/07", "23:59"],
]
STORED = [
    ("Ada", "A-1", -1234567, Decimal("1234.5"), Decimal("3.14159"), Decimal("1999.9"),
     datetime.date(1815, 12, 10), datetime.time(9, 30)),
    (None, None, None, None, None, None, None, None),  # an empty text is no value, as the others
    ("Zoë", "B-2", 42, Decimal("-0.25"), Decimal("0"), Decimal("7"), datetime.date(1994, 3, 7),
     datetime.time(23, 59)),
]


@pytest.fixture
def typed(make_db):
    return make_db([NAMES] + ROWS, TYPES)


def test_fields_say_the_types(typed):
    with qadb.open(typed) as db:
        assert [(f.type, f.decimals, f.grouping) for f in db.fields] == [
            ("text", None, False), ("text3", None, False), ("number", 0, False), ("number", 2, True),
            ("number", None, False), ("money", 2, True), ("date", None, False), ("time", None, False),
        ]


def test_stored_values_are_python_values(typed):
    with qadb.open(typed) as db:
        rows = list(db)
    assert rows == STORED
    # Exact: the same types, not merely equal values (a float would compare equal to 1999.9 too).
    assert [type(v) for v in rows[0]] == [str, str, int, Decimal, Decimal, Decimal, datetime.date, datetime.time]


def test_empty_text_kept_when_asked(typed, tmp_path):
    with qadb.open(typed, empty_text="empty") as db:
        assert list(db)[1] == ("", "", None, None, None, None, None, None)
    assert qadb.read_pandas(typed, empty_text="empty")["Name"].tolist() == ["Ada", "", "Zoë"]
    assert qadb.read_pandas(typed)["Name"].tolist() == ["Ada", None, "Zoë"]
    qadb.export(typed, tmp_path / "kept.csv", empty_text="empty")
    qadb.export(typed, tmp_path / "null.csv")
    assert (tmp_path / "kept.csv").read_text().splitlines()[2] == '"","",,,,,,'
    assert (tmp_path / "null.csv").read_text().splitlines()[2] == ",,,,,,,"
    with pytest.raises(ValueError, match="empty_text must be 'null' or 'empty'"):
        qadb.open(typed, empty_text="none")


def test_display_values_are_the_filters_text(make_db):
    path = make_db([NAMES] + ROWS, TYPES, "--decimal-comma", "--date-format", "1", "--time-format", "1")
    with qadb.open(path, values="display") as db:
        rows = list(db)
        assert db.settings["decimal_comma"] and db.settings["date_format"] == 1
    # Grouping keeps the comma with a decimal comma too: the filter's text, as it shows it.
    assert rows[0][2:] == ("-1234567", "1,234,50", "3,14159", "$1,999,90", "Dec 10, 1815", "9:30 am")
    # The settings change the display only: the stored values stay what the CSV held.
    assert list(qadb.open(path)) == STORED


def test_settings(make_db):
    path = make_db([["Price"], ["5"]], ["money"], "--currency-symbol", "£", "--currency-position", "after",
                   "--currency-space", "--money-decimals", "3", "--encoding", "cp850")
    assert qadb.open(path, encoding="cp850").settings == {
        "currency_symbol": "£", "currency_position": "after", "currency_space": True, "money_decimals": 3,
        "decimal_comma": False, "time_format": 0, "date_format": 9,
    }
    assert list(qadb.open(path, encoding="cp850", values="display")) == [("5.000 £",)]


def test_pandas_columns(typed):
    frame = qadb.read_pandas(typed)
    assert [str(t) for t in frame.dtypes] == [
        "object", "object", "Int64", "float64", "float64", "float64", "datetime64[ns]", "object"]
    assert frame["Qty"].tolist() == [-1234567, pandas.NA, 42]
    assert frame["Ratio"].iloc[[0, 2]].tolist() == [1234.5, -0.25] and numpy.isnan(frame["Ratio"].iloc[1])
    assert frame["Born"].tolist()[0] == pandas.Timestamp("1815-12-10") and pandas.isna(frame["Born"].iloc[1])
    assert frame["Alarm"].tolist() == [datetime.time(9, 30), None, datetime.time(23, 59)]
    exact = qadb.read_pandas(typed, decimal="object")
    assert [str(t) for t in exact.dtypes][3:6] == ["object"] * 3
    assert exact["Exact"].tolist() == [Decimal("3.14159"), None, Decimal("0")]
    assert exact["Qty"].dtype == "Int64"


def test_values_not_of_their_type_stay_text(make_db):
    rows = [["Qty", "Born", "Alarm", "Big"],
            ["abc", "1994/13/07", "25:00", "123456789012345678901234567890"],
            ["5", "1994/03/07", "13:45", "1.5"]]
    path = make_db(rows, ["number", "date", "time", "number"], "--as-given")
    with pytest.warns(RuntimeWarning) as caught:
        values = list(qadb.open(path))
    assert values == [("abc", "1994/13/07", "25:00", 123456789012345678901234567890),
                      (5, datetime.date(1994, 3, 7), datetime.time(13, 45), Decimal("1.5"))]
    assert "column Qty: 1 value is not a number, kept as text (the first in record 1)" in str(caught[0].message)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        frame = qadb.read_pandas(path)
    assert (frame.dtypes == object).tolist() == [True, True, True, False]
    assert frame["Qty"].tolist() == ["abc", 5] and frame["Born"].tolist() == ["1994/13/07", datetime.date(1994, 3, 7)]
    # A whole-number field with a fraction is a decimal column.
    assert frame["Big"].dtype == "float64"


def test_dates_outside_datetime64_are_date_objects(make_db):
    path = make_db([["Born"], ["1066/10/14"], ["1994/03/07"]], ["date"])
    assert qadb.read_pandas(path)["Born"].tolist() == [datetime.date(1066, 10, 14), datetime.date(1994, 3, 7)]


def test_integers_beyond_64_bits_stay_exact(make_db):
    path = make_db([["Qty"], ["123456789012345678901234567890"], ["1"]], ["number"])
    frame = qadb.read_pandas(path)
    assert frame["Qty"].tolist() == [123456789012345678901234567890, 1]
