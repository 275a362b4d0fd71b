#!/usr/bin/env bash
# End-to-end benchmark: makes the reference table deterministically (its CSV, then `qadb make`),
# times `qadb export -j 1` of it to CSV (typed and display values), JSON Lines, TSV, SQLite, xlsx
# and SQL in each dialect, and prints records/s, input MB/s, peak RSS and the time against CSV's
# for each; then instructions a record under callgrind (when valgrind is installed) on a table of
# 100,000 records, the filter's share apart; last, every figure with a goal against its goal.
# The exports are paired: each round runs every export once, in turn, so that the ratios compare
# runs made on the same machine state. Each run writes a new output file, removed after it, so
# that no run pays for replacing the output of the one before.
#
# usage: scripts/bench.sh [--records N] [--runs R] [--cores LIST] [--jobs-check] [--jobs-records N]
#                         [--python] [--yardstick DIR] [--work DIR] [--no-build] [--no-callgrind]
#                         [--browser]
#   --records N      records in the reference table (default 1000000)
#   --runs R         rounds of the exports; the fastest run of each is reported, with the largest
#                    RSS (default 3)
#   --cores LIST     CPUs to run on, as taskset takes them (default 0,1)
#   --jobs-check     also one database with -j 1 against -j (cores), alternating, to a new file
#                    each run, and its RSS
#   --jobs-records N records of the -j check's table (default 4000000)
#   --python         also the Python package's row iteration (build/release/python), records/s
#   --yardstick DIR  also dbview converting the same records from dBASE, paired with qadb in one
#                    run (DIR holds gen_table.py, the generator the yardstick's table comes from)
#   --work DIR       where the tables and the outputs go (default build/bench-work); a table is
#                    made again only when missing
#   --no-build       use the programs in build/release as they are
#   --no-callgrind   skip the instruction counts
#   --browser        instead, the browser page (qadb.html) in headless Chromium: N records to CSV
#                    against qadb export -j 1, and the wasm heap after a 10 MB and a 1 GB database
#                    (web/bench/browser_bench.py)
set -euo pipefail
cd "$(dirname "$0")/.."

records=1000000
runs=3
cores=0,1
jobs_check=0
jobs_records=4000000
python=0
yardstick=""
work=build/bench-work
build=1
callgrind=1
browser=0
usage="usage: $0 [--records N] [--runs R] [--cores LIST] [--jobs-check] [--jobs-records N] [--python] [--yardstick DIR] [--work DIR] [--no-build] [--no-callgrind] [--browser]"
while (($#)); do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs-check) jobs_check=1; shift ;;
    --jobs-records) jobs_records=$2; shift 2 ;;
    --python) python=1; shift ;;
    --yardstick) yardstick=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --no-callgrind) callgrind=0; shift ;;
    --browser) browser=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

bin=build/release/bin
if ((build)); then
  scripts/deps.sh
  cmake --preset release >/dev/null
  targets=(qadb qafilter make_reference_table read_bench)
  ((python)) && targets+=(qadb_python_files)
  cmake --build --preset release -j 4 --target "${targets[@]}" >/dev/null
fi
for tool in qadb make_reference_table; do
  [[ -x $bin/$tool ]] || { echo "bench: $bin/$tool is missing (build the release preset)" >&2; exit 1; }
done
qadb=$(realpath "$bin/qadb")
mkdir -p "$work"
if ((browser)); then
  if ((build)); then
    NODE_PATH=/usr/share/nodejs cmake --preset wasm -Wno-dev >/dev/null
    NODE_PATH=/usr/share/nodejs cmake --build --preset wasm >/dev/null
  fi
  exec taskset -c "$cores" /usr/bin/python3 web/bench/browser_bench.py "$qadb" "$bin/make_reference_table" \
    build/wasm/qadb.html "$work" --records "$records" --runs "$runs"
fi

# Runs a command on the chosen CPUs under /usr/bin/time -v, its output to /dev/null; sets seconds
# (wall clock, from the shell's own clock for more digits than time prints) and rss_kib.
measure() {
  local report start end
  report=$(mktemp)
  start=$(date +%s%N)
  taskset -c "$cores" /usr/bin/time -v -o "$report" "$@" >/dev/null
  end=$(date +%s%N)
  seconds=$(awk -v n=$((end - start)) 'BEGIN { printf "%.3f", n / 1e9 }')
  rss_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
  rm -f "$report"
}

# The reference table of n records, made when missing: reference_table n -> its path.
reference_table() {
  local n=$1 table=$work/reference-$1.qadb
  if [[ ! -s $table ]]; then
    echo "bench: making the reference table of $n records" >&2
    "$bin/make_reference_table" --records "$n" "$work/reference.csv" "$work/reference.fields"
    "$qadb" make "$work/reference.csv" --fields "$work/reference.fields" -o "$table" --force >/dev/null
    rm -f "$work/reference.csv"
  fi
  echo "$table"
}

