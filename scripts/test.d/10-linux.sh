# The main build (warnings as errors) and its whole test suite.
set -euo pipefail
source scripts/lib.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(build_jobs)"
run_ctest ci -j "$(build_jobs)"
