#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target (or the ones named) for a given time on a given number of
# cores, the corpus it grows kept under the output folder for the next campaign, merged back into
# fuzz/corpus/<target> as a minimal set (-merge=1), and the coverage of qafilter/ and host/ that the
# committed corpus reaches, from a build instrumented for llvm-cov.
#
# usage: scripts/fuzz.sh [-t SECONDS] [-j CORES] [-o FOLDER] [STEP...] [-- TARGET...]
#   -t  wall-clock seconds of the run step (default 600); with fewer cores than targets the
#       targets run in rounds that share that time
#   -j  cores (default 6); split over the targets running at once, each using -fork=N
#   -o  output folder (default fuzz/findings): <target>/corpus is the grown corpus, crash-*,
#       timeout-*, leak-* and oom-* what was found, <target>/runs.tsv one line a run
#   STEP  run, merge, coverage, report (default: all four, in that order); report sums every
#         run kept in the output folder: executions and core-hours per target, and what was found
#   TARGET  session, options, converters, host, make, escaping... (default: every fuzz/*_fuzzer.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
cores=6
out=fuzz/findings
steps=()
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    -j) cores=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    run | merge | coverage | report) steps+=("$1"); shift ;;
    --) shift; targets+=("$@"); break ;;
    *) echo "fuzz.sh: unknown argument $1 (see the usage at the top of the script)" >&2; exit 2 ;;
  esac
done
[[ ${#steps[@]} -gt 0 ]] || steps=(run merge coverage report)
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in fuzz/*_fuzzer.cpp; do
    name=${source##*/}
    targets+=("${name%_fuzzer.cpp}")
  done
fi
# Large enough for the slow classes: a name scan over many blocks, a long chain of records.
max_len=131072
build_jobs=${QADB_BUILD_JOBS:-4}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$build_jobs" >/dev/null
}

# The last status line of a libFuzzer log: "#EXECS: cov: C ft: F corp: N ... crash: X ...".
last_status() { grep -E '^#[0-9]+' "$1" | tail -n 1 || true; }

run_target() {
  local target=$1 forks=$2 time=$3
  local dir=$out/$target
  mkdir -p "$dir/corpus"
  local log=$dir/run-$(date -u +%Y%m%dT%H%M%S).log
  # A target whose input is not a database has its own dictionary.
  local dict=fuzz/$target.dict
  [[ -f $dict ]] || dict=fuzz/qadb.dict
  local started=$SECONDS
  # The grown corpus comes first: new inputs go there, the committed corpus is only read.
  "$bin/${target}_fuzzer" -fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$time" -max_len="$max_len" -timeout=1 -rss_limit_mb=2048 -dict="$dict" \
    -artifact_prefix="$dir/" -print_final_stats=1 "$dir/corpus" "fuzz/corpus/$target" >"$log" 2>&1 || true
  local status execs
  status=$(last_status "$log")
  execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$status")
  # The seconds it ran (less than asked when stopped), the cores, the executions.
  local ran=$((SECONDS - started))
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$ran" "$forks" "${execs:-0}" "$status" >>"$dir/runs.tsv"
  echo "-- $target: ${execs:-0} executions on $forks cores in ${ran}s: $status"
  recheck "$target"
}

# Each finding once more, on its own: a crash that does not come again, or an input that is slow
# only while the machine is loaded, is said to be so.
recheck() {
  local target=$1 file verdict start
  for file in "$out/$target"/{crash,leak,oom,timeout}-*; do
    [[ -f $file && $file != *.log && $file != *.verdict && ! -f $file.verdict ]] || continue
    start=$(date +%s%N)
    if timeout 60 "$bin/${target}_fuzzer" -max_len="$max_len" -timeout=1 -rss_limit_mb=2048 \
        "$file" >"$file.log" 2>&1; then
      verdict="does not come again alone ($((($(date +%s%N) - start) / 1000000)) ms)"
    else
      verdict="comes again: $(grep -m 1 -E '==ERROR|^[a-z]+_fuzzer: |ALARM' "$file.log" || echo "see $file.log")"
    fi
    echo "$verdict" >"$file.verdict"
    echo "   ${file##*/}: $verdict"
  done
}

run_step() {
  build fuzz
  # The run's own copy of the targets: fork mode starts each job from the file, which a rebuild
  # during a long run would otherwise replace.
  bin=$out/bin-$$
  mkdir -p "$bin"
  cp build/fuzz/bin/*_fuzzer build/fuzz/bin/*.so "$bin/"
  export LD_LIBRARY_PATH=$bin  # before the targets' RUNPATH, which names build/fuzz/bin
  trap 'rm -rf "$bin"' EXIT
  local count=${#targets[@]}
  local at_once=$((cores < count ? cores : count))
  local rounds=$(((count + at_once - 1) / at_once))
  local time=$((seconds / rounds))
  echo "-- fuzzing ${targets[*]} on $cores cores for ${seconds}s ($rounds round(s) of ${time}s)"
  local first
  for ((first = 0; first < count; first += at_once)); do
    local round=("${targets[@]:first:at_once}") i
    local size=${#round[@]}
    for ((i = 0; i < size; i++)); do
      # The cores are shared out evenly, the first targets named taking what is left over.
      local forks=$((cores / size + (i < cores % size ? 1 : 0)))
      run_target "${round[i]}" "$forks" "$time" &
    done
    wait
  done
}

# Files named by libFuzzer (the SHA-1 of their bytes) are the merged corpus; the seeds and the
# regression cases carry names and are always kept.
is_hash_name() { [[ $1 =~ ^[0-9a-f]{40}$ ]]; }

merge_step() {
  build fuzz
  local target
  for target in "${targets[@]}"; do
    local committed=fuzz/corpus/$target grown=$out/$target/corpus
    local merged hashed file
    merged=$(mktemp -d)
    hashed=$(mktemp -d)
    for file in "$committed"/*; do
      [[ -f $file ]] || continue
      if is_hash_name "${file##*/}"; then cp "$file" "$hashed/"; else cp "$file" "$merged/"; fi
    done
    local before
    before=$(find "$committed" -type f | wc -l)
    # Into the named files: from the committed and the grown inputs, only those that add coverage
    # (and none slower than the fuzz stage's timeout, which would make that stage fail).
    mkdir -p "$grown"
    build/fuzz/bin/${target}_fuzzer -merge=1 -max_len="$max_len" -timeout=1 -rss_limit_mb=2048 \
      "$merged" "$hashed" "$grown" >"$out/$target/merge.log" 2>&1 || {
      echo "fuzz.sh: the merge of $target failed, see $out/$target/merge.log" >&2
      rm -rf "$merged" "$hashed"
      return 1
    }
    for file in "$committed"/*; do
      is_hash_name "${file##*/}" && rm -f "$file"
    done
    for file in "$merged"/*; do
      is_hash_name "${file##*/}" && cp "$file" "$committed/"
    done
    rm -rf "$merged" "$hashed"
    echo "-- $target: corpus $before -> $(find "$committed" -type f | wc -l) files ($(du -sh "$committed" | cut -f1))"
  done
}

