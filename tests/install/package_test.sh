#!/usr/bin/env bash
# The Debian package: cpack makes it from the build, it holds the installed files and depends on
# the libraries qadb links, and qadb unpacked from it (not installed: dpkg-deb -x) runs and
# finds the filter it came with.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb=$(ls "$work"/package/qadb_*.deb)
[[ "$(dpkg-deb -f "$deb" Package)" == qadb ]] || fail "the package is not named qadb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsqlite3-0 libxlsxwriter4; do
  [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/qadb usr/include/qafilter.h libqafilter.so.0 libbrelix.so libqadb_sqlite.so pkgconfig/qafilter.pc \
  cmake/qafilter/qafilterConfig.cmake usr/share/man/man1/qadb.1 usr/share/bash-completion/completions/qadb \
  usr/share/doc/qadb/copyright; do
  grep -q "$file" <<<"$contents" || fail "the package lacks $file"
done

dpkg-deb -x "$deb" "$work/root"
database=$source/examples/every-type.qadb
unset QADB_FILTER
expected=$("$build/bin/qadb" export "$database" --format jsonl)
out=$("$work/root/usr/bin/qadb" export "$database" --format jsonl) || fail "qadb from the package cannot export"
[[ "$out" == "$expected" ]] || fail "qadb from the package prints other JSON Lines"
"$work/root/usr/bin/qadb" info "$database" | grep -q "^filter: *$work/root/usr/" ||
  fail "qadb from the package does not load the packaged filter"
extension=$(find "$work/root" -name libqadb_sqlite.so | head -n 1)
out=$(sqlite3 :memory: ".load $extension" "CREATE VIRTUAL TABLE t USING qadb('$database')" "SELECT count(*) FROM t") ||
  fail "the packaged extension does not load"
[[ "$out" == 4 ]] || fail "the packaged extension counts $out records"
MANWIDTH=80 man -l "$work/root/usr/share/man/man1/qadb.1" 2>/dev/null | grep -q "qadb export" ||
  fail "the packaged manual page does not render"

(( failures == 0 )) && echo "the Debian package holds everything and its qadb runs unpacked"
exit $((failures > 0))
