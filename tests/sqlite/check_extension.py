#!/usr/bin/python3
"""The SQLite extension through real clients: Python's sqlite3 module and the sqlite3 shell.

Every corpus database, the example, databases of every field type (values that are not what their
type says among them) and a reference table of 20,000 records give, through SELECT *, the cells
`qadb export --format sqlite` stores, compared one by one with their type; a database the export
refuses is refused with its words, a damaged one opens and fails where a query reaches the damage
(salvage=1 gives what --salvage stores). Then queries through the shell (aggregates, ORDER BY on
dates, a join of two databases, rowid lookups, LIMIT, the read-only refusal), several cursors and
threads at once, and, with strace, that a rowid lookup reads no record block but its own.

usage: check_extension.py QADB EXTENSION CORPUS_DIR WORKDIR
"""
import decimal
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import threading
import unittest

QADB, EXTENSION, CORPUS, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
SHELL = shutil.which("sqlite3")


def run(args, **kw):
    env = dict(os.environ)
    if args[0] == QADB:
        # A sanitized build's qadb carries its own sanitizer runtime; the one loaded first into
        # sqlite3 and Python for the extension (LD_PRELOAD) would clash with it.
        env.pop("LD_PRELOAD", None)
    return subprocess.run(args, capture_output=True, text=True, env=env, **kw)


def literal(text):
    """The text as an SQL string literal."""
    return "'" + text.replace("'", "''") + "'"


def connect():
    db = sqlite3.connect(":memory:", check_same_thread=False)
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    db.enable_load_extension(False)
    return db


def typed_rows(db, table, columns, order="rowid"):
    """Every row as (typeof, value) pairs, compared exactly (a float by its bits)."""
    select = ", ".join('typeof("%s"), "%s"' % (c.replace('"', '""'), c.replace('"', '""')) for c in columns)
    rows = db.execute('SELECT %s FROM "%s" ORDER BY %s' % (select, table, order)).fetchall()
    return [list(zip(row[0::2], row[1::2])) for row in rows]


def export_sqlite(database, out, *options):
    if os.path.exists(out):
        os.remove(out)
    return run([QADB, "export", database, "--format", "sqlite", "--table", "t", "-o", out, *options])


def make_database(name, types, rows, *options):
    csv_path = os.path.join(WORK, name + ".csv")
    with open(csv_path, "w", encoding="utf-8", newline="") as f:
        import csv

        writer = csv.writer(f, lineterminator="\n")
        for row in rows:
            writer.writerow(row)
    path = os.path.join(WORK, name + ".qadb")
    made = run([QADB, "make", csv_path, "--types", ",".join(types), "-o", path, "--force", *options])
    assert made.returncode == 0, made.stderr
    return path


def made_databases():
    """Databases of every field type and display setting, with odd values kept as text."""
    rng = random.Random(25)
    every = ["text", "text3", "number:0:grouped", "number:2", "number:stored", "number:7", "money:grouped",
             "money", "date", "time"]
    values = {
        "text": ["Zo\u00eb", "", "a,\"b\"\nc", "NULL", "1234", " 12", "1e5"],
        "number": ["1234567", "-323", "0", "12.75", "", "-0", "1234.5678", "007", "5.", "1999.90",
                   "123456789012345678901234", "9223372036854775807", "9223372036854775808", "abc", " 12",
                   "1e5", "12.00", "0.1", "1,234"],
        "money": ["1999.9", "-12.50", "0.5", "7", "", "100.00", "99999999.99", "12.345", "x1"],
        "date": ["1994/03/07", "2004-11-25", "", "1994/13/07", "0094/03/07"],
        "time": ["09:30", "24:00", "", "25:00", "13:45:30"],
    }
    rows = [["f%d" % i for i in range(len(every))]]
    for r in range(60):
        row = []
        for t in every:
            kind = t.split(":")[0]
            kind = "text" if kind == "text3" else kind
            row.append(values[kind][(r + rng.randrange(3)) % len(values[kind])])
        rows.append(row)
    yield make_database("every-type-older", every, rows, "--as-given")
    yield make_database("every-type-newer", every, rows, "--as-given", "--layout", "newer", "--decimal-comma",
                        "--date-format", "3", "--time-format", "1", "--currency-symbol", "E",
                        "--currency-position", "after", "--money-decimals", "3")


