#!/usr/bin/env bash
# The SQLite extension against the table `qadb export --format sqlite` writes: makes the reference
# table (its CSV, then `qadb make`), exports it to SQLite, and times in one sqlite3 shell each
# (`.timer on`, best of R) the making of the virtual table, `SELECT count(*), sum(amount)` and
# `SELECT count(*)` in place, a rowid lookup, and the same sum on the exported table; the two sums
# must be the same. With valgrind installed it also counts instructions a record under callgrind
# on 100,000 records (the shell with the table made, and without the query, subtracted).
#
# usage: scripts/bench_sqlite.sh [--records N] [--runs R] [--cores LIST] [--work DIR] [--no-build]
#                                [--no-callgrind]
set -euo pipefail
cd "$(dirname "$0")/.."

records=1000000
runs=8
cores=0,1
work=build/bench-work
build=1
callgrind=1
while (($#)); do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --no-callgrind) callgrind=0; shift ;;
    *) echo "usage: $0 [--records N] [--runs R] [--cores LIST] [--work DIR] [--no-build] [--no-callgrind]" >&2; exit 2 ;;
  esac
done

bin=build/release/bin
if ((build)); then
  scripts/deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target qadb qafilter qadb_sqlite make_reference_table >/dev/null
fi
extension=$(realpath "$bin/libqadb_sqlite.so")
qadb=$(realpath "$bin/qadb")
mkdir -p "$work"

# The reference table of n records and its SQLite export (table t), made when missing.
tables() {
  local n=$1
  table=$work/reference-$n.qadb
  exported=$work/reference-$n.sqlite
  if [[ ! -s $table ]]; then
    "$bin/make_reference_table" --records "$n" "$work/reference.csv" "$work/reference.fields"
    "$qadb" make "$work/reference.csv" --fields "$work/reference.fields" -o "$table" --force >/dev/null
    rm -f "$work/reference.csv"
  fi
  [[ -s $exported ]] || "$qadb" export "$table" --format sqlite --table t -o "$exported" -q
}

# best DATABASE SETUP QUERY: the shortest of R timed runs of QUERY in one shell, after SETUP.
best() {
  local database=$1 setup=$2 query=$3
  { echo ".load $extension"; echo "$setup"; echo ".timer on"; for ((i = 0; i < runs; i++)); do echo "$query"; done; } |
    taskset -c "$cores" sqlite3 "$database" | awk '/^Run Time/ { print $4 }' | sort -n | head -n 1
}

tables "$records"
create="CREATE VIRTUAL TABLE v USING qadb('$table');"
sum_in_place=$(sqlite3 :memory: ".load $extension" "$create" "SELECT count(*), sum(amount) FROM v")
sum_exported=$(sqlite3 "$exported" "SELECT count(*), sum(amount) FROM t")
[[ "$sum_in_place" == "$sum_exported" ]] || { echo "bench: the sums differ: $sum_in_place, $sum_exported" >&2; exit 1; }

make_seconds=$({ echo ".load $extension"; echo ".timer on"; for ((i = 0; i < runs; i++)); do
  echo "CREATE VIRTUAL TABLE v$i USING qadb('$table');"; done; } |
  taskset -c "$cores" sqlite3 :memory: | awk '/^Run Time/ { print $4 }' | sort -n | head -n 1)
in_place=$(best :memory: "$create" "SELECT count(*), sum(amount) FROM v;")
count_only=$(best :memory: "$create" "SELECT count(*) FROM v;")
lookup=$(best :memory: "$create" "SELECT name FROM v WHERE rowid = $((records * 7 / 9));")
native=$(best "$exported" "" "SELECT count(*), sum(amount) FROM t;")

echo "$records records, best of $runs, CPUs $cores ($sum_in_place)"
printf '%-52s %9s\n' "what" "seconds"
printf '%-52s %9s\n' "CREATE VIRTUAL TABLE" "$make_seconds" "count(*), sum(amount) in place" "$in_place" \
  "count(*) in place" "$count_only" "rowid lookup in place" "$lookup" "count(*), sum(amount) on the exported table" "$native"
awk -v a="$in_place" -v b="$native" 'BEGIN { printf "in place / exported: %.2f (goal: at most 2)\n", a / b }'

if ((callgrind)) && command -v valgrind >/dev/null; then
  tables 100000
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ { print $4 }'; }
  made="CREATE VIRTUAL TABLE v USING qadb('$table')"
  base=$(count sqlite3 :memory: ".load $extension" "$made")
  with=$(count sqlite3 :memory: ".load $extension" "$made" "SELECT count(*), sum(amount) FROM v")
  bare=$(count sqlite3 "$exported" "SELECT 1")
  native=$(count sqlite3 "$exported" "SELECT count(*), sum(amount) FROM t")
  echo "instructions a record (callgrind, 100,000 records): making the table $((base / 100000)), the sum in place $(((with - base) / 100000)), on the exported table $(((native - bare) / 100000))"
fi
