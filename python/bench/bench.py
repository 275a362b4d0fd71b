"""Benchmark of the Python package on the reference table (not a test: it prints figures).

Makes the reference table as scripts/bench.sh does (bench/make_reference_table, then qadb make;
kept in build/bench-work), exports it to CSV with qadb export, and measures side by side, each
in a fresh interpreter, best of --runs:

- pandas.read_csv of that CSV, and qadb.read_pandas of the database: seconds, and the ratio;
- iteration over qadb.open(...)'s rows: records per second;
- read_pandas's peak memory (the rise of the peak RSS) against the DataFrame's own size
  (memory_usage(deep=True)).

usage: /usr/bin/python3 python/bench/bench.py [--records N] [--runs R] [--cores LIST] [--no-build]
The goals: read_pandas at most 0.5 of read_csv's time, iteration at least 1 M records/s, peak
memory at most 1.5 times the DataFrame.
"""

import argparse
import json
import os
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD = REPO / "build" / "release"

MEASURE = r"""
import json, resource, sys, time
sys.path.insert(0, sys.argv[1])
import pandas, qadb
what, path = sys.argv[2], sys.argv[3]
def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
before = peak_kib()
start = time.perf_counter()
if what == "read_csv":
    frame = pandas.read_csv(path)
elif what == "read_pandas":
    frame = qadb.read_pandas(path)
else:
    frame = None
    n = 0
    with qadb.open(path) as db:
        for row in db:
            n += 1
seconds = time.perf_counter() - start
out = {"seconds": seconds, "peak_rise": (peak_kib() - before) * 1024}
if frame is not None:
    out["frame_bytes"] = int(frame.memory_usage(deep=True).sum())
    out["rows"] = len(frame)
else:
    out["rows"] = n
print(json.dumps(out))
"""


def run(command, **kwargs):
    return subprocess.run(command, check=True, cwd=REPO, **kwargs)


def measure(what, path, cores, runs):
    best = None
    for _ in range(runs):
        command = [sys.executable, "-c", MEASURE, str(BUILD / "python"), what, str(path)]
        if cores:
            command = ["taskset", "-c", cores] + command
        result = json.loads(run(command, capture_output=True, text=True).stdout)
        if best is None or result["seconds"] < best["seconds"]:
            best = result
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="", help="CPUs to run on, as taskset takes them (default: any)")
    parser.add_argument("--no-build", action="store_true", help="use build/release as it is")
    args = parser.parse_args()

    if not args.no_build:
        run(["cmake", "--preset", "release"], stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", "release", "-j", "6", "--target", "qadb", "qafilter",
             "make_reference_table", "qadb_python_files"], stdout=subprocess.DEVNULL)
    bin_dir = BUILD / "bin"
    work = REPO / "build" / "bench-work"
    work.mkdir(parents=True, exist_ok=True)
    table = work / f"reference-{args.records}.qadb"
    if not table.exists() or table.stat().st_size == 0:
        print(f"bench: making the reference table of {args.records} records", file=sys.stderr)
        run([str(bin_dir / "make_reference_table"), "--records", str(args.records), str(work / "reference.csv"),
             str(work / "reference.fields")])
        run([str(bin_dir / "qadb"), "make", str(work / "reference.csv"), "--fields", str(work / "reference.fields"),
             "-o", str(table), "--force"])
        os.remove(work / "reference.csv")
    csv = work / f"reference-{args.records}.csv"
    run([str(bin_dir / "qadb"), "export", str(table), "-o", str(csv), "--force", "-q"])

    read_csv = measure("read_csv", csv, args.cores, args.runs)
    read_pandas = measure("read_pandas", table, args.cores, args.runs)
    rows = measure("rows", table, args.cores, args.runs)
    csv.unlink()

    print(f"\nqadb's Python package on the reference table ({args.records} records), best of {args.runs}"
          f"{', CPUs ' + args.cores if args.cores else ''}\n")
    print("| what | seconds | M records/s | peak RSS rise MiB | DataFrame MiB | rise / DataFrame |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, r in [("pandas.read_csv (qadb's CSV)", read_csv), ("qadb.read_pandas", read_pandas),
                    ("iterating qadb.open()", rows)]:
        frame = r.get("frame_bytes")
        print(f"| {name} | {r['seconds']:.3f} | {r['rows'] / r['seconds'] / 1e6:.2f} | {r['peak_rise'] / 2**20:.1f} | "
              + (f"{frame / 2**20:.1f} | {r['peak_rise'] / frame:.2f} |" if frame else "| |"))
    print(f"\nread_pandas / read_csv: {read_pandas['seconds'] / read_csv['seconds']:.2f} of the time")


if __name__ == "__main__":
    main()