# A fresh output name for every run: replacing a large output costs time of its own.
serial=0
fresh_output() {
  serial=$((serial + 1))
  echo "$work/out-$$-$serial.$1"
}

table=$(reference_table "$records")
table_bytes=$(stat -c %s "$table")

# Better of two times: sets the named variable to the smaller.
keep_best() {
  local name=$1 value=$2
  if [[ -z ${!name} ]] || awk -v a="$value" -v b="${!name}" 'BEGIN { exit !(a < b) }'; then
    printf -v "$name" '%s' "$value"
  fi
}

# name|format|extra export options
exports=("csv|csv|" "csv display|csv|--values display" "jsonl|jsonl|" "tsv|tsv|" "sqlite|sqlite|"
         "xlsx|xlsx|" "sql sqlite|sql|--dialect sqlite" "sql postgres|sql|--dialect postgresql"
         "sql mysql|sql|--dialect mysql")
declare -A best_of peak_of
for ((run = 0; run < runs; run++)); do
  for entry in "${exports[@]}"; do
    IFS='|' read -r name format extra <<<"$entry"
    output=$(fresh_output "$format")
    # shellcheck disable=SC2086
    measure "$qadb" export "$table" --format "$format" $extra -o "$output" -q -j 1
    rm -f "$output"
    current=${best_of[$name]:-}
    keep_best current "$seconds"
    best_of[$name]=$current
    ((rss_kib > ${peak_of[$name]:-0})) && peak_of[$name]=$rss_kib
  done
done
csv_best=${best_of[csv]}
rows=()
for entry in "${exports[@]}"; do
  IFS='|' read -r name format extra <<<"$entry"
  rows+=("$(awk -v f="$name" -v s="${best_of[$name]}" -v n="$records" -v b="$table_bytes" -v k="${peak_of[$name]}" \
    -v c="$csv_best" 'BEGIN {
    printf "| %-12s | %10d | %8.3f | %12.2f | %10.1f | %12.1f | %7.2f |", f, n, s, n / s / 1e6, b / s / 1e6, k / 1024, s / c }')")
done

echo
echo "qadb export -j 1 of the reference table ($records records, $((table_bytes / 1000000)) MB), CPUs $cores, best of $runs"
echo
echo "| export       |    records |  seconds |  M records/s | input MB/s | peak RSS MiB | vs csv  |"
echo "|--------------|-----------:|---------:|-------------:|-----------:|-------------:|--------:|"
printf '%s\n' "${rows[@]}"

if ((callgrind)) && command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
  small=$(reference_table 100000)
  echo
  echo "Instructions a record under callgrind, qadb export -j 1 of 100,000 reference records:"
  echo
  echo "| export       |      total |  in the filter |  in the host and the rest |"
  echo "|--------------|-----------:|---------------:|--------------------------:|"
  csv_instructions="" csv_filter=""
  for entry in "${exports[@]}"; do
    IFS='|' read -r name format extra <<<"$entry"
    # SQLite and xlsx spend most of theirs in their libraries, and take long under callgrind.
    [[ $format == sqlite || $format == xlsx ]] && continue
    profile=$(mktemp)
    output=$(fresh_output "$format")
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="$profile" "$qadb" export "$small" --format "$format" $extra \
      -o "$output" -q -j 1 >/dev/null 2>&1
    rm -f "$output"
    counts=$(callgrind_annotate --threshold=100 "$profile" 2>/dev/null | awk -v n=100000 '
      /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
      /libqafilter/ && $1 ~ /^[0-9,]+$/ { v = $1; gsub(",", "", v); filter += v }
      END { printf "%.0f %.0f\n", total / n, filter / n }')
    rm -f "$profile"
    read -r total filter <<<"$counts"
    [[ $name == csv ]] && csv_instructions=$total csv_filter=$filter
    printf '| %-12s | %10d | %14d | %25d |\n' "$name" "$total" "$filter" "$((total - filter))"
  done
fi

jobs_ratio=""
if ((jobs_check)); then
  ncores=$(taskset -c "$cores" nproc)
  jobs_table=$(reference_table "$jobs_records")
  one="" all="" all_rss=0
  for ((run = 0; run < runs; run++)); do
    for jobs in 1 "$ncores"; do
      output=$(fresh_output csv)
      measure "$qadb" export "$jobs_table" -o "$output" -q -j "$jobs"
      rm -f "$output"
      if ((jobs == 1)); then
        keep_best one "$seconds"
      else
        keep_best all "$seconds"
        ((rss_kib > all_rss)) && all_rss=$rss_kib
      fi
    done
  done
  jobs_ratio=$(awk -v one="$one" -v all="$all" 'BEGIN { printf "%.2f", all / one }')
  echo
  awk -v n="$ncores" -v one="$one" -v all="$all" -v r="$jobs_records" -v k="$all_rss" 'BEGIN {
    printf "One database of %d records to CSV, a new file each run: -j 1 %.3f s, -j %d %.3f s (%.2f of the time, %.2f times as fast), peak RSS %.1f MiB with -j %d\n",
      r, one, n, all, all / one, one / all, k / 1024, n }'
