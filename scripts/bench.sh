#!/usr/bin/env bash
# End-to-end benchmark: makes the reference table deterministically (its CSV, then `qadb make`),
# times `qadb export -j 1` of it to CSV (typed and display values), JSON Lines and SQLite, and
# prints records/s, input MB/s, peak RSS and the time against CSV's for each; then instructions
# a record under callgrind (when valgrind is installed) on a table of 100,000 records, the
# filter's share apart. Each run writes a new output file, removed after it, so that no run pays
# for replacing the output of the one before.
#
# usage: scripts/bench.sh [--records N] [--runs R] [--cores LIST] [--jobs-check] [--yardstick DIR]
#                         [--work DIR] [--no-build] [--no-callgrind] [--browser]
#   --records N      records in the reference table (default 1000000)
#   --runs R         runs of each export; the fastest is reported, with the largest RSS (default 3)
#   --cores LIST     CPUs to run on, as taskset takes them (default 0,1)
#   --jobs-check     also one database with -j 1 against -j (cores), alternating, and its RSS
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
yardstick=""
work=build/bench-work
build=1
callgrind=1
browser=0
usage="usage: $0 [--records N] [--runs R] [--cores LIST] [--jobs-check] [--yardstick DIR] [--work DIR] [--no-build] [--no-callgrind] [--browser]"
while (($#)); do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs-check) jobs_check=1; shift ;;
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
  cmake --build --preset release --target qadb qafilter make_reference_table read_bench >/dev/null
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

# name|format|extra export options
exports=("csv|csv|" "csv display|csv|--values display" "jsonl|jsonl|" "sqlite|sqlite|")
rows=()
csv_best=""
for entry in "${exports[@]}"; do
  IFS='|' read -r name format extra <<<"$entry"
  best=""
  peak=0
  for ((run = 0; run < runs; run++)); do
    output=$(fresh_output "$format")
    # shellcheck disable=SC2086
    measure "$qadb" export "$table" --format "$format" $extra -o "$output" -q -j 1
    rm -f "$output"
    if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    ((rss_kib > peak)) && peak=$rss_kib
  done
  [[ -z $csv_best ]] && csv_best=$best
  rows+=("$(awk -v f="$name" -v s="$best" -v n="$records" -v b="$table_bytes" -v k="$peak" -v c="$csv_best" 'BEGIN {
    printf "| %-11s | %10d | %8.3f | %12.2f | %10.1f | %12.1f | %7.2f |", f, n, s, n / s / 1e6, b / s / 1e6, k / 1024, s / c }')")
done

echo
echo "qadb export -j 1 of the reference table ($records records, $((table_bytes / 1000000)) MB), CPUs $cores, best of $runs"
echo
echo "| export      |    records |  seconds |  M records/s | input MB/s | peak RSS MiB | vs csv  |"
echo "|-------------|-----------:|---------:|-------------:|-----------:|-------------:|--------:|"
printf '%s\n' "${rows[@]}"

if ((callgrind)) && command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
  small=$(reference_table 100000)
  echo
  echo "Instructions a record under callgrind, qadb export -j 1 of 100,000 reference records:"
  echo
  echo "| export      |      total |  in the filter |  in the host and the rest |"
  echo "|-------------|-----------:|---------------:|--------------------------:|"
  for entry in "${exports[@]}"; do
    IFS='|' read -r name format extra <<<"$entry"
    [[ $format == sqlite ]] && continue
    profile=$(mktemp)
    output=$(fresh_output "$format")
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="$profile" "$qadb" export "$small" --format "$format" $extra \
      -o "$output" -q -j 1 >/dev/null 2>&1
    rm -f "$output"
    callgrind_annotate --threshold=100 "$profile" 2>/dev/null | awk -v f="$name" -v n=100000 '
      /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
      /libqafilter/ && $1 ~ /^[0-9,]+$/ { v = $1; gsub(",", "", v); filter += v }
      END { printf "| %-11s | %10.0f | %14.0f | %25.0f |\n", f, total / n, filter / n, (total - filter) / n }'
    rm -f "$profile"
  done
fi

if ((jobs_check)); then
  ncores=$(taskset -c "$cores" nproc)
  one="" all="" all_rss=0
  for ((run = 0; run < runs; run++)); do
    for jobs in 1 "$ncores"; do
      output=$(fresh_output csv)
      measure "$qadb" export "$table" -o "$output" -q -j "$jobs"
      rm -f "$output"
      if ((jobs == 1)); then
        if [[ -z $one ]] || awk -v a="$seconds" -v b="$one" 'BEGIN { exit !(a < b) }'; then one=$seconds; fi
      else
        if [[ -z $all ]] || awk -v a="$seconds" -v b="$all" 'BEGIN { exit !(a < b) }'; then all=$seconds; fi
        ((rss_kib > all_rss)) && all_rss=$rss_kib
      fi
    done
  done
  echo
  awk -v n="$ncores" -v one="$one" -v all="$all" -v r="$records" -v k="$all_rss" 'BEGIN {
    printf "One database of %d records to CSV: -j 1 %.3f s, -j %d %.3f s (%.2f of the time, %.2f times as fast), peak RSS %.1f MiB with -j %d\n",
      r, one, n, all, all / one, one / all, k / 1024, n }'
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
    if [[ -z $dbview_best ]] || awk -v a="$seconds" -v b="$dbview_best" 'BEGIN { exit !(a < b) }'; then dbview_best=$seconds; fi
    measure "$qadb" export "$yard/table.qadb" --format csv -q -j 1
    if [[ -z $qadb_best ]] || awk -v a="$seconds" -v b="$qadb_best" 'BEGIN { exit !(a < b) }'; then qadb_best=$seconds; fi
    measure "$qadb" export "$yard/table.qadb" --format csv --values display -q -j 1
    if [[ -z $display_best ]] || awk -v a="$seconds" -v b="$display_best" 'BEGIN { exit !(a < b) }'; then display_best=$seconds; fi
  done
  echo
  awk -v d="$dbview_best" -v q="$qadb_best" -v s="$display_best" 'BEGIN {
    printf "Against dbview (dBASE to CSV, the same records): dbview %.3f s; qadb export csv %.3f s (%.2f of it), display values %.3f s (%.2f)\n",
      d, q, q / d, s, s / d }'
fi
