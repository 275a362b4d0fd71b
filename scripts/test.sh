#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing (the Windows cross tools and
# Wine too, as root), then runs each stage in scripts/test.d in order. The last line sums up what
# passed and failed across all of them; a stage that could not run is named on the line before.
# QADB_STAGE_DIR names another folder of stages and QADB_SKIP_DEPS=1 installs nothing (both for
# testing this script).
set -uo pipefail
cd "$(dirname "$0")/.."
export QADB_TOTALS QADB_SKIPPED
QADB_TOTALS=$(mktemp)
QADB_SKIPPED=$(mktemp)
trap 'rm -f "$QADB_TOTALS" "$QADB_SKIPPED"' EXIT
source scripts/lib.sh

if [[ "${QADB_SKIP_DEPS:-}" != 1 ]] && ! scripts/deps.sh --windows; then
  # Without the cross tools the Windows stage says it was skipped; the rest must be there.
  echo "test: the Windows cross tools and Wine could not be installed" >&2
  scripts/deps.sh || exit 1
fi

status=0
for stage in "${QADB_STAGE_DIR:-scripts/test.d}"/*.sh; do
  echo "== $(basename "$stage" .sh)"
  if ! bash "$stage"; then
    echo "== $(basename "$stage" .sh): FAILED"
    status=1
  fi
done

passed=0
failed=0
while read -r p f; do
  passed=$((passed + p))
  failed=$((failed + f))
done <"$QADB_TOTALS"
(( status != 0 && failed == 0 )) && failed=1
if [[ -s "$QADB_SKIPPED" ]]; then
  echo "qadb: not run: $(paste -sd ';' "$QADB_SKIPPED" | sed 's/;/; /g')"
fi
echo "qadb: $passed passed, $failed failed"
exit "$status"
