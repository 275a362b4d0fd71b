#!/usr/bin/python3
"""Stored values through every output, read back by real readers.

Makes databases with `qadb make` (every field type; both layouts; every date format; the three
clock styles; decimal point and comma; the currency settings; a table of more than 200 fields;
values that are not what their type says), exports each with the default --values stored to
CSV, JSON Lines, SQLite, xlsx and the three SQL dialects, and checks that every reader gets the
values the CSV given to `qadb make` held: csv, json (numbers as exact decimals), the sqlite3
library, openpyxl (numeric, date and time cells), sqlite3 loading the sqlite SQL, and, when their
sockets are given, a PostgreSQL and a MariaDB server loading the postgresql and mysql SQL and
answering sum, max, ORDER BY and date comparisons.

usage: check_values.py QADB WORKDIR [--postgresql SOCKET_DIR] [--mysql SOCKET]
"""
import argparse
import csv
import datetime
import decimal
import io
import json
import os
import shutil
import sqlite3
import subprocess
import sys
from decimal import Decimal

import openpyxl

from odd_values import OddChecks, OddNames, odd_databases

# Field types and, for each, the values of the records (the empty string is an empty value).
NUMBERS = ["1234567", "-323", "0", "999987", "12.75", "", "-0", "1234.5678", "-1234567.891", ".5",
           "007", "5.", "1999.90", "123456789012345"]
MONEY = ["1999.9", "1234567.891", "-12.50", "0.5", "7", "", "0", "1234", "12.345", "-0.01", "100",
         "42.00", "3", "99999999.99"]
DATES = ["1994/03/07", "2004-11-25", "1815-12-10", "2000/02/29", "1999-1-5", "", "0094/03/07",
         "1900/01/01", "2024-12-31", "1969/07/20", "1994-03/08", "2001/9/11", "1753/01/01", "9999/12/31"]
TIMES = ["09:30", "00:00", "12:00", "24:00", "23:59", "", "9:05", "13:45:30", "12:30", "0:01", "18:00",
         "07:07", "11:59", "1:00"]
TEXTS = ["Zo\u00eb", "a,\"b\"\nc", "tab\there", "back\\slash", "quote'", "", "x\ny", "NULL",
         "\\N", "1234", "-", "\u00c5sa", "end", "2004-11-25"]
COLUMNS = [
    ("text", TEXTS),
    ("number:0:grouped", NUMBERS),
    ("number:2", NUMBERS),
    ("number:stored", NUMBERS),
    ("number:7:grouped", NUMBERS),
    ("number:0", NUMBERS),
    ("money:grouped", MONEY),
    ("money", MONEY),
    ("date", DATES),
    ("time", TIMES),
    ("text3", TEXTS),
]
# Values the types do not allow, kept as text with a warning.
DOUBTFUL = {"number": "abc", "date": "1994/13/07", "time": "25:00"}


# Each date format code as a spreadsheet date format: the database's layout in the sheet's letters.
SHEET_DATES = ["mm/dd/yyyy", "mmm d, yyyy", "d mmm yyyy", "m/d/yy", "d/m/yy", "m/d/yyyy", "d/m/yyyy",
               "mm/dd/yy", "dd/mm/yy", "mm/dd/yyyy", "dd/mm/yyyy", "mmmm d, yyyy", "d mmmm yyyy", "m-d-yy",
               "m-d-yyyy", "mm-dd-yy", "mm-dd-yyyy", "dd.mm.yy", "dd.mm.yyyy", "yyyy-mm-dd", "yyyy/mm/dd"]


def option(options, name, default):
    return options[options.index(name) + 1] if name in options else default


