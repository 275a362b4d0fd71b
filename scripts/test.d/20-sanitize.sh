# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (clang).
set -euo pipefail
source scripts/lib.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(build_jobs)"
# Any report fails the test it happens in; leaks are reported at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest sanitize -j "$(build_jobs)"

# The exports that run on several threads (-j), with ThreadSanitizer: qadb and the filter are
# instrumented, and any race report makes qadb exit with a status the tests see as a failure.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(build_jobs)" --target qadb_cli_test host_parallel_export_test
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
run_ctest tsan -j "$(build_jobs)" -R 'InParallel|AmongSeveral|SeveralFolders|ParallelExport'