def reference_database(records=20000):
    rng = random.Random(1)
    rows = [["name", "city", "notes", "qty", "ratio", "amount", "date", "time"]]
    cities = ["Oslo", "Lyon", "Porto", "Graz", "Turku"]
    for i in range(records):
        notes = "n%d" % i if rng.random() < 0.9 else "long " * rng.randrange(40, 80)
        rows.append(["Name %d" % i, cities[i % 5], notes, str(rng.randrange(-10**6, 10**6)),
                     "%d.%02d" % (rng.randrange(0, 1000), rng.randrange(100)),
                     "%d.%02d" % (rng.randrange(0, 10**7), rng.randrange(100)),
                     "%04d/%02d/%02d" % (rng.randrange(1900, 2030), rng.randrange(1, 13), rng.randrange(1, 29)),
                     "%02d:%02d" % (rng.randrange(24), rng.randrange(60))])
    return make_database("reference", ["text", "text", "text", "number:0:grouped", "number:2", "money:grouped",
                                       "date", "time"], rows)


def corpus_databases():
    for folder in sorted(os.listdir(CORPUS)):
        for name in sorted(os.listdir(os.path.join(CORPUS, folder))):
            yield os.path.join(CORPUS, folder, name)


class SameCellsAsTheExport(unittest.TestCase):
    """SELECT * through the virtual table against the table `qadb export --format sqlite` wrote."""

    def check(self, database, *, salvage=False, values=None):
        out = os.path.join(WORK, "export.sqlite")
        options = (["--salvage"] if salvage else []) + (["--values", values] if values else [])
        exported = export_sqlite(database, out, *options)
        db = connect()
        arguments = [literal(database)] + (["salvage=1"] if salvage else []) + \
                    (["values=" + values] if values else [])
        create = "CREATE VIRTUAL TABLE v USING qadb(%s)" % ", ".join(arguments)
        if exported.returncode not in (0, 3):
            message = exported.stderr.strip().splitlines()[-1]
            self.assertTrue(message.startswith("qadb: "), message)
            words = message[len("qadb: "):]
            if ": damaged: " in words and "before the first record" not in words:
                db.execute(create)  # a damaged database opens, and fails where it is read
                with self.assertRaises(sqlite3.OperationalError) as failure:
                    db.execute("SELECT * FROM v").fetchall()
                self.assertIn(words.split(" (--salvage")[0], str(failure.exception))
                self.assertIn("(salvage=1 reads the whole records)", str(failure.exception))
                return "damaged"
            with self.assertRaises(sqlite3.OperationalError) as failure:
                db.execute(create)
            self.assertEqual(str(failure.exception), words)
            return "refused"
        db.execute(create)
        db.execute("ATTACH %s AS exported" % literal(out))
        want_columns = db.execute("SELECT name, type FROM exported.pragma_table_info('t')").fetchall()
        got_columns = db.execute("SELECT name, type FROM pragma_table_info('v')").fetchall()
        # A column with values kept as text is a text column in the export, since an affinity would
        # turn "1e5" into 100000; the table, which reads no record before it is asked, keeps the
        # field's type, and gives those values as their text and the numbers as numbers.
        as_text = {name for (name, want), (_, got) in zip(want_columns, got_columns)
                   if want == "TEXT" and got in ("INTEGER", "NUMERIC")}
        self.assertEqual([(n, "TEXT" if n in as_text else t) for n, t in got_columns], want_columns)
        columns = [name for name, _ in want_columns]
        got, want = typed_rows(db, "v", columns), typed_rows(db, "t", columns)
        # There the export's text of a number is the number the table gives.
        at = [i for i, name in enumerate(columns) if name in as_text]
        for g, w in zip(got, want):
            for i in at:
                # (a number's portable digits only: a value kept as text, "1e5", stays that text)
                if w[i][0] != "text" or g[i][0] not in ("integer", "real") or \
                        not re.fullmatch(r"-?[0-9]+(\.[0-9]+)?", w[i][1]):
                    continue
                number = decimal.Decimal(w[i][1])
                if (number == g[i][1]) if g[i][0] == "integer" else (float(number) == g[i][1]):
                    w[i] = g[i]
        got, want = [tuple(row) for row in got], [tuple(row) for row in want]
        if salvage:
            # The export stops at the first record it leaves out; the table reads on past it, so
            # the export's rows are the first of the table's.
            got = got[:len(want)]
        self.assertEqual(got, want)
        if not salvage:
            count = db.execute("SELECT count(*) FROM t").fetchone()[0]
            self.assertEqual(db.execute("SELECT min(rowid), max(rowid), count(*) FROM v").fetchone(),
                             (1 if count else None, count if count else None, count))
        db.close()
        return "compared"

    def test_corpus(self):
        outcomes = {}
        for database in corpus_databases():
            with self.subTest(database=database):
                outcome = self.check(database)
                outcomes[outcome] = outcomes.get(outcome, 0) + 1
                if outcome == "damaged":
                    self.check(database, salvage=True)
        print("corpus:", outcomes, file=sys.stderr)
        self.assertGreater(outcomes.get("compared", 0), 15)

    def test_made_databases_and_example(self):
        here = os.path.dirname(os.path.abspath(__file__))
        example = os.path.join(here, "..", "..", "examples", "every-type.qadb")
        for database in [example, *made_databases()]:
            for values in (None, "display"):
                with self.subTest(database=database, values=values):
                    self.assertEqual(self.check(database, values=values), "compared")

    def test_reference_table(self):
        self.assertEqual(self.check(reference_database()), "compared")