def sheet_format(type_spec, options, seconds=False):
    """The number format a cell of the field should have, from the type and the make options."""
    parts = type_spec.split(":")
    kind = parts[0]
    if kind == "date":
        code = int(option(options, "--date-format", "9"))
        return SHEET_DATES[code] if code <= 20 else "mm-dd-yyyy"
    if kind == "time":
        style = option(options, "--time-format", "0")
        s = ":ss" if seconds else ""
        return {"1": "h:mm%s AM/PM" % s, "3": "h\\.mm" + s}.get(style, "h:mm" + s)
    grouped = "grouped" in parts
    if kind == "number":
        if "stored" in parts:
            return "General"
        decimals = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
    else:
        decimals = int(option(options, "--money-decimals", "2"))
    number = ("#,##0" if grouped else "0") + ("." + "0" * decimals if decimals else "")
    if kind == "money":
        position = option(options, "--currency-position", "before")
        symbol = option(options, "--currency-symbol", "$")
        space = " " if "--currency-space" in options else ""
        if position == "before":
            return '"%s%s"%s' % (symbol, space, number)
        if position == "after":
            return '%s"%s%s"' % (number, space, symbol)
    return number


def kind_of(type_spec):
    return type_spec.split(":")[0]


def portable(kind, value):
    """The stored value as qadb gives it: exact decimal, ISO date, 24-hour time; None for empty,
    a text's as a number's (--empty-text empty keeps it '', which check_empty_text_kept checks)."""
    if value == "":
        return None
    if kind in ("text", "text3"):
        return value
    if kind in ("number", "money"):
        sign = value.startswith("-")
        body = value.lstrip("+-")
        integer, _, fraction = body.partition(".")
        integer = integer.lstrip("0") or "0"
        zero = set(integer + fraction) <= {"0"}
        return ("-" if sign and not zero else "") + integer + ("." + fraction if fraction else "")
    if kind == "date":
        y, m, d = value.replace("-", "/").split("/")
        return "%s-%02d-%02d" % (y, int(m), int(d))
    if kind == "time":
        parts = value.split(":")
        return ":".join("%02d" % int(p) for p in parts)
    raise ValueError(kind)


class Database:
    def __init__(self, name, types, rows, options):
        self.name, self.types, self.rows, self.options = name, types, rows, options
        self.kinds = [kind_of(t) for t in types]
        self.columns = ["c%d" % i for i in range(len(types))]
        self.doubtful = set()  # columns with values their type does not allow
        self.too_long = set()  # columns with numbers longer than MySQL's DECIMAL holds
        self.servers_only = False
        self.server_types = {}  # dialect: the column types the server says it made

    def expected(self, r, c):
        value = self.rows[r][c]
        if c in self.doubtful and value in DOUBTFUL.values():
            return value
        return portable(self.kinds[c], value)


def databases():
    made = []
    time_formats = [0, 1, 3]
    positions = ["before", "after", "none"]
    for date_format in range(22):
        options = ["--layout", "newer" if date_format % 2 else "older", "--date-format", str(date_format),
                   "--time-format", str(time_formats[date_format % 3]),
                   "--currency-position", positions[date_format % 3],
                   "--money-decimals", str(date_format % 4)]
        if date_format % 4 == 1:
            options.append("--decimal-comma")
        if date_format % 5 == 2:
            options += ["--currency-space", "--currency-symbol", "\u00a3"]
        types = [t for t, _ in COLUMNS]
        rows = [[values[(r + date_format) % len(values)] for _, values in COLUMNS] for r in range(len(NUMBERS))]
        made.append(Database("settings%d" % date_format, types, rows, options))
    # More than 200 fields: a field from 200 on is read with the definition at the same place in
    # the first group, so its type is the one of field k - 200.
    types = [COLUMNS[k % len(COLUMNS)][0] for k in range(200)]
    types += types[:50]
    rows = []
    for r in range(6):
        rows.append([dict(COLUMNS)[types[k]][(r + k) % len(NUMBERS)] for k in range(len(types))])
    for layout in ("older", "newer"):
        made.append(Database("wide_" + layout, types, rows, ["--layout", layout]))
    # Values that are not what their type says.
    types = ["number:2", "date", "time", "money", "text"]
    rows = [["1.5", "1994/03/07", "09:30", "1", "a"], ["abc", "1994/13/07", "25:00", "2", "b"],
            ["2", "2000/01/01", "10:00", "3", "c"], ["abc", "", "", "4", "d"]]
    doubt = Database("doubtful", types, rows, ["--as-given"])  # make refuses them otherwise
    doubt.doubtful = {0, 1, 2}
    made.append(doubt)
    # Numbers longer than MySQL's decimals hold: there the column is text, PostgreSQL sums them.
    long_numbers = Database("long_numbers", ["number:stored", "money"],
                            [["1234567890123456789012345678901234567890.5", "1"], ["-2", "2"],
                             ["0.1234567890123456789012345678901234567", "3"]], [])
    long_numbers.too_long = {0}
    long_numbers.servers_only = True
    made.append(long_numbers)
    # Types from the data: whole numbers that fit 64 bits are BIGINT, the others DECIMAL(p,s) with
    # the field's decimals and the widest value's digits, texts VARCHAR as long as the longest.
    whole = Database("whole_numbers", ["number:0", "number:0:grouped", "money", "number:2", "text"],
                     [["123456789012345", "-5", "1999.9", "-12345.678", "x"], ["0", "", "12.5", "1", ""],
                      ["-42", "7", "", "", "Zo\u00eb M\u00fcller"]], [])
    whole.server_types = {"mysql": ["bigint(20)", "bigint(20)", "decimal(6,2)", "decimal(8,3)", "varchar(10)"],
                          "postgresql": ["bigint", "bigint", "numeric", "numeric", "text"]}
    made.append(whole)
    # Many texts of some length: as many VARCHAR columns as MariaDB's row and page take, the rest
    # LONGTEXT, so that the table is made at all.
    many = Database("many_texts", ["text"] * 240,
                    [[("%d " % k) * 20 for k in range(240)], [chr(0x61 + k % 26) * (k % 90) for k in range(240)]], [])
    many.servers_only = True
    made.append(many)
    return made


