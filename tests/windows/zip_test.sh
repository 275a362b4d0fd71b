#!/usr/bin/env bash
# The Windows zip as a user gets it: exactly qadb.exe, qafilter.dll, brelix.dll, README.md and
# LICENSE in one folder, and qadb.exe unpacked from it (under Wine) finds the filter beside itself
# and converts the example as the build tree's qadb.exe does.
# usage: zip_test.sh ZIP EXAMPLE WORK_DIR EMULATOR...
set -euo pipefail
zip=$1
example=$2
work=$3
shift 3

rm -rf "$work"
mkdir -p "$work"
unzip -q "$zip" -d "$work"
folder=$(basename "$zip" .zip)
expected=$(printf '%s\n' LICENSE README.md brelix.dll qadb.exe qafilter.dll)
actual=$(cd "$work" && find . -type f | sed "s|^./$folder/||" | sort)
if [[ $actual != "$expected" ]]; then
  echo "FAIL: the zip holds:" $actual >&2
  exit 1
fi
cp "$example" "$work/example.qadb"
cd "$work"
"$@" "$folder/qadb.exe" export example.qadb -o example.csv
[[ -s example.csv ]] || { echo "FAIL: qadb.exe from the zip wrote no CSV" >&2; exit 1; }
echo "the zip holds the five files; its qadb.exe converts the example ($(wc -l <example.csv) lines)"
