# Shared by the test stages: run one ctest preset and add its counts to the totals file.
# A stage run on its own (bash scripts/test.d/10-linux.sh) has no totals to add to.
: "${QADB_TOTALS:=/dev/null}"
# usage: run_ctest PRESET [ctest args...]
run_ctest() {
  local preset=$1 log
  shift
  log=$(mktemp)
  local status=0
  ctest --preset "$preset" "$@" 2>&1 | tee "$log" || status=$?
  local line total failed
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ -n "$line" ]]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    echo "$((total - failed)) $failed" >>"$QADB_TOTALS"
  else
    echo "0 1" >>"$QADB_TOTALS"
  fi
  rm -f "$log"
  return "$status"
}

# Adds counts from a stage that does not use ctest: record_result PASSED FAILED
record_result() { echo "$1 $2" >>"$QADB_TOTALS"; }

build_jobs() { nproc 2>/dev/null || echo 2; }

# A stage that cannot run says why, and test.sh names it before its last line:
# record_skip STAGE REASON
record_skip() {
  echo "$1: skipped: $2"
  [[ -n "${QADB_SKIPPED:-}" ]] && echo "$1 ($2)" >>"$QADB_SKIPPED"
  return 0
}

# The Linux qadb another build is compared with, and the reference table's generator beside it:
# the ones the Linux stage built (made here if missing), unless QADB_REFERENCE_QADB names another
# qadb. Sets reference to its path.
reference_qadb() {
  reference=${QADB_REFERENCE_QADB:-build/ci/bin/qadb}
  if [[ ! -x "$reference" || ! -x "$(dirname "$reference")/make_reference_table" ]]; then
    cmake --preset ci >/dev/null
    cmake --build --preset ci -j "$(build_jobs)" --target qadb qafilter make_reference_table
  fi
}