def run(args, **kw):
    result = subprocess.run(args, capture_output=True, **kw)
    if result.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result


class Checker:
    def __init__(self, qadb, work):
        self.qadb, self.work = qadb, work
        self.failures = 0
        self.checks = 0

    def expect(self, what, got, want):
        self.checks += 1
        if got != want:
            self.failures += 1
            if self.failures <= 30:
                print("FAIL %s: got %r, want %r" % (what, got, want))

    def make(self, db):
        csv_path = os.path.join(self.work, db.name + ".csv")
        with open(csv_path, "w", newline="", encoding="utf-8") as f:
            # every value quoted where a CR would otherwise stand bare before a line's end
            w = csv.writer(f, lineterminator="\n", quoting=getattr(db, "quoting", csv.QUOTE_MINIMAL))
            w.writerow(db.columns)
            w.writerows(db.rows)
        db.path = os.path.join(self.work, db.name + ".qadb")
        run([self.qadb, "make", csv_path, "--types", ",".join(db.types), "-o", db.path, "--force"] + db.options)

    def export(self, db, fmt, extra=(), suffix=None):
        out = os.path.join(self.work, "%s.%s" % (db.name, suffix or fmt))
        result = run([self.qadb, "export", db.path, "-o", out, "--force", "-q", "--table", db.name,
                      "--format", fmt] + list(extra))
        return out, result.stderr.decode()

    # The value a reader gave, in the form `expected` has.
    @staticmethod
    def normal(kind, value, doubt):
        if value is None:
            return None
        if doubt and isinstance(value, str) and value in DOUBTFUL.values():
            return value
        if kind in ("number", "money"):
            if isinstance(value, float):
                value = repr(value)
            return Decimal(str(value))
        if kind == "date":
            if isinstance(value, datetime.datetime):
                return value.date().isoformat()
            return str(value)
        if kind == "time":
            if isinstance(value, datetime.time):
                return value.strftime("%H:%M:%S" if value.second else "%H:%M")
            text = str(value)
            return text[:5] if text.endswith(":00") and len(text) == 8 else text
        return value

    def want(self, db, r, c, loose_time=False):
        value = db.expected(r, c)
        doubt = c in db.doubtful and value in DOUBTFUL.values()
        if value is None or doubt or db.kinds[c] in ("text", "text3"):
            return value
        if db.kinds[c] in ("number", "money"):
            return Decimal(value)
        if db.kinds[c] == "time" and loose_time and value.endswith(":00") and len(value) == 8:
            return value[:5]
        return value

    def check_table(self, db, where, rows, numbers_exact=True):
        self.expect(where + " rows", len(rows), len(db.rows))
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                doubt = c in db.doubtful
                got = self.normal(db.kinds[c], value, doubt)
                want = self.want(db, r, c, loose_time=True)
                if db.kinds[c] in ("text", "text3") and where.startswith("xlsx") and want == "":
                    want = None  # an empty text is no cell in a sheet
                self.expect("%s r%d %s" % (where, r + 1, db.columns[c]), got, want)

    def check_csv(self, db):
        out, _ = self.export(db, "csv")
        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))[1:]
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                want = db.expected(r, c)
                self.expect("csv %s r%d %s" % (db.name, r + 1, db.columns[c]), value, "" if want is None else want)

    def check_empty_text_kept(self, db):
        # --empty-text empty: an empty text is '' again, in JSON "" and in SQLite ''.
        out, _ = self.export(db, "jsonl", ["--empty-text", "empty"], suffix="empty.jsonl")
        with open(out, encoding="utf-8") as f:
            rows = [json.loads(line) for line in f]
        out, _ = self.export(db, "sqlite", ["--empty-text", "EMPTY"], suffix="empty.sqlite")
        con = sqlite3.connect(out)
        table = con.execute('SELECT * FROM "%s"' % db.name).fetchall()
        con.close()
        for c, kind in enumerate(db.kinds):
            if kind not in ("text", "text3"):
                continue
            for r in range(len(db.rows)):
                want = db.rows[r][c]
                self.expect("jsonl --empty-text empty %s r%d %s" % (db.name, r + 1, db.columns[c]),
                            rows[r][db.columns[c]], want)
                self.expect("sqlite --empty-text empty %s r%d %s" % (db.name, r + 1, db.columns[c]),
                            table[r][c], want)

    def check_jsonl(self, db):
        out, _ = self.export(db, "jsonl")
        with open(out, encoding="utf-8") as f:
            for r, line in enumerate(f):
                row = json.loads(line, parse_float=Decimal, parse_int=Decimal)
                for c, column in enumerate(db.columns):
                    value, want = row[column], db.expected(r, c)
                    kind = db.kinds[c]
                    where = "jsonl %s r%d %s" % (db.name, r + 1, column)
                    if kind in ("number", "money") and want is not None and want not in DOUBTFUL.values():
                        # a JSON number with exactly the stored digits
                        self.expect(where, (type(value), str(value)), (Decimal, want))
                    else:
                        self.expect(where, value, want)

    def check_sqlite(self, db):
        out, _ = self.export(db, "sqlite")
        con = sqlite3.connect(out)
        rows = con.execute('SELECT * FROM "%s"' % db.name).fetchall()
        declared = [r[2] for r in con.execute('PRAGMA table_info("%s")' % db.name)]
        con.close()
        self.check_sqlite_rows(db, "sqlite " + db.name, rows)
        for c, kind in enumerate(db.kinds):
            want = {"number": "NUMERIC", "money": "NUMERIC"}.get(kind, "TEXT")
            if db.types[c] in ("number:0", "number:0:grouped"):
                want = "INTEGER"
            if c in db.doubtful:
                want = "TEXT"  # a numeric affinity would make a number of a text kept as it is
            self.expect("sqlite %s type of %s" % (db.name, db.columns[c]), declared[c], want)

    def check_sqlite_rows(self, db, where, rows):
        # SQLite holds a decimal as a double: fifteen significant digits come back exactly.
        self.check_table(db, where, [list(r) for r in rows])
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                want = db.expected(r, c)
                if (db.kinds[c] in ("number", "money") and want is not None and c not in db.doubtful):
                    # a number, never a text (SQLite keeps an integral decimal as an integer)
                    self.expect("%s r%d %s storage" % (where, r + 1, db.columns[c]), type(value) in (int, float), True)

    def check_xlsx(self, db):
        out, _ = self.export(db, "xlsx")
        ws = openpyxl.load_workbook(out).worksheets[0]
        rows = [[cell.value for cell in row] for row in ws.iter_rows(min_row=2)]
        rows = [row + [None] * (len(db.columns) - len(row)) for row in rows]
        # a last row with no value at all leaves nothing in the sheet
        rows += [[None] * len(db.columns)] * (len(db.rows) - len(rows))
        self.check_table(db, "xlsx " + db.name, rows)
        for r, row in enumerate(ws.iter_rows(min_row=2)):
            for c, cell in enumerate(row):
                want = db.expected(r, c)
                if want is None or want in DOUBTFUL.values():
                    continue
                where = "xlsx %s r%d %s cell" % (db.name, r + 1, db.columns[c])
                shown = isinstance(cell.value, (int, float, datetime.datetime, datetime.time))
                if shown:
                    self.expect(where + " format", cell.number_format,
                                sheet_format(db.types[c], db.options, len(want) == 8))
                if db.kinds[c] in ("number", "money"):
                    self.expect(where, cell.data_type, "n")
                elif db.kinds[c] == "date":
                    self.expect(where, cell.is_date or want < "1900", True)
                elif db.kinds[c] == "time":
                    self.expect(where, isinstance(cell.value, datetime.time) or want.startswith("24"), True)

    @staticmethod
    def sheet_cells(sheet):
        return [[(c.value, c.data_type, c.number_format, bool(c.alignment.wrap_text)) for c in row]
                for row in sheet.iter_rows()]

    # Several databases into one workbook: each database's sheets, its qadb_fields sheet among
    # them, as its own workbook has them; a name given twice gets "-2"; a failing database, no file.
    def check_one_workbook(self, dbs):
        again = dbs[0]
        out = os.path.join(self.work, "all.xlsx")
        result = subprocess.run([self.qadb, "export"] + [db.path for db in dbs] +
                                [again.path, "-o", out, "--force", "-q"], capture_output=True)
        self.expect("one workbook: %s" % result.stderr.decode(errors="replace"), result.returncode, 0)
        if result.returncode != 0:
            return
        combined = openpyxl.load_workbook(out).worksheets
        at = 0
        for db, name in [(db, db.name) for db in dbs] + [(again, again.name + "-2")]:
            single = openpyxl.load_workbook(os.path.join(self.work, db.name + ".xlsx")).worksheets
            for sheet in single:
                where = "one workbook %s sheet %s" % (name, sheet.title)
                self.expect(where + " there", at < len(combined), True)
                if at >= len(combined):
                    return
                got = combined[at]
                at += 1
                if sheet.title.startswith("qadb_fields"):
                    self.expect(where + " name", got.title.startswith("qadb_fields"), True)
                else:
                    self.expect(where + " name", got.title, name)
                self.expect(where + " cells", self.sheet_cells(got), self.sheet_cells(sheet))
        self.expect("one workbook sheets", len(combined), at)
        junk = os.path.join(self.work, "junk.qadb")
        with open(junk, "w") as f:
            f.write("not a database")
        none = os.path.join(self.work, "none.xlsx")
        failed = subprocess.run([self.qadb, "export", dbs[0].path, junk, "-o", none], capture_output=True)
        self.expect("one workbook with a failing database: status", failed.returncode, 1)
        self.expect("one workbook with a failing database: no file", os.path.exists(none), False)

    def check_sql_sqlite(self, db):
        out, _ = self.export(db, "sql", ["--dialect", "sqlite"], "sqlite.sql")
        con = sqlite3.connect(":memory:")
        with open(out, encoding="utf-8") as f:
            con.executescript(f.read())
        rows = con.execute('SELECT * FROM "%s"' % db.name).fetchall()
        self.check_sqlite_rows(db, "sql sqlite " + db.name, rows)

    def check_sql_sqlite_twice(self, db):
        # Run twice: the second fails at CREATE TABLE (executescript stops there, as sqlite3 -bail
        # does), or replaces the table, or adds the rows again.
        for if_exists, twice in ((None, None), ("replace", len(db.rows)), ("append", 2 * len(db.rows))):
            extra = ["--dialect", "sqlite"] + (["--if-exists", if_exists] if if_exists else [])
            out, _ = self.export(db, "sql", extra, "sqlite-%s.sql" % (if_exists or "fail"))
            with open(out, encoding="utf-8") as f:
                script = f.read()
            con = sqlite3.connect(":memory:")
            con.executescript(script)
            try:
                con.executescript(script)
                failed = False
            except sqlite3.OperationalError as e:
                failed = "already exists" in str(e)
                con.rollback()
            rows = con.execute('SELECT count(*) FROM "%s"' % db.name).fetchone()[0]
            where = "sql sqlite %s run twice, %s" % (db.name, if_exists or "fail")
            self.expect(where + ": second fails", failed, if_exists is None)
            self.expect(where + ": rows", rows, twice or len(db.rows))
            con.close()

    def check_csv_bom_in_libreoffice(self, db):
        # A --bom CSV opened by LibreOffice as UTF-8: its letters right, and the mark not a stray
        # "\ufeff" (or "ï»¿") before the first column's name. Skipped without LibreOffice.
        soffice = shutil.which("soffice")
        if soffice is None:
            print("skipped: LibreOffice (soffice) is not installed; scripts/deps.sh installs it")
            return
        out, _ = self.export(db, "csv", ["--bom", "--delimiter", ";"], "bom.csv")
        converted = os.path.join(self.work, "libreoffice")
        env = dict(os.environ, HOME=os.path.join(self.work, "libreoffice-home"))
        subprocess.run([soffice, "--headless", "--norestore", "--infilter=CSV:59,34,76,1", "--convert-to", "xlsx",
                        "--outdir", converted, out], env=env, capture_output=True, timeout=180, check=True)
        sheet = openpyxl.load_workbook(os.path.join(converted, "%s.bom.xlsx" % db.name)).worksheets[0]
        header = [cell.value for cell in sheet[1]]
        self.expect("libreoffice --bom %s header" % db.name, header, db.columns)
        for c, kind in enumerate(db.kinds):
            if kind not in ("text", "text3"):
                continue
            for r in range(len(db.rows)):
                want = db.expected(r, c)
                if want is None or "\n" in want or "\r" in want or want.strip() != want or want.startswith("'"):
                    continue  # what a spreadsheet's import makes of its own (a line break, spaces, a quote mark)
                self.expect("libreoffice --bom %s r%d %s" % (db.name, r + 1, db.columns[c]),
                            str(sheet.cell(row=r + 2, column=c + 1).value), want)

    def check_warnings(self, db):
        _, err = self.export(db, "csv", [], "warn.csv")
        want = ("column c0: 2 values are not numbers, kept as text (the first in record 2)",
                "column c1: 1 value is not a date, kept as text (the first in record 2)",
                "column c2: 1 value is not a time, kept as text (the first in record 2)")
        for w in want:
            self.expect("warning " + w, w in err, True)
        self.expect("warnings counted", err.count("kept as text"), 3)


