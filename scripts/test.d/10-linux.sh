# The main build (warnings as errors), its whole test suite, and the shared library's exports.
set -euo pipefail
source scripts/lib.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(build_jobs)"

expected="SODummy VwAllocProc VwDoSpecial VwFreeProc VwGetData VwGetInfo VwGetRtns VwGetSectionData VwLocalDown VwLocalUp VwSetData VwSetSectionData VwSetSoRtn VwSetUser VwStreamClose VwStreamOpen VwStreamRead VwStreamReadRecord VwStreamSection VwStreamSeek VwStreamTell"
exported=$(nm -D --defined-only build/ci/bin/libqafilter.so | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$exported" == "$expected" ]]; then
  echo "libqafilter.so exports exactly the 21 entry points"
  record_result 1 0
else
  echo "libqafilter.so exports: $exported" >&2
  record_result 0 1
  exit 1
fi

# The filter takes nothing from outside but the host option and a few C library routines.
imports=$(nm -D --undefined-only build/ci/bin/libqafilter.so | awk '{print $NF}' | sed 's/@.*//' |
  grep -v -E '^(_ITM_.*|__cxa_finalize|__gmon_start__)$' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
needed=$(readelf -d build/ci/bin/libqafilter.so | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$imports" =~ ^(UTGetGlobalOption\ )?free\ malloc(\ memchr)?\ memcpy(\ memmove)?\ memset$ && "$needed" == "libbrelix.so libc.so.6" ]]; then
  echo "libqafilter.so needs only libbrelix.so and the C library ($imports)"
  record_result 1 0
else
  echo "libqafilter.so imports: $imports; needs: $needed" >&2
  record_result 0 1
  exit 1
fi

run_ctest ci -j "$(build_jobs)"
