# Each fuzz target for a bounded time on the committed corpus (which holds the seeds and every
# kept finding, so those run first). Any crash, leak, undefined behaviour, input that takes
# longer than the timeout, or session in which the host delivered more than the bound on its work
# (a small multiple of the file's size) fails the stage; what the fuzzer found is left in build/fuzz/findings.
set -euo pipefail
source scripts/lib.sh
# Every target (fuzz/*_fuzzer.cpp), each for a short while: the stage stays a few minutes.
seconds=${QADB_FUZZ_SECONDS:-40}
# Large enough for the slow classes: a name scan over many blocks, a long chain of records.
max_len=131072
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(build_jobs)"

status=0
for source in fuzz/*_fuzzer.cpp; do
  target=${source##*/}
  target=${target%_fuzzer.cpp}
  # A target whose input is not a database has its own dictionary.
  dict=fuzz/$target.dict
  [[ -f $dict ]] || dict=fuzz/qadb.dict
  out=build/fuzz/findings/$target
  rm -rf "$out"
  mkdir -p "$out/corpus"
  echo "-- ${target}_fuzzer for ${seconds}s"
  if build/fuzz/bin/${target}_fuzzer -max_total_time="$seconds" -max_len="$max_len" -timeout=1 -rss_limit_mb=2048 \
      -dict="$dict" -artifact_prefix="$out/" -print_final_stats=1 \
      "$out/corpus" "fuzz/corpus/$target" >"$out/fuzz.log" 2>&1; then
    grep -E '^#[0-9]+.*DONE' "$out/fuzz.log" | tail -n 1 || true
    record_result 1 0
  else
    echo "${target}_fuzzer found a problem; the input and the log are in $out" >&2
    tail -n 40 "$out/fuzz.log" >&2
    record_result 0 1
    status=1
  fi
done
exit "$status"