class Server:
    """A server answering queries through its command-line client."""

    def __init__(self, dialect, client, null):
        self.dialect, self.client, self.null = dialect, client, null

    def load(self, path):
        with open(path, "rb") as f:
            run(self.client + self.load_args, stdin=f)

    def query(self, sql):
        out = run(self.client + self.query_args + [sql]).stdout.decode()
        return [line.split("\t") for line in out.split("\n") if line != ""]


def postgresql(socket_dir):
    s = Server("postgresql", ["psql", "-h", socket_dir, "-U", "qadb", "-d", "postgres", "-X", "-q",
                              "-v", "ON_ERROR_STOP=1"], None)
    s.load_args = ["-f", "-"]
    s.plain_client = s.client[:-2]  # without ON_ERROR_STOP: the script's own setting stops it
    s.label = "postgresql"
    s.query_args = ["-A", "-t", "-F", "\t", "-c"]
    s.text = lambda col: "COALESCE(%s::text, '<null>')" % col
    s.hex = lambda col: "encode(convert_to(COALESCE(%s::text, '<null>'), 'UTF8'), 'hex')" % col
    s.ordered = lambda col, way: "COALESCE(string_agg(%s::text, ',' ORDER BY %s %s), '')" % (col, col, way)
    s.prelude = ""
    s.quote = lambda name: '"%s"' % name
    s.column_types = ("SELECT data_type FROM information_schema.columns WHERE table_name = '%s' "
                      "ORDER BY ordinal_position")
    return s


