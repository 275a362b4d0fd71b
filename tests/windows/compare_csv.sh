#!/usr/bin/env bash
# Converts one database to CSV twice, with the Linux `qadb export --encoding raw --format csv` and
# with the Windows test host under Wine, and fails unless the two outputs are the same bytes.
# usage: compare_csv.sh LINUX_QADB DATABASE WORK_DIR HOST_COMMAND...
set -euo pipefail
reference=$1
database=$2
work=$3
shift 3

[[ -x "$reference" ]] || { echo "no Linux qadb at $reference" >&2; exit 1; }
[[ -f "$database" ]] || { echo "no database at $database" >&2; exit 1; }
mkdir -p "$work"
name=$(basename "$database" .qadb)
linux_csv=$work/$name.linux.csv
windows_csv=$work/$name.windows.csv
rm -f "$linux_csv" "$windows_csv"

"$reference" export "$database" --encoding raw --values display --format csv >"$linux_csv"
"$@" "$database" "$windows_csv"

if ! cmp "$linux_csv" "$windows_csv"; then
  diff <(od -c "$linux_csv") <(od -c "$windows_csv") | head -n 20 >&2 || true
  exit 1
fi
echo "$name: $(wc -l <"$linux_csv") lines, $(wc -c <"$linux_csv") bytes, identical"
