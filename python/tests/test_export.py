"""qadb.export runs the tool's export in process: the same bytes as `qadb export`, the same
options and the same failures."""

import sqlite3
import subprocess
from pathlib import Path

import pytest

import qadb
from conftest import qadb_tool


def tool_export(*args):
    subprocess.run([qadb_tool(), "export", "-q", *map(str, args)], check=True, capture_output=True)


@pytest.mark.parametrize(
    "name, options, flags",
    [
        ("out.csv", {}, []),
        ("out.tsv", {"header": False}, ["--no-header"]),
        ("out.jsonl", {"limit": 2}, ["--limit", "2"]),
        ("out.txt", {"format": "csv", "values": "display"}, ["--format", "csv", "--values", "display"]),
        ("out.db", {"values": "display"}, ["--values", "display"]),
        ("out.sql", {"format": "sql", "dialect": "postgresql"}, ["--format", "sql", "--dialect", "postgresql"]),
        ("out.csv", {"encoding": "raw"}, ["--encoding", "raw"]),
    ],
)
def test_same_bytes_as_the_tool(example, tmp_path, name, options, flags):
    ours, theirs = tmp_path / "ours" / name, tmp_path / "theirs" / name
    ours.parent.mkdir()
    theirs.parent.mkdir()
    rows = qadb.export(example, ours, **options)
    tool_export(example, "-o", theirs, *flags)
    assert ours.read_bytes() == theirs.read_bytes()
    assert rows == options.get("limit", 4)


def test_sqlite_with_a_table_name(example, tmp_path):
    out = tmp_path / "people.db"
    qadb.export(example, out, table="people")
    with sqlite3.connect(out) as db:
        assert db.execute('SELECT count(*) FROM "people"').fetchone() == (4,)


def test_existing_output_is_kept_unless_forced(example, tmp_path):
    out = tmp_path / "out.csv"
    out.write_text("keep")
    with pytest.raises(FileExistsError):
        qadb.export(example, out)
    assert out.read_text() == "keep"
    assert qadb.export(example, out, force=True) == 4 and out.read_text().startswith("Name,")


@pytest.mark.parametrize(
    "output, options, error, message",
    [
        ("out.unknown", {}, ValueError, "cannot tell the format"),
        ("out.csv", {"format": "parquet"}, ValueError, "unknown format"),
        ("out.jsonl", {"encoding": "raw"}, ValueError, "must be UTF-8"),
        ("out.csv", {"dialect": "mysql"}, ValueError, "dialect is for"),
        ("out.jsonl", {"header": False}, ValueError, "header=False is for csv, tsv and xlsx"),
        ("out.sql", {"format": "sql", "dialect": "oracle"}, ValueError, "unknown dialect"),
        ("out.csv", {"limit": -2}, ValueError, "limit"),
        ("no/such/folder/out.csv", {}, OSError, "no such directory"),
    ],
)
def test_refusals(example, tmp_path, output, options, error, message):
    with pytest.raises(error, match=message):
        qadb.export(example, tmp_path / output, **options)
    assert list(tmp_path.iterdir()) == []


def test_export_columns_and_offset_as_the_tool(tmp_path):
    example = Path(__file__).resolve().parents[2] / "examples" / "every-type.qadb"
    qadb.export(example, tmp_path / "p.csv", columns=["Price", 1], offset=1)
    tool = subprocess.run([qadb_tool(), "export", str(example), "--columns", "Price,1", "--offset", "1"],
                          check=True, capture_output=True)
    assert (tmp_path / "p.csv").read_bytes() == tool.stdout
    with pytest.raises(ValueError, match="offset must be a whole number"):
        qadb.export(example, tmp_path / "q.csv", offset=-1)


def test_the_database_itself_is_never_the_output(tmp_path, example):
    # Under its own name or a symlink's, with force too: refused, the database as it was.
    database = tmp_path / "db.qadb"
    database.write_bytes(example.read_bytes())
    (tmp_path / "link.csv").symlink_to(database)
    for output in (database, tmp_path / "link.csv"):
        with pytest.raises(ValueError, match="is this database itself"):
            qadb.export(database, output, format="csv", force=True)
    assert database.read_bytes() == example.read_bytes()
