#!/usr/bin/env bash
# Builds everything and runs every test: each stage in scripts/test.d runs in order, and the
# last line sums up what passed and failed across all of them.
set -uo pipefail
cd "$(dirname "$0")/.."
export QADB_TOTALS
QADB_TOTALS=$(mktemp)
trap 'rm -f "$QADB_TOTALS"' EXIT
source scripts/lib.sh

if [[ "${CI:-}" == "true" ]]; then scripts/deps.sh --windows; else scripts/deps.sh; fi || exit 1

status=0
for stage in scripts/test.d/*.sh; do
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
echo "qadb: $passed passed, $failed failed"
exit "$status"
