#!/usr/bin/env bash
# End-to-end benchmark: makes the reference table deterministically (its CSV, then `qadb make`),
# times `qadb export` of it to CSV, JSON Lines and SQLite, and prints records/s, input MB/s and
# peak RSS for each; with --jobs-check, also one export of many copies with -j 1 and with -j N.
#
# usage: scripts/bench.sh [--records N] [--runs R] [--cores LIST] [--jobs-check] [--work DIR] [--no-build]
#   --records N   records in the reference table (default 1000000)
#   --runs R      runs of each export; the fastest is reported, with the largest RSS (default 3)
#   --cores LIST  CPUs to run on, as taskset takes them (default 0,1: the two-core figures)
#   --jobs-check  also export 4 copies per core with -j 1 and -j (cores), and print the speed-up
#   --work DIR    where the table and the outputs go (default build/bench-work); the table is
#                 made again only when missing or made with another N
#   --no-build    use the programs in build/release as they are
set -euo pipefail
cd "$(dirname "$0")/.."

records=1000000
runs=3
cores=0,1
jobs_check=0
work=build/bench-work
build=1
while (($#)); do
  case $1 in
    --records) records=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs-check) jobs_check=1; shift ;;
    --work) work=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: $0 [--records N] [--runs R] [--cores LIST] [--jobs-check] [--work DIR] [--no-build]" >&2; exit 2 ;;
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
table=$work/reference-$records.qadb

# Runs a command under /usr/bin/time -v; sets seconds (wall clock, from the shell's own clock for
# more digits than time prints) and rss_kib.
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

if [[ ! -s $table ]]; then
  echo "bench: making the reference table of $records records" >&2
  "$bin/make_reference_table" --records "$records" "$work/reference.csv" "$work/reference.fields"
  measure "$qadb" make "$work/reference.csv" --fields "$work/reference.fields" -o "$table" --force
  echo "bench: qadb make took $seconds s, peak RSS $((rss_kib / 1024)) MiB" >&2
  rm -f "$work/reference.csv"
fi
table_bytes=$(stat -c %s "$table")

rows=()
for format in csv jsonl sqlite; do
  best=""
  peak=0
  for ((run = 0; run < runs; run++)); do
    measure "$qadb" export "$table" -o "$work/out.$format" --force -q
    if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    ((rss_kib > peak)) && peak=$rss_kib
  done
  rows+=("$(awk -v f="$format" -v s="$best" -v n="$records" -v b="$table_bytes" -v k="$peak" 'BEGIN {
    printf "| %-8s | %10d | %8.3f | %12.2f | %10.1f | %13.1f |", f, n, s, n / s / 1e6, b / s / 1e6, k / 1024 }')")
done
rm -f "$work"/out.*

echo
echo "qadb export of the reference table ($records records, $((table_bytes / 1000000)) MB), CPUs $cores, best of $runs"
echo
echo "| format   |    records |  seconds |  M records/s | input MB/s | peak RSS MiB |"
echo "|----------|-----------:|---------:|-------------:|-----------:|-------------:|"
printf '%s\n' "${rows[@]}"

if ((jobs_check)); then
  ncores=$(taskset -c "$cores" nproc)
  copies=$((4 * ncores))
  many=$work/many
  rm -rf "$many"
  mkdir -p "$many/in" "$many/out"
  for ((i = 0; i < copies; i++)); do ln -s "$(realpath "$table")" "$many/in/db$i.qadb"; done
  measure "$qadb" export "$many"/in/*.qadb -o "$many/out" --force -q -j 1
  one=$seconds
  rm -f "$many"/out/*
  measure "$qadb" export "$many"/in/*.qadb -o "$many/out" --force -q -j "$ncores"
  all=$seconds
  rm -rf "$many"
  echo
  awk -v c="$copies" -v n="$ncores" -v one="$one" -v all="$all" 'BEGIN {
    printf "%d copies to CSV: -j 1 %.3f s, -j %d %.3f s: %.2f times as fast on %d cores\n", c, one, n, all, one / all, n }'
fi
