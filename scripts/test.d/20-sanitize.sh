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

# The Python objects under threads (one iterator shared, the database closed while it is read)
# with the module, the host library and the filter under AddressSanitizer, whose runtime is
# preloaded into Debian's Python (CPython's own leaks are not the module's: not reported).
# The databases are made by the ci build's qadb, which takes the preloaded runtime as it is.
cmake --preset sanitize-python >/dev/null
cmake --build --preset sanitize-python -j "$(build_jobs)" --target qadb_python_files
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(build_jobs)" --target qadb
log=$(mktemp)
status=0
LD_PRELOAD=$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so) ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  QADB_TOOL=$PWD/build/ci/bin/qadb PYTHONPATH=$PWD/build/sanitize-python/python \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests/test_threads.py 2>&1 | tee "$log" || status=$?
passed=$(tail -n 1 "$log" | sed -n 's/.*\b\([0-9]\+\) passed.*/\1/p')
rm -f "$log"
if ((status == 0)); then record_result "${passed:-0}" 0; else record_result "${passed:-0}" 1; fi
exit "$status"