def shell(*commands, database=":memory:"):
    script = ".load %s\n" % EXTENSION + "\n".join(commands) + "\n"
    return run([SHELL, "-batch", database], input=script, cwd=WORK)


class ThroughTheShell(unittest.TestCase):
    """The extension as a person uses it, in the sqlite3 shell."""

    @classmethod
    def setUpClass(cls):
        cls.reference = reference_database()
        rows = [["city", "country"], ["Oslo", "Norway"], ["Lyon", "France"], ["Porto", "Portugal"],
                ["Graz", "Austria"]]
        cls.places = make_database("places", ["text", "text"], rows)
        cls.tables = ["CREATE VIRTUAL TABLE r USING qadb(%s);" % literal(cls.reference),
                      "CREATE VIRTUAL TABLE p USING qadb(%s, encoding=cp850);" % literal(cls.places)]

    def answer(self, query):
        result = shell(*self.tables, query)
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.returncode, 0)
        return result.stdout.strip()

    def exported(self, query):
        out = os.path.join(WORK, "reference.sqlite")
        if not os.path.exists(out):
            self.assertEqual(export_sqlite(self.reference, out).returncode, 0)
        result = run([SHELL, "-batch", out], input=re.sub(r"\br\b", "t", query) + "\n")
        return result.stdout.strip()

    def test_queries_answer_as_on_the_exported_table(self):
        queries = [
            "SELECT count(*), sum(amount), sum(qty), avg(ratio), max(date), min(time) FROM r;",
            "SELECT name, date FROM r ORDER BY date DESC, rowid LIMIT 5;",
            "SELECT city, count(*), sum(amount) FROM r GROUP BY city ORDER BY city;",
            "SELECT count(*) FROM r WHERE date BETWEEN '1994-01-01' AND '1994-12-31';",
            "SELECT rowid, name, amount FROM r WHERE rowid = 12345;",
            "SELECT rowid, qty FROM r WHERE rowid BETWEEN 100 AND 105;",
            "SELECT rowid FROM r WHERE rowid > 19997;",
            "SELECT rowid FROM r WHERE rowid IN (3, 1, 20000, 20001) ORDER BY rowid;",
            "SELECT name FROM r LIMIT 3 OFFSET 10;",
        ]
        for query in queries:
            with self.subTest(query=query):
                self.assertEqual(self.answer(query), self.exported(query))

    def test_join_of_two_databases(self):
        self.assertEqual(self.answer("SELECT p.country, count(*) FROM r JOIN p ON p.city = r.city "
                                     "GROUP BY p.country ORDER BY 1;"),
                         "Austria|4000\nFrance|4000\nNorway|4000\nPortugal|4000")
        # A nested loop: the inner table read by rowid for every outer row.
        self.assertEqual(self.answer("SELECT count(*) FROM p JOIN r ON r.rowid = length(p.country) * 1000;"), "4")

    def test_rowid_bounds_of_every_kind(self):
        cases = {
            "rowid = 2.0": "2", "rowid = 2.5": "", "rowid = '7'": "7", "rowid = NULL": "",
            "rowid > 19998.5": "19999\n20000", "rowid < 1.5": "1", "rowid <= 0": "", "rowid >= 20000": "20000",
            "rowid > 9223372036854775807": "", "rowid < -9223372036854775808": "", "rowid > 'abc'": "",
            "rowid < 3 AND rowid > 1": "2", "rowid = 0": "", "rowid > 1e300": "", "rowid < -1e300": "",
        }
        for where, want in cases.items():
            with self.subTest(where=where):
                self.assertEqual(self.answer("SELECT rowid FROM r WHERE %s;" % where), want)

    def test_limit_and_several_cursors(self):
        self.assertEqual(self.answer("SELECT count(*) FROM (SELECT * FROM r LIMIT 7);"), "7")
        self.assertEqual(self.answer("SELECT count(*) FROM r a JOIN r b ON a.rowid = b.rowid + 1 "
                                     "WHERE a.rowid <= 50;"), "49")

    def test_read_only(self):
        for statement in ["INSERT INTO r(name) VALUES ('x');", "UPDATE r SET name = 'x';", "DELETE FROM r;"]:
            with self.subTest(statement=statement):
                result = shell(*self.tables, statement)
                self.assertIn("r: a qadb table is read-only", result.stderr)
        self.assertEqual(self.answer("SELECT count(*) FROM r;"), "20000")

    def test_errors_are_clean(self):
        not_a_database = os.path.join(WORK, "not.qadb")
        with open(not_a_database, "w") as f:
            f.write("Name,City\nA,B\n")
        cases = [
            ("qadb('missing.qadb')", "missing.qadb: no such file"),
            ("qadb(%s)" % literal(not_a_database), not_a_database + ": not a Q&A database (the filter cannot read it)"),
            ("qadb(%s)" % literal(WORK), WORK + ": is a directory, not a database"),
            ("qadb()", "name the database: CREATE VIRTUAL TABLE t USING qadb('people.qadb')"),
            ("qadb(%s, encoding=ebcdic)" % literal(self.places), "ebcdic"),
            ("qadb(%s, values=typed)" % literal(self.places), "values must be stored or display, not typed"),
            ("qadb(%s, salvage=maybe)" % literal(self.places), "salvage must be 1 or 0, not maybe"),
            ("qadb(%s, colour=red)" % literal(self.places), "unknown option colour"),
            ("qadb(%s, %s)" % (literal(self.places), literal(self.places)), "one database a table"),
        ]
        for using, words in cases:
            with self.subTest(using=using):
                result = shell("CREATE VIRTUAL TABLE x USING %s;" % using, "SELECT 'still here';")
                self.assertIn(words, result.stderr)
                self.assertIn("still here", result.stdout)
        result = shell("SELECT * FROM qadb;", "SELECT * FROM qadb('missing.qadb');",
                       "SELECT * FROM qadb(%s, 'raw');" % literal(self.places))
        self.assertIn("qadb(): name the database, SELECT * FROM qadb('people.qadb')", result.stderr)
        self.assertIn("missing.qadb: no such file", result.stderr)
        self.assertIn("qadb(): the rows are JSON, which is UTF-8", result.stderr)

    def test_damaged_database(self):
        whole = make_database("to-cut", ["text", "number:0"], [["a", "b"]] + [["r%d" % i, str(i)] for i in range(50)])
        with open(whole, "rb") as f:
            data = f.read()
        cut = os.path.join(WORK, "cut.qadb")
        with open(cut, "wb") as f:
            f.write(data[:-5])
        t = "CREATE VIRTUAL TABLE c USING qadb(%s);" % literal(cut)
        s = "CREATE VIRTUAL TABLE s USING qadb(%s, salvage=1);" % literal(cut)
        message = export_sqlite(cut, os.path.join(WORK, "cut.sqlite")).stderr.strip()
        self.assertIn("damaged: record 50", message)
        result = shell(t, "SELECT count(*) FROM c WHERE rowid < 50;", "SELECT count(*) FROM c;")
        self.assertEqual(result.stdout.strip(), "49")
        self.assertIn("cut.qadb: damaged: record 50 is cut short", result.stderr)
        self.assertIn("(salvage=1 reads the whole records)", result.stderr)
        result = shell(s, "SELECT count(*), max(rowid) FROM s;")
        self.assertEqual((result.stdout.strip(), result.stderr), ("49|49", ""))
        with open(cut, "wb") as f:
            f.write(data[:3700])  # before the first record
        result = shell(t)
        self.assertIn("cut.qadb: damaged: ", result.stderr)
        self.assertIn("before the first record", result.stderr)


