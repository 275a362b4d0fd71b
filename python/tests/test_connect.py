"""qadb.connect: an sqlite3 connection with the databases as tables, read in place by the SQLite
extension: the same cells, with their types, as qadb.export stores in an SQLite file."""

import sqlite3
import threading

import pytest

import qadb


def typed(db, query):
    return [tuple((type(v).__name__, v) for v in row) for row in db.execute(query)]


def test_the_cells_of_the_sqlite_export(example, tmp_path):
    out = tmp_path / "every-type.sqlite"
    qadb.export(example, out)
    exported = sqlite3.connect(out)
    db = qadb.connect(example)
    assert isinstance(db, sqlite3.Connection)
    columns = [row[1] for row in exported.execute("PRAGMA table_info('every-type')")]
    assert [row[1] for row in db.execute("PRAGMA table_info('every-type')")] == columns
    assert typed(db, 'SELECT * FROM "every-type"') == typed(exported, 'SELECT * FROM "every-type"')
    assert db.execute('SELECT rowid, Name FROM "every-type" WHERE rowid = 2').fetchone() == (2, "Zo\u00eb M\u00fcller")


def test_named_tables_a_join_and_threads(example, make_db):
    places = make_db([["Name", "Town"], ["Ada Lovelace", "London"], ["Jos\u00e9", "Porto"]], ["text", "text"])
    db = qadb.connect(people=example, places=places, encoding="cp437")
    assert db.execute("SELECT p.Name, q.Town FROM people p JOIN places q ON q.Name = p.Name ORDER BY p.Born"
                      ).fetchall() == [("Ada Lovelace", "London"), ("Jos\u00e9", "Porto")]
    counts = []
    threads = [threading.Thread(target=lambda: counts.append(db.execute("SELECT count(*) FROM people").fetchone()))
               for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert counts == [(4,)] * 4
    with pytest.raises(sqlite3.OperationalError, match="read-only"):
        db.execute("DELETE FROM people")


def test_display_values_and_errors(example, tmp_path):
    db = qadb.connect(example, values="display")
    assert db.execute('SELECT Price FROM "every-type" WHERE rowid = 1').fetchone() == ("$1,999.90",)
    with pytest.raises(FileNotFoundError):
        qadb.connect(tmp_path / "missing.qadb")
    text = tmp_path / "text.qadb"
    text.write_text("Name\nx\n")
    with pytest.raises(qadb.NotADatabase):
        qadb.connect(text)
