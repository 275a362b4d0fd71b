#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then everything run from there: the installed qadb
# finds its filter with no help (and after the tree is moved), QADB_FILTER and --filter still
# choose another, and the example C host builds against the installed filter once with
# pkg-config and once with find_package, printing what qadb prints.
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH=$(find "$prefix" -type d -name pkgconfig | head -n 1)
libdir=$(pkg-config --variable=libdir qafilter)
for file in bin/qadb include/qafilter.h share/man/man1/qadb.1 share/bash-completion/completions/qadb; do
  [[ -f "$prefix/$file" ]] || fail "$file is not installed"
done
for file in libqafilter.so libqafilter.so.0 libbrelix.so cmake/qafilter/qafilterConfig.cmake; do
  [[ -e "$libdir/$file" ]] || fail "$libdir/$file is not installed"
done
soname=$(readelf -d "$libdir/libqafilter.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ "$soname" == libqafilter.so.0 ]] || fail "libqafilter.so has the SONAME '$soname'"
[[ "$(readlink -f "$libdir/libqafilter.so")" == */libqafilter.so.0.* ]] || fail "libqafilter.so is not versioned"

# The SQLite extension from the installed folder, reading through the filter beside it.
[[ -e "$libdir/libqadb_sqlite.so" ]] || fail "$libdir/libqadb_sqlite.so is not installed"
out=$(sqlite3 :memory: ".load $libdir/libqadb_sqlite" \
  "CREATE VIRTUAL TABLE t USING qadb('$source/examples/every-type.qadb')" "SELECT count(*), sum(Count) FROM t") ||
  fail "the installed extension does not load"
[[ "$out" == "4|1259.5" ]] || fail "the installed extension answers $out"

MANWIDTH=80 man -l "$prefix/share/man/man1/qadb.1" 2>/dev/null | grep -q "qadb export" || fail "the installed page does not render"

database=$source/examples/every-type.qadb
unset QADB_FILTER
expected=$("$build/bin/qadb" export "$database" --encoding raw --values display)

# The installed qadb on its own: the filter from the installed library folder.
out=$("$prefix/bin/qadb" export "$database" --encoding raw --values display) || fail "the installed qadb cannot export"
[[ "$out" == "$expected" ]] || fail "the installed qadb prints other CSV"
info=$("$prefix/bin/qadb" info "$database")
grep -q "^filter: *$prefix/.*libqafilter.so.0 " <<<"$info" || fail "the installed qadb loads another filter: $info"
# QADB_FILTER, then --filter, win over the installed one.
err=$(QADB_FILTER=$work/none.so "$prefix/bin/qadb" info "$database" 2>&1 >/dev/null) && fail "QADB_FILTER ignored"
grep -q "$work/none.so: cannot use the filter" <<<"$err" || fail "QADB_FILTER: $err"
QADB_FILTER=$work/none.so "$prefix/bin/qadb" info "$database" --filter "$libdir/libqafilter.so" >/dev/null ||
  fail "--filter does not win over QADB_FILTER"

# The example host, with pkg-config and with find_package.
cc -std=c11 -D_DEFAULT_SOURCE -Wall -Wextra -Werror -o "$work/csv_pkgconfig" "$source/examples/host/qadb_csv.c" \
  $(pkg-config --cflags --libs qafilter) -Wl,-rpath,"$libdir"
out=$("$work/csv_pkgconfig" "$database") || fail "the pkg-config host failed"
[[ "$out" == "$expected" ]] || fail "the pkg-config host prints other CSV: $out"
cmake -S "$source/examples/host" -B "$work/host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host" >/dev/null
out=$("$work/host/qadb_csv" "$database") || fail "the find_package host failed"
[[ "$out" == "$expected" ]] || fail "the find_package host prints other CSV: $out"

# The installed tree moved elsewhere still works: every path in it is relative.
mv "$prefix" "$work/moved"
out=$("$work/moved/bin/qadb" export "$database" --encoding raw --values display) || fail "the moved qadb cannot export"
[[ "$out" == "$expected" ]] || fail "the moved qadb prints other CSV"

(( failures == 0 )) && echo "installed into a temporary prefix: qadb, the filter and both example hosts work"
exit $((failures > 0))
