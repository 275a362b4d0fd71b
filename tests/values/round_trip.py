#!/usr/bin/python3
"""What `qadb make` writes without a word reads back through `qadb export` as the CSV it was made of.

A round-trip property over generated CSVs (seeded, so every run makes the same ones): every field
type with values in the form the export gives them back (exact decimals, ISO dates, 24-hour
times, empty values), texts long and short with quotes, commas, tabs, CR and LF, spaces at either
end and the code page's letters, text3 values up to the 251 bytes the reader gives back, more than
200 fields (each from 201 on of the type of the field 200 before it), both layouts. Each CSV goes
through `qadb make` (which must say nothing) and `qadb export --format csv` (nothing either), and
the export's cells must be the CSV's, every one. Some CSVs hold what the reader would give back
otherwise (a NUL byte but in a text field, a text3 value over 251 bytes, a field from 201 on of another type than the
field 200 before it): `make` must refuse or warn about those, never write them without a word.

usage: round_trip.py QADB WORKDIR
"""
import csv
import datetime
import os
import random
import subprocess
import sys

TYPES = ["text", "text3", "number:0", "number:2", "number:7:grouped", "number:stored", "money", "money:grouped",
         "date", "time"]
# Letters of code page 437 besides ASCII (not its 0xFF, which the reader shows as two spaces).
LETTERS = "\u00e9\u00fc\u00f1\u00df\u03a3\u00bd\u2592\u2550\u00c5\u00e6\u00a3\u00b5"
PIECES = list("abcXYZ019 ,;\"'\\/-_.") + ["\t", "\n", "\r", "\r\n", "  ", "\"\"", "NULL", "\\N"] + list(LETTERS)


def number(rng, fraction=True):
    whole = str(rng.choice([0, rng.randint(1, 9), rng.randint(10, 10 ** rng.randint(2, 18))]))
    if fraction and rng.random() < 0.6:
        whole += "." + "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 8)))
    return ("-" if rng.random() < 0.3 and whole.strip("0.") else "") + whole


def date(rng):
    day = datetime.date(1000, 1, 1) + datetime.timedelta(days=rng.randrange(3_250_000))
    return day.isoformat()


def time(rng):
    if rng.random() < 0.05:
        return "24:00"
    hm = "%02d:%02d" % (rng.randrange(24), rng.randrange(60))
    return hm + (":%02d" % rng.randrange(60) if rng.random() < 0.4 else "")


def text(rng, longest):
    length = rng.choice([0, 1, rng.randint(1, 12), rng.randint(1, 40), longest])
    out = "".join(rng.choice(PIECES) for _ in range(length))
    return out[:longest]


def value(rng, kind):
    if rng.random() < 0.1:
        return ""
    base = kind.split(":")[0]
    if base == "text":
        return text(rng, rng.choice([60, 60, 60, 3000]))
    if base == "text3":
        return text(rng, rng.choice([60, 251]))
    if base in ("number", "money"):
        return number(rng)
    return date(rng) if base == "date" else time(rng)


def databases():
    rng = random.Random(2021)
    made = []
    for n in range(12):
        fields = rng.randint(1, 14)
        types = [rng.choice(TYPES) for _ in range(fields)]
        made.append(("mixed%d" % n, types, rng.randint(1, 25), "newer" if n % 2 else "older"))
    for layout in ("older", "newer"):
        first = [rng.choice(TYPES) for _ in range(200)]
        made.append(("wide_" + layout, first + first[:30], 4, layout))
        other = [t for t in TYPES if t != first[3]]
        made.append(("wide_retyped_" + layout, first + first[:3] + [rng.choice(other)], 2, layout))
    for name, types, records, layout in made:
        names = ["f%d" % i if i % 3 else "F\u00e9 %d, \"q\"" % i for i in range(len(types))]
        rows = [[value(rng, t) for t in types] for _ in range(records)]
        yield name, types, names, rows, layout
    # One value each that the reader would give back otherwise, among values it gives back whole.
    for name, kind, odd in (("nul_text", "text", "a\0b"), ("nul_text3", "text3", "a\0b"),
                            ("long_text3", "text3", "x" * 252)):
        rows = [[value(rng, kind)] for _ in range(5)]
        rows[3] = [odd]
        yield name, [kind], ["v"], rows, "older"


WANT_REFUSED = ["long_text3", "nul_text3", "wide_retyped_newer", "wide_retyped_older"]


def run(args):
    return subprocess.run(args, capture_output=True)


def main():
    qadb, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    checks = failures = 0
    refused = []

    def expect(what, got, want):
        nonlocal checks, failures
        checks += 1
        if got != want:
            failures += 1
            if failures <= 20:
                print("FAIL %s: got %r, want %r" % (what, got, want))

    for name, types, names, rows, layout in databases():
        source, database, out = (os.path.join(work, name + ext) for ext in (".csv", ".qadb", ".out.csv"))
        with open(source, "w", newline="", encoding="utf-8") as f:
            csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_ALL).writerows([names] + rows)
        made = run([qadb, "make", source, "--types", ",".join(types), "-o", database, "--force",
                    "--layout", layout])
        if made.returncode != 0 or made.stderr:
            refused.append(name)
            continue
        exported = run([qadb, "export", database, "--format", "csv", "-o", out, "--force", "-q"])
        expect(name + ": export", (exported.returncode, exported.stderr.decode(errors="replace")), (0, ""))
        with open(out, newline="", encoding="utf-8") as f:
            back = list(csv.reader(f))
        expect(name + ": header", back[:1], [names])
        expect(name + ": rows", len(back) - 1, len(rows))
        for r, (got, want) in enumerate(zip(back[1:], rows)):
            for c, (g, w) in enumerate(zip(got, want)):
                expect("%s record %d field %d (%s)" % (name, r + 1, c + 1, types[c]), g, w)
    # Refused (or warned about): the ones made to be, and not many more.
    expect("refused", sorted(refused), WANT_REFUSED)
    print("%d checks, %d failed" % (checks, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
