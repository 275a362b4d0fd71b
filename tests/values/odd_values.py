"""Generated odd values: every value an export keeps as text reads back as that text.

Each database holds a key column, then typed columns whose values are mostly not what their type
says (exponents, spaces, signs, other digits, separators, quotes, backslashes, line ends: a seeded
random mix of pieces) and a text column of odd texts, made with `qadb make --as-given`. JSON Lines
tells which values were kept as text (a string in a typed column); their count must be the one the
warnings give, and every other reader (the SQLite file, sqlite3 loading the sqlite SQL, a PostgreSQL
and a MariaDB server, the latter also with NO_BACKSLASH_ESCAPES and ANSI_QUOTES) must give back
exactly that text, and the text column's texts unchanged.
"""
import csv
import datetime
import json
import random
import re
import sqlite3
from decimal import Decimal

TYPES = ["number:2", "number:0", "number:stored", "money", "date", "time"]
VALID = {"number:2": ["1.5", "12", "-3.25"], "number:0": ["7", "-12", "0"], "number:stored": ["1.25", "3"],
         "money": ["1.50", "-2"], "date": ["1994/03/07", "2000-01-31"], "time": ["09:30", "13:45:30"]}
# Values the issue saw change, whatever the generator draws.
FIXED = ["1e5", " 7", "12 ", "3.0e2", "0x10", "+5", "1,5", "inf", "NaN", "-", ".", "1.", "\u00b2",
         "back\\slash", "\\0", "a\\r", "it's", "\"q\"", "x\ry", "x\r\ny", "1994/13/07", "25:00", "\t3"]
PIECES = ["1", "0", "9", "12", ".", ",", "-", "+", "e", "E", "5", " ", "\t", "/", ":", "x", "\\", "'", "\"",
          "`", ";", "\r", "\n", "\r\n", "\\N", "NULL", "\u00e9", "\u00bd", "--", "/*", "%", "_"]
TEXTS = ["back\\slash", "\\", "\\\\", "\\N", "\\0", "\\n", "a\rb", "a\r\nb", "a\rb\r", "end\r", "it's",
         "\"dq\"", "`bt`", "x; DROP TABLE t; --", "/* c */", "\u00c5sa", "tab\tx", "\\'", "'\\"]


def odd_value(rng):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 5)))


class OddDatabase:
    def __init__(self, name, seed, rows, layout):
        rng = random.Random(seed)
        self.name = name
        self.types = ["text"] + TYPES + ["text"]
        self.columns = ["k"] + ["c%d" % i for i in range(len(TYPES))] + ["t"]
        self.options = ["--as-given", "--layout", layout]
        self.quoting = csv.QUOTE_ALL
        self.rows = []
        for r in range(rows):
            row = ["r%d" % r]
            for t in TYPES:
                pick = rng.random()
                if r < len(FIXED) and pick < 0.5:
                    row.append(FIXED[(r + len(row)) % len(FIXED)])
                elif pick < 0.2:
                    row.append(rng.choice(VALID[t]))
                else:
                    row.append(odd_value(rng))
            row.append(TEXTS[r % len(TEXTS)] if r < len(TEXTS) else odd_value(rng))
            self.rows.append(row)


def odd_databases():
    return [OddDatabase("odd_older", 21, 60, "older"), OddDatabase("odd_newer", 2021, 60, "newer")]


WARNING = re.compile(r"column (c\d+): (\d+) values? (?:is|are) not ")


def converted(kind, text, given):
    """Whether a date or time that JSON gives (a string either way) was converted, not kept."""
    if text != given:
        return True
    if kind == "date":
        try:
            datetime.date.fromisoformat(text)
            return re.fullmatch(r"\d{4}-\d\d-\d\d", text) is not None
        except ValueError:
            return False
    parts = text.split(":")
    return (re.fullmatch(r"\d\d:\d\d(:\d\d)?", text) is not None and int(parts[0]) <= 24
            and all(int(p) < 60 for p in parts[1:]))


