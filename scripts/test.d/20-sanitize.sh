# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (clang).
set -euo pipefail
source scripts/lib.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(build_jobs)"
# Any report fails the test it happens in; leaks are reported at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest sanitize -j "$(build_jobs)"