coverage_step() {
  build fuzz-coverage
  local profiles=build/fuzz-coverage/profiles target
  rm -rf "$profiles"
  mkdir -p "$profiles"
  local objects=()
  for target in "${targets[@]}"; do
    local binary=build/fuzz-coverage/bin/${target}_fuzzer
    # Each input once (-runs=0 runs the corpus and stops); a profile for each process.
    LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" "$binary" -runs=0 -max_len="$max_len" -timeout=10 \
      -rss_limit_mb=4096 "fuzz/corpus/$target" >"$profiles/$target.log" 2>&1 || {
      echo "fuzz.sh: $target failed on its corpus in the coverage build, see $profiles/$target.log" >&2
    }
    objects+=(-object "$binary")
  done
  llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
  local folder report
  echo "-- coverage of fuzz/corpus (${targets[*]}), clang 14 source-based, over the files the targets link:"
  for folder in qafilter host; do
    # (It warns of "mismatched data" for inline functions that some targets never emit.)
    report=$(llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" "$PWD/$folder/" 2>/dev/null)
    # TOTAL regions missed cover% functions missed executed% lines missed cover% branches missed cover%
    awk -v folder="$folder/" 'NR > 2 && !/^-/ && !/^TOTAL/ && NF > 5 { files++ }
      /^TOTAL/ { printf "   %-10s lines %s of %s (%s), regions %s of %s (%s), %d files\n", folder, $8 - $9, $8, $10, $2 - $3, $2, $4, files }' <<<"$report"
    echo "$report" >"$profiles/$folder.txt"
  done
  echo "   per file: $profiles/qafilter.txt, $profiles/host.txt"
}

report_step() {
  local target
  bin=${bin:-build/fuzz/bin}  # for the findings not checked yet
  echo "-- campaigns kept in $out:"
  for target in "${targets[@]}"; do
    [[ -f $out/$target/runs.tsv ]] || continue
    recheck "$target" >/dev/null
    awk -F '\t' -v target="$target" '{ execs += $4; coreSeconds += $2 * $3; runs++ }
      END { printf "   %-11s %12d executions in %d runs, %.2f core-hours\n", target, execs, runs, coreSeconds / 3600 }' \
      "$out/$target/runs.tsv"
    local file
    for file in "$out/$target"/*.verdict; do
      [[ -f $file ]] && echo "     ${file##*/}: $(cat "$file")" | sed 's/\.verdict:/:/'
    done
  done
  awk -F '\t' '{ s += $2 * $3 } END { printf "   in all: %.2f core-hours\n", s / 3600 }' "$out"/*/runs.tsv 2>/dev/null || true
}

for step in "${steps[@]}"; do
  "${step}_step"
done
