#!/usr/bin/env bash
# Builds qadb and prints the bundled example database as CSV.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target qadb >/dev/null
exec build/release/bin/qadb export examples/every-type.qadb --format csv