class OddChecks:
    """The texts JSON Lines gives, then every other reader held to them."""

    def __init__(self, checker, db):
        self.checker, self.db = checker, db
        out, err = checker.export(db, "jsonl", [], "odd.jsonl")
        self.kept = {}  # (key, column) -> the text kept
        with open(out, encoding="utf-8") as f:
            for line in f:
                row = json.loads(line, parse_float=Decimal, parse_int=Decimal)
                for column in db.columns[1:-1]:
                    if isinstance(row[column], str):
                        self.kept[(row["k"], column)] = row[column]
                self.kept[(row["k"], "t")] = row["t"]
        warned = sum(int(n) for _, n in WARNING.findall(err))
        given = {(row[0], db.columns[c]): row[c] for row in db.rows for c in range(1, len(row))}
        kinds = dict(zip(db.columns, [t.split(":")[0] for t in db.types]))
        # A date or time converted reads back as its text too; it only is not counted as kept.
        for key, text in list(self.kept.items()):
            if kinds[key[1]] in ("date", "time") and converted(kinds[key[1]], text, given[key]):
                del self.kept[key]
        typed_kept = [k for k in self.kept if k[1] != "t"]
        checker.expect("%s: values kept as text, as the warnings count them" % db.name, len(typed_kept), warned)
        for key, text in self.kept.items():
            checker.expect("%s %s %s: jsonl keeps the text given" % (db.name, key[0], key[1]), text, given[key])

    def hold(self, where, rows):
        """rows: key -> {column: the value that reader gives}."""
        for (key, column), text in sorted(self.kept.items()):
            got = rows.get(key, {}).get(column, "<missing>")
            self.checker.expect("%s %s %s %s" % (where, self.db.name, key, column), got, text)

    def sqlite_rows(self, con):
        cursor = con.execute('SELECT * FROM "%s"' % self.db.name)
        names = [d[0] for d in cursor.description]
        return {row[0]: dict(zip(names, row)) for row in cursor.fetchall()}

    def check_local(self):
        out, _ = self.checker.export(self.db, "sqlite", [], "odd.sqlite")
        con = sqlite3.connect(out)
        self.hold("sqlite", self.sqlite_rows(con))
        con.close()
        out, _ = self.checker.export(self.db, "sql", ["--dialect", "sqlite"], "odd.sqlite.sql")
        con = sqlite3.connect(":memory:")
        with open(out, encoding="utf-8") as f:
            con.executescript(f.read())
        self.hold("sql sqlite", self.sqlite_rows(con))
        con.close()

    def check_server(self, server, where):
        out, _ = self.checker.export(self.db, "sql", ["--dialect", server.dialect], "odd.%s.sql" % server.dialect)
        t = server.quote(self.db.name)
        server.query("DROP TABLE IF EXISTS %s" % t)
        server.load(out)
        cols = [server.quote(c) for c in self.db.columns]
        got = server.query("SELECT %s FROM %s" % (", ".join(server.hex(c) for c in cols), t))
        rows = {}
        for values in got:
            texts = [bytes.fromhex(v).decode() for v in values]
            rows[texts[0]] = dict(zip(self.db.columns, texts))
        self.hold(where, rows)


class OddNames:
    """Field names the servers compare or take otherwise: letter case beyond ASCII, control
    characters (a CR, a line feed, a tab at the end), trailing spaces. Every SQL output loads, and
    each reader names the columns as qadb says."""

    NAMES = ["Caf\u00e9", "CAF\u00c9", "end\n", "x\ry", "tab\t", "a b ", "\u03c3", "\u03a3", "\u00b5"]
    SQLITE = ["Caf\u00e9", "CAF\u00c9", "end_", "x_y", "tab_", "a b ", "\u03c3", "\u03a3", "\u00b5"]
    # MySQL and MariaDB take a capital for its small letter, and drop trailing spaces.
    MYSQL = ["Caf\u00e9", "CAF\u00c9_2", "end_", "x_y", "tab_", "a b", "\u03c3", "\u03a3_2", "\u00b5"]

    def __init__(self, checker):
        self.checker = checker
        self.name = "odd_names"
        self.types = ["text"] * len(self.NAMES)
        self.columns = self.NAMES
        self.rows = [["v%d" % i for i in range(len(self.NAMES))]]
        self.options = []
        self.quoting = csv.QUOTE_ALL
        checker.make(self)

    def export(self, fmt, extra, suffix):
        return self.checker.export(self, fmt, extra, suffix)[0]

    def check_local(self):
        con = sqlite3.connect(self.export("sqlite", [], "names.sqlite"))
        names = [r[1] for r in con.execute('PRAGMA table_info("%s")' % self.name)]
        con.close()
        self.checker.expect("sqlite column names", names, self.SQLITE)
        con = sqlite3.connect(":memory:")
        with open(self.export("sql", ["--dialect", "sqlite"], "names.sqlite.sql"), encoding="utf-8") as f:
            con.executescript(f.read())
        names = [r[1] for r in con.execute('PRAGMA table_info("%s")' % self.name)]
        self.checker.expect("sql sqlite column names", names, self.SQLITE)

    def check_server(self, server, where):
        out = self.export("sql", ["--dialect", server.dialect], "names.%s.sql" % server.dialect)
        server.query("DROP TABLE IF EXISTS %s" % server.quote(self.name))
        server.load(out)
        schema = "current_schema()" if server.dialect == "postgresql" else "DATABASE()"
        got = server.query("SELECT %s FROM information_schema.columns WHERE table_schema = %s AND "
                           "table_name = '%s' ORDER BY ordinal_position"
                           % (server.hex("column_name"), schema, self.name))
        names = [bytes.fromhex(row[0]).decode() for row in got]
        self.checker.expect("%s column names" % where, names, self.MYSQL if server.dialect == "mysql" else self.SQLITE)