class TableValuedFunction(unittest.TestCase):
    """qadb('file'): each record as the JSON object the JSON Lines export writes, for one-off queries."""

    def test_rows_are_the_json_lines_export(self):
        here = os.path.dirname(os.path.abspath(__file__))
        example = os.path.join(here, "..", "..", "examples", "every-type.qadb")
        for database in [example, *made_databases(), reference_database(3000)]:
            for arguments in ([], ["'cp850'", "'display'"]):
                with self.subTest(database=database, arguments=arguments):
                    exported = run([QADB, "export", database, "--format", "jsonl", "--encoding",
                                    "cp850" if arguments else "cp437"] +
                                   (["--values", "display"] if arguments else []))
                    self.assertEqual(exported.returncode, 0, exported.stderr)
                    db = connect()
                    rows = db.execute("SELECT record, row FROM qadb(%s) ORDER BY rowid" %
                                      ", ".join([literal(database), *arguments])).fetchall()
                    self.assertEqual([row for _, row in rows], exported.stdout.splitlines())
                    self.assertEqual([record for record, _ in rows], list(range(1, len(rows) + 1)))

    def test_one_off_queries(self):
        reference = reference_database()
        db = connect()
        db.execute("CREATE VIRTUAL TABLE r USING qadb(%s)" % literal(reference))
        want = db.execute("SELECT count(*), sum(amount) FROM r WHERE city = 'Oslo'").fetchone()
        got = db.execute("SELECT count(*), sum(row->>'amount') FROM qadb(?) WHERE row->>'city' = 'Oslo'",
                         (reference,)).fetchone()
        self.assertEqual(got, want)
        self.assertEqual(db.execute("SELECT row->>'name' FROM qadb(?) WHERE rowid = 12345", (reference,)).fetchone(),
                         ("Name 12344",))
        # Several databases, and the same one twice, in one query.
        self.assertEqual(db.execute("SELECT count(*) FROM qadb(?) a JOIN qadb(?) b ON b.rowid = a.rowid "
                                    "WHERE a.rowid <= 100", (reference, reference)).fetchone(), (100,))


