#!/usr/bin/env bash
# scripts/test.sh over stages made up here: the last line sums up every stage's counts, a stage
# that could not run is named on the line before it, and a failing stage fails the run.
# usage: test_script_test.sh SOURCE_DIR
set -euo pipefail
source=$1
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

mkdir "$work/good" "$work/bad"
echo 'source scripts/lib.sh; record_result 3 0' >"$work/good/10-one.sh"
echo 'source scripts/lib.sh; record_skip gadget "the gadget is not installed"; record_result 0 0' >"$work/good/20-two.sh"
echo 'source scripts/lib.sh; record_result 2 0' >"$work/good/30-three.sh"
cp "$work/good/10-one.sh" "$work/bad/"
echo 'source scripts/lib.sh; record_result 1 1; exit 1' >"$work/bad/20-broken.sh"

out=$(QADB_SKIP_DEPS=1 QADB_STAGE_DIR="$work/good" bash "$source/scripts/test.sh") || fail "the good stages failed: $out"
[[ "$(tail -n 1 <<<"$out")" == "qadb: 5 passed, 0 failed" ]] || fail "last line: $(tail -n 1 <<<"$out")"
[[ "$(tail -n 2 <<<"$out" | head -n 1)" == "qadb: not run: gadget (the gadget is not installed)" ]] ||
  fail "the line before the last: $(tail -n 2 <<<"$out" | head -n 1)"
grep -q "^gadget: skipped: the gadget is not installed$" <<<"$out" || fail "the stage does not say it was skipped"

out=$(QADB_SKIP_DEPS=1 QADB_STAGE_DIR="$work/bad" bash "$source/scripts/test.sh") && fail "a failing stage passed the run"
[[ "$(tail -n 1 <<<"$out")" == "qadb: 4 passed, 1 failed" ]] || fail "last line: $(tail -n 1 <<<"$out")"
grep -q "not run" <<<"$out" && fail "a stage is named as not run: $out"

# A stage also runs on its own, outside test.sh, as the README shows.
out=$(cd "$source" && env -u QADB_TOTALS -u QADB_SKIPPED bash -euo pipefail "$work/good/10-one.sh" 2>&1) || fail "a stage run on its own fails: $out"

(( failures == 0 )) && echo "test.sh sums up the stages and names the one that could not run"
exit $((failures > 0))
