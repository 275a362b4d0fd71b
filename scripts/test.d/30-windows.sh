# The 32-bit Windows build, cross-built with mingw-w64 (warnings as errors), and its tests run
# under Wine: the unit tests, the DLL as a host loads it, its export and import tables, and
# qadb.exe against the Linux qadb (the same commands on every corpus database, the example and a
# 100,000-record table give the same bytes, complaints and exit statuses). Skipped, and named by
# test.sh, when the cross tools are absent.
set -euo pipefail
source scripts/lib.sh

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineboot; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    record_skip windows "$tool is not installed; scripts/deps.sh --windows installs the cross tools and Wine"
    record_result 0 0
    exit 0
  fi
done

# The Linux qadb that qadb.exe is compared with.
reference_qadb

cmake --preset windows -DQADB_REFERENCE_QADB="$(realpath "$reference")" >/dev/null
cmake --build --preset windows -j "$(build_jobs)"

# The same quiet, display-free Wine the test programs run under (see the toolchain file); the
# prefix is made once, before the tests start in parallel.
export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wine-prefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "windows: creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi

status=0
run_ctest windows -j "$(build_jobs)" || status=$?
wineserver -w || true
exit "$status"