class QadbSql(unittest.TestCase):
    """qadb sql: the databases as tables of an in-memory SQLite, the rows through the writers."""

    def test_query_in_every_format(self):
        reference = reference_database()
        odd = os.path.join(WORK, "o'dd \"name\".qadb")  # a quote in both the path and the table name
        shutil.copyfile(reference, odd)
        query = 'SELECT city, count(*) AS n, sum(amount) FROM "o\'dd ""name""" GROUP BY city ORDER BY city LIMIT 2'
        result = run([QADB, "sql", query, odd])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        want = shell("CREATE VIRTUAL TABLE r USING qadb(%s);" % literal(reference), ".mode csv", ".headers on",
                     "SELECT city, count(*) AS n, sum(amount) FROM r GROUP BY city ORDER BY city LIMIT 2;")
        self.assertEqual(result.stdout.replace("\r\n", "\n"), want.stdout.replace("\r\n", "\n"))
        result = run([QADB, "sql", "SELECT rowid AS record, name, qty, ratio FROM r WHERE rowid IN (5, 6)",
                      "r=" + reference, "--format", "jsonl"])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2)
        self.assertTrue(lines[0].startswith('{"record":5,"name":"Name 4","qty":'), lines[0])
        out = os.path.join(WORK, "query.sqlite")
        if os.path.exists(out):
            os.remove(out)
        result = run([QADB, "sql", "SELECT * FROM r WHERE rowid <= 10", "r=" + reference, "-o", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        db = sqlite3.connect(out)
        self.assertEqual(db.execute("SELECT count(*) FROM query").fetchone(), (10,))

    def test_errors(self):
        reference = reference_database()
        cases = [
            (["SELECT * FROM nowhere", reference], 2, "qadb: the query: no such table: nowhere"),
            (["SELECT 1", os.path.join(WORK, "missing.qadb")], 1, "missing.qadb: no such file"),
            (["SELECT 1", reference, "--format", "xlsx"], 2, "name it with -o"),
            (["DELETE FROM reference", reference], 2, "qadb sql runs one SELECT"),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                result = run([QADB, "sql", *args])
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(words, result.stderr)


class AtOnce(unittest.TestCase):
    def test_threads_and_connections(self):
        reference = reference_database()
        errors = []
        results = []

        def query():
            try:
                db = connect()
                db.execute("CREATE VIRTUAL TABLE r USING qadb(%s)" % literal(reference))
                for _ in range(3):
                    results.append((db.execute("SELECT count(*), sum(qty), max(name) FROM r").fetchone(),
                                    db.execute("SELECT name FROM r WHERE rowid = 777").fetchone()))
                db.close()
            except Exception as error:  # noqa: BLE001
                errors.append(error)

        threads = [threading.Thread(target=query) for _ in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 18)
        self.assertEqual(set(results), {results[0]})
        self.assertEqual(results[0][1], ("Name 776",))
        # One connection, its table used from two threads (SQLite serialises the calls).
        db = connect()
        db.execute("CREATE VIRTUAL TABLE r USING qadb(%s)" % literal(reference))
        counts = []
        threads = [threading.Thread(target=lambda: counts.append(db.execute("SELECT count(*) FROM r").fetchone()))
                   for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(counts, [(20000,)] * 4)


class ReadsOfALookup(unittest.TestCase):
    """A rowid lookup reads the describing blocks (every open does) and the record's block alone."""

    def reads_of(self, reference, query):
        """(position, bytes) of every read of the database while the query runs, after the table is made."""
        if shutil.which("strace") is None or run(["strace", "-V"]).returncode != 0:
            self.skipTest("no strace")
        trace = os.path.join(WORK, "lookup.trace")
        script = "\n".join([".load %s" % EXTENSION,
                            "CREATE VIRTUAL TABLE r USING qadb(%s);" % literal(reference),
                            "SELECT 'begin';", query, "SELECT 'end';"])
        traced = run(["strace", "-f", "-qq", "-y", "-e", "trace=pread64,write", "-o", trace, SHELL, "-batch"],
                     input=script + "\n")
        reads, inside = [], False
        with open(trace) as f:
            for line in f:
                if "write(1" in line and "begin" in line:
                    inside = True
                elif "write(1" in line and "end" in line:
                    inside = False
                match = re.search(r"pread64\(\d+<([^>]*)>, .*, (\d+), (\d+)\) = (\d+)", line)
                if inside and match and os.path.samefile(match.group(1), reference):
                    reads.append((int(match.group(3)), int(match.group(4))))
        return traced.stdout.split(), reads

    def test_limit_stops_the_reading(self):
        reference = reference_database()
        out, reads = self.reads_of(reference, "SELECT name FROM r LIMIT 3;")
        self.assertEqual(out, ["begin", "Name", "0", "Name", "1", "Name", "2", "end"])
        read = sum(n for _, n in reads)
        # The open's reads and a buffer's fill or two (64 KiB each), of a file of some 2 MB that a
        # whole reading reads through.
        self.assertLessEqual(read, 3 * 65536)
        self.assertGreater(os.path.getsize(reference), 10 * read)
        _, whole = self.reads_of(reference, "SELECT count(*) FROM r;")
        self.assertGreater(sum(n for _, n in whole), os.path.getsize(reference) - 4096)

    def test_lookup_reads_one_record_block(self):
        reference = reference_database()
        db = connect()
        db.execute("CREATE VIRTUAL TABLE r USING qadb(%s)" % literal(reference))
        positions = [p for (p,) in db.execute("SELECT rowid FROM r WHERE rowid IN (1, 12345, 12346)")]
        self.assertEqual(positions, [1, 12345, 12346])
        out, reads = self.reads_of(reference, "SELECT name FROM r WHERE rowid = 12345;")
        self.assertEqual(out, ["begin", "Name", "12344", "end"])
        block, next_block = self.blocks(reference, 12345)
        first_record = self.blocks(reference, 1)[0]
        record_reads = [(at, n) for at, n in reads if at >= first_record]
        self.assertTrue(record_reads, reads)
        for at, n in record_reads:
            self.assertGreaterEqual(at, block)
            self.assertLessEqual(at + n, next_block)

    @staticmethod
    def blocks(path, record):
        """The block positions of a record and of the block after it, from the file's chain."""
        with open(path, "rb") as f:
            data = f.read()
        pos, seen = 3584, 0
        while pos + 11 <= len(data):
            length = int.from_bytes(data[pos + 4:pos + 6], "little", signed=True)
            if length <= 0:
                break
            if data[pos + 10] == 1:
                seen += 1
                if seen == record:
                    return pos, pos + length
            pos += length
        raise AssertionError("record %d not found" % record)


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[5:]])