fi

python_rate=""
if ((python)); then
  rate=""
  for ((run = 0; run < runs; run++)); do
    got=$(taskset -c "$cores" /usr/bin/python3 -c '
import sys, time
sys.path.insert(0, sys.argv[1])
import qadb
start = time.perf_counter()
n = 0
with qadb.open(sys.argv[2]) as db:
    for row in db:
        n += 1
print("%.0f" % (n / (time.perf_counter() - start)))' build/release/python "$table")
    if [[ -z $rate ]] || ((got > rate)); then rate=$got; fi
  done
  python_rate=$rate
  echo
  awk -v r="$rate" 'BEGIN { printf "Python, iterating qadb.open() over the table (typed values): %.2f M rows/s\n", r / 1e6 }'
fi

if [[ -n $yardstick ]]; then
  command -v dbview >/dev/null || { echo "bench: dbview is not installed (apt-get install dbview)" >&2; exit 1; }
  yard=$work/yardstick-$records
  if [[ ! -s $yard/table.qadb ]]; then
    mkdir -p "$yard"
    python3 "$yardstick/gen_table.py" --n "$records" --out "$yard" --formats csv,dbf
    "$qadb" make "$yard/table.csv" --types text,text,text,number:0,number:2,money:grouped,date,time \
      -o "$yard/table.qadb" --force >/dev/null
    rm -f "$yard/table.csv"
  fi
  # Alternating in one run, so that both see the same machine.
  dbview_best="" qadb_best="" display_best=""
  for ((run = 0; run < runs; run++)); do
    measure dbview -b -t -d , "$yard/table.dbf"
    keep_best dbview_best "$seconds"
    measure "$qadb" export "$yard/table.qadb" --format csv -q -j 1
    keep_best qadb_best "$seconds"
    measure "$qadb" export "$yard/table.qadb" --format csv --values display -q -j 1
    keep_best display_best "$seconds"
  done
  echo
  awk -v d="$dbview_best" -v q="$qadb_best" -v s="$display_best" 'BEGIN {
    printf "Against dbview (dBASE to CSV, the same records): dbview %.3f s; qadb export csv %.3f s (%.2f of it), display values %.3f s (%.2f)\n",
      d, q, q / d, s, s / d }'
  yardstick_ratio=$(awk -v d="$dbview_best" -v q="$qadb_best" 'BEGIN { printf "%.2f", q / d }')
fi

# Every figure with a goal, against it; a figure not measured in this run says how to get it.
goal_row() {
  local figure=$1 value=$2 goal=$3 direction=$4 how=$5 verdict
  if [[ -z $value ]]; then
    printf '| %s | not measured (%s) | %s | |\n' "$figure" "$how" "$goal"
    return
  fi
  if awk -v v="$value" -v g="${goal#* }" -v d="$direction" 'BEGIN { exit !(d == "max" ? v <= g : v >= g) }'; then
    verdict=met
  else
    verdict=missed
  fi
  printf '| %s | %s | %s | %s |\n' "$figure" "$value" "$goal" "$verdict"
}
ratio() { awk -v a="${best_of[$1]}" -v c="$csv_best" 'BEGIN { printf "%.2f", a / c }'; }
echo
echo "Against the goals:"
echo
echo "| figure | measured | goal | |"
echo "|---|---:|---:|---|"
goal_row "CSV -j 1 / dbview on the same records" "${yardstick_ratio:-}" "<= 0.18" max "--yardstick DIR"
goal_row "instructions a record, CSV export (callgrind, 100,000)" "${csv_instructions:-}" "<= 1600" max "valgrind"
goal_row "instructions a record in the filter" "${csv_filter:-}" "<= 600" max "valgrind"
goal_row "-j $(taskset -c "$cores" nproc) / -j 1, $jobs_records records, to a new file" "$jobs_ratio" "<= 0.30" max \
  "--jobs-check on 4 CPUs"
goal_row "SQL (sqlite) / CSV" "$(ratio "sql sqlite")" "<= 1.5" max ""
goal_row "SQL (postgresql) / CSV" "$(ratio "sql postgres")" "<= 1.5" max ""
goal_row "SQL (mysql) / CSV" "$(ratio "sql mysql")" "<= 1.5" max ""
goal_row "SQLite file / CSV" "$(ratio sqlite)" "<= 2.5" max ""
goal_row "xlsx / CSV" "$(ratio xlsx)" "<= 15" max ""
goal_row "Python row iteration, rows/s" "$python_rate" ">= 2500000" min "--python"