# A server whose sql_mode reads strings and names otherwise: a backslash is a plain byte, and a
# double-quoted word is a name.
ODD_SQL_MODE = "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"


def mysql(socket, sql_mode=None):
    s = Server("mysql", ["mysql", "--socket=" + socket, "-uroot"], None)
    run(s.client + ["-e", "CREATE DATABASE IF NOT EXISTS qadb CHARACTER SET utf8mb4"])
    s.client = s.client + ["qadb"]
    s.label = "mysql"
    if sql_mode:
        s.client.append("--init-command=SET SESSION sql_mode = CONCAT_WS(',', @@GLOBAL.sql_mode, '%s')" % sql_mode)
        s.label = "mysql " + sql_mode
    s.load_args = []
    s.plain_client = s.client
    s.query_args = ["-N", "-B", "-r", "-e"]
    s.text = lambda col: "IFNULL(CAST(%s AS CHAR), '<null>')" % col
    s.hex = lambda col: "HEX(IFNULL(CAST(%s AS CHAR), '<null>'))" % col
    s.ordered = lambda col, way: "IFNULL(GROUP_CONCAT(%s ORDER BY %s %s SEPARATOR ','), '')" % (col, col, way)
    s.prelude = "SET SESSION group_concat_max_len = 1000000; "
    s.quote = lambda name: "`%s`" % name
    s.column_types = ("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                      "AND TABLE_NAME = '%s' ORDER BY ORDINAL_POSITION")
    return s


def check_run_twice(checker, server, db):
    """A script loaded twice: by default the second load fails before any row, with the client's
    non-zero exit (psql too: the script sets ON_ERROR_STOP); replace gives the rows once, append
    twice."""
    t = server.quote(db.name)
    count = lambda: int(server.query("SELECT count(*) FROM %s" % t)[0][0])
    where = "%s %s loaded twice" % (server.label, db.name)
    for if_exists, twice in ((None, len(db.rows)), ("replace", len(db.rows)), ("append", 2 * len(db.rows))):
        extra = ["--dialect", server.dialect] + (["--if-exists", if_exists] if if_exists else [])
        out, _ = checker.export(db, "sql", extra, "%s-%s.sql" % (server.dialect, if_exists or "fail"))
        server.query("DROP TABLE IF EXISTS %s" % t)
        server.load(out)
        with open(out, "rb") as f:
            second = subprocess.run(server.plain_client + server.load_args, stdin=f, capture_output=True)
        checker.expect("%s, %s: exit status" % (where, if_exists or "fail"), second.returncode != 0, if_exists is None)
        checker.expect("%s, %s: rows" % (where, if_exists or "fail"), count(), twice)
        if if_exists is None:
            checker.expect(where + ": says the table exists", b"already exists" in second.stderr, True)


def check_server(checker, server, db):
    out, err = checker.export(db, "sql", ["--dialect", server.dialect], server.dialect + ".sql")
    as_text = db.too_long if server.dialect == "mysql" else set()
    for c in sorted(as_text):
        checker.expect("%s %s warning for %s" % (server.dialect, db.name, db.columns[c]),
                       "column %s: numbers longer than MySQL's DECIMAL holds" % db.columns[c] in err, True)
    t = server.quote(db.name)
    server.query("DROP TABLE IF EXISTS %s" % t)
    server.load(out)
    if server.dialect in db.server_types:
        declared = [row[0] for row in server.query(server.column_types % db.name)]
        checker.expect("%s %s column types" % (server.label, db.name), declared, db.server_types[server.dialect])
    cols = [server.quote(c) for c in db.columns]
    where = "%s %s" % (server.label, db.name)

    def key(row):
        return tuple("" if v is None else str(v) for v in row)

    # Every value, as hex so that texts with tabs and line ends come through the client whole;
    # the table has no key, so rows are compared as a sorted list.
    got = [[bytes.fromhex(v).decode() for v in row]
           for row in server.query("SELECT %s FROM %s" % (", ".join(server.hex(c) for c in cols), t))]
    got_rows = [tuple((None if v == "<null>" else v) if db.kinds[c] in ("text", "text3") else
                      checker.normal(db.kinds[c], None if v == "<null>" else v, c in db.doubtful)
                      for c, v in enumerate(row)) for row in got]
    want_rows = [tuple(db.expected(r, c) if db.kinds[c] in ("text", "text3") else checker.want(db, r, c, loose_time=True)
                       for c in range(len(db.columns))) for r in range(len(db.rows))]
    checker.expect(where + " rows", sorted(got_rows, key=key), sorted(want_rows, key=key))

    # What the servers compute from the typed columns, all in one query: sum and max of the
    # numbers, ORDER BY, date comparisons.
    asked, wanted = [], []
    for c, kind in enumerate(db.kinds):
        if c in db.doubtful or c in as_text or kind in ("text", "text3"):
            continue
        col, name = cols[c], db.columns[c]
        present = [v for v in (checker.want(db, r, c) for r in range(len(db.rows))) if v is not None]
        if kind in ("number", "money"):
            asked += [server.text("sum(%s)" % col), server.text("max(%s)" % col), server.ordered(col, "DESC")]
            wanted += [("sum " + name, Decimal, sum(present, Decimal(0))), ("max " + name, Decimal, max(present)),
                       ("ORDER BY %s DESC" % name, "decimals", sorted(present, reverse=True))]
        elif kind == "date":
            asked += ["sum(CASE WHEN %s < DATE '2000-01-01' THEN 1 ELSE 0 END)" % col,
                      server.text("max(%s)" % col), server.ordered(col, "ASC")]
            wanted += [("dates before 2000 in " + name, int, len([v for v in present if v < "2000-01-01"])),
                       ("max " + name, str, max(present)), ("ORDER BY " + name, "texts", sorted(present))]
        elif kind == "time":
            seconds = sorted(v + (":00" if len(v) == 5 else "") for v in present)
            asked += [server.ordered(col, "ASC")]
            wanted += [("ORDER BY " + name, "texts", seconds)]
    if not asked:
        return
    row, = server.query(server.prelude + "SELECT %s FROM %s" % (", ".join(asked), t))
    for value, (what, kind, want) in zip(row, wanted):
        if kind == "decimals":
            value = [Decimal(v) for v in value.split(",")] if value else []
        elif kind == "texts":
            value = value.split(",") if value else []
        elif kind is Decimal:
            value = Decimal(value)
        else:
            value = kind(value)
        checker.expect("%s %s" % (where, what), value, want)


def main():
    decimal.getcontext().prec = 100  # sums of long numbers, exactly
    parser = argparse.ArgumentParser()
    parser.add_argument("qadb")
    parser.add_argument("work")
    parser.add_argument("--postgresql")
    parser.add_argument("--mysql")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    checker = Checker(args.qadb, args.work)
    servers = []
    if args.postgresql:
        servers.append(postgresql(args.postgresql))
    if args.mysql:
        servers.append(mysql(args.mysql))
        servers.append(mysql(args.mysql, ODD_SQL_MODE))
    local = []  # the databases checked here, not on servers
    for db in databases():
        checker.make(db)
        if servers:
            for server in servers:
                check_server(checker, server, db)
                if db.name == "whole_numbers":
                    check_run_twice(checker, server, db)
            continue
        if db.servers_only:
            continue
        local.append(db)
        checker.check_csv(db)
        checker.check_jsonl(db)
        checker.check_empty_text_kept(db)
        checker.check_sqlite(db)
        checker.check_xlsx(db)
        checker.check_sql_sqlite(db)
        if db.name == "whole_numbers":
            checker.check_sql_sqlite_twice(db)
            checker.check_csv_bom_in_libreoffice(db)
        if db.doubtful:
            checker.check_warnings(db)
    for db in odd_databases():
        checker.make(db)
        odd = OddChecks(checker, db)
        for server in servers:
            odd.check_server(server, server.label)
        if not servers:
            odd.check_local()
    names = OddNames(checker)
    for server in servers:
        names.check_server(server, server.label)
    if not servers:
        names.check_local()
    if not servers:
        checker.check_one_workbook(local)
    print("%d checks, %d failed" % (checker.checks, checker.failures))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
