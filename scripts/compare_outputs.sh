#!/usr/bin/env bash
# Compares what two builds of qadb write, byte for byte: every output, message and exit status.
# Run it before and after a change that must not change behaviour:
#
#   scripts/compare_outputs.sh OLD_BIN NEW_BIN [WORK]
#
# OLD_BIN and NEW_BIN are build folders' bin/ (qadb with its filter beside it; OLD_BIN also needs
# make_reference_table). The databases: the fuzz corpora, the stored-values databases
# (tests/values/check_values.py, run with the old qadb), the example and `qadb make` variants of
# it, and a reference table large enough to be read by several threads. Each is exported in every
# format and dialect, both value modes, -j 1 and -j 4, to a file and (text) to stdout, and shown by
# info and schema; then the usage and failure cases. xlsx workbooks are compared member by member
# without docProps/core.xml, which holds the time they were made.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 OLD_BIN NEW_BIN [WORK]" >&2
  exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${3:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${COMPARE_JOBS:-4}

# The databases, made once with the old build.
db=$work/db
if [[ ! -e $db/.made ]]; then
  rm -rf "$db"
  mkdir -p "$db/corpus" "$db/values"
  for target in session host options; do
    for seed in "$source_dir"/fuzz/corpus/$target/*; do cp "$seed" "$db/corpus/$target-$(basename "$seed")"; done
  done
  /usr/bin/python3 "$source_dir/tests/values/check_values.py" "$old/qadb" "$work/values-work" >/dev/null || true
  cp "$work"/values-work/*.qadb "$db/values/"
  cp "$source_dir/examples/every-type.qadb" "$db/"
  example=$source_dir/examples/every-type
  "$old/qadb" make "$example.csv" --fields "$example.fields" --layout older -o "$db/older.qadb"
  "$old/qadb" make "$example.csv" --fields "$example.fields" --date-format 1 -o "$db/date-1.qadb"
  "$old/qadb" make "$example.csv" --fields "$example.fields" --date-format 11 -o "$db/date-11.qadb"
  "$old/make_reference_table" --records 40000 "$work/reference.csv" "$work/reference.fields"
  "$old/qadb" make "$work/reference.csv" --fields "$work/reference.fields" -o "$db/reference.qadb" >/dev/null
  # Damaged copies of the example and the reference table: cut short inside a record.
  head -c 4000 "$db/every-type.qadb" >"$db/cut-every-type.qadb"
  size=$(stat -c %s "$db/every-type.qadb")
  head -c $((size - 40)) "$db/every-type.qadb" >"$db/cut-last-record.qadb"
  size=$(stat -c %s "$db/reference.qadb")
  head -c $((size - 5000)) "$db/reference.qadb" >"$db/cut-reference.qadb"
  printf 'Qty,When\n12,1994/03/07\nabc,1994/13/07\n7,\n' >"$work/odd.csv"
  "$old/qadb" make "$work/odd.csv" --types number:0,date --as-given -o "$db/odd.qadb"
  cp "$example.csv" "$db/not-a-database.csv"
  touch "$db/.made"
fi

# One line per case: its name, then qadb's arguments. Paths are relative to the run's folder, so
# that the messages of both builds name the same files.
cases=$work/cases
: >"$cases"
add() { printf '%s\t%s\n' "$1" "$2" >>"$cases"; }
extension() {
  case $1 in sql-*) echo sql ;; *) echo "$1" ;; esac
}
format_args() {
  case $1 in sql-*) echo "--format sql --dialect ${1#sql-}" ;; *) echo "--format $1" ;; esac
}
n=0
for database in "$db"/*.qadb "$db"/values/*.qadb "$db"/corpus/*; do
  rel=${database#"$work"/}
  name=$(printf '%04d' $n)
  n=$((n + 1))
  # Several threads read one database only from 4 MiB on; below that -j 4 is -j 1.
  threads="1"
  if [[ $(stat -c %s "$database") -ge $((4 << 20)) ]]; then threads="1 4"; fi
  add "$name-info" "info ../$rel"
  add "$name-schema" "schema ../$rel"
  add "$name-schema-json" "schema --json ../$rel"
  add "$name-schema-sql" "schema --sql postgresql ../$rel"
  for format in csv tsv jsonl sqlite xlsx sql-sqlite sql-postgresql sql-mysql; do
    for values in stored display; do
      for j in $threads; do
        add "$name-$format-$values-j$j" \
          "export ../$rel -q -j $j --values $values $(format_args $format) -o out/$name-$format-$values-j$j.$(extension $format)"
      done
    done
  done
  for format in csv tsv jsonl; do
    for j in $threads; do
      add "$name-stdout-$format-j$j" "export ../$rel -q -j $j --format $format"
      add "$name-salvage-$format-j$j" "export ../$rel -q -j $j --salvage --format $format -o out/$name-salvage-$format-j$j.$format"
    done
  done
  add "$name-raw" "export ../$rel -q --encoding raw"
  add "$name-latin1-display" "export ../$rel -q --encoding latin1 --values display --format tsv"
  add "$name-limit" "export ../$rel -q --limit 2 --no-header"
  add "$name-salvage-xlsx" "export ../$rel -q --salvage -o out/$name-salvage.xlsx"
done
# Usage errors and failures, with their messages and exit status.
add usage-unknown-format "export ../db/every-type.qadb --format xml"
add usage-several-to-stdout "export ../db/every-type.qadb ../db/older.qadb"
add usage-several-to-file "export ../db/every-type.qadb ../db/older.qadb -o out/several.csv"
add usage-stdin-twice "export - - -o out"
add usage-sqlite-to-stdout "export ../db/every-type.qadb --format sqlite"
add usage-xlsx-to-stdout "export ../db/every-type.qadb --format xlsx"
add usage-dialect "export ../db/every-type.qadb --dialect mysql"
add usage-no-header "export ../db/every-type.qadb --no-header --format jsonl"
add usage-no-header-sql "export ../db/every-type.qadb --no-header --format sql"
add usage-raw-jsonl "export ../db/every-type.qadb --encoding raw --format jsonl"
add usage-utf8-xlsx "export ../db/every-type.qadb --encoding utf8 -o out/u.xlsx"
add usage-encoding "export ../db/every-type.qadb --encoding ebcdic"
add usage-buffer "export ../db/every-type.qadb --buffer-kib 2000"
add usage-values "export ../db/every-type.qadb --values typed"
add fail-missing "export ../db/missing.qadb"
add fail-missing-info "info ../db/missing.qadb"
add fail-missing-schema "schema ../db/missing.qadb"
add fail-directory "export ../db"
add fail-not-a-database "export ../db/not-a-database.csv"
add fail-not-a-database-info "info ../db/not-a-database.csv"
add fail-exists "export ../db/every-type.qadb -o exists.csv"
add fail-exists-sqlite "export ../db/every-type.qadb -o exists.sqlite"
add fail-exists-xlsx "export ../db/every-type.qadb -o exists.xlsx"
add fail-exists-j4 "export ../db/reference.qadb -j 4 -o exists.csv"
add force-exists "export ../db/every-type.qadb --force -o exists-forced.csv"
add fail-no-folder "export ../db/every-type.qadb -o no/such/folder/x.csv"
add fail-no-folder-sqlite "export ../db/every-type.qadb -o no/such/folder/x.sqlite"
add fail-no-folder-xlsx "export ../db/every-type.qadb -o no/such/folder/x.xlsx"
add fail-full "export ../db/every-type.qadb --force -o /dev/full"
add fail-full-j4 "export ../db/reference.qadb -j 4 --force -o /dev/full"
add fail-damaged "export ../db/cut-every-type.qadb -o out/cut.csv"
add fail-damaged-j4 "export ../db/cut-reference.qadb -j 4 -o out/cut-reference.csv"
add fail-damaged-j4-stdout "export ../db/cut-reference.qadb -j 4"
add fail-damaged-sqlite "export ../db/cut-every-type.qadb -o out/cut.sqlite"
add several-to-folder "export ../db/every-type.qadb ../db/older.qadb ../db/values/every-type-older.qadb ../db/cut-every-type.qadb ../db/missing.qadb ../db/not-a-database.csv -q -o out"
add several-to-folder-salvage "export ../db/every-type.qadb ../db/cut-every-type.qadb -q --salvage --format jsonl -o out/salvage"
add several-info "info ../db/every-type.qadb ../db/cut-every-type.qadb ../db/missing.qadb"
add several-schema "schema ../db/every-type.qadb ../db/missing.qadb ../db/not-a-database.csv"
add warnings "export ../db/odd.qadb"
add warnings-sql "export ../db/odd.qadb --format sql --dialect postgresql"
add filter-missing "export ../db/every-type.qadb --filter ./no-filter.so"

# Runs every case with one build in $work/run-NAME; the results: out/, and per case its stdout,
# stderr and status.
run_all() {
  local bin=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir/out/salvage" "$dir/results"
  echo "exists" >"$dir/exists.csv"
  echo "exists" >"$dir/exists.sqlite"
  echo "exists" >"$dir/exists.xlsx"
  export QADB_COMPARE_BIN=$bin QADB_COMPARE_DIR=$dir
  # shellcheck disable=SC2016
  tr '\t' '\n' <"$cases" | paste -d '\t' - - | xargs -d '\n' -P "$jobs" -n 1 bash -c '
    name=${0%%$'"'"'\t'"'"'*}; args=${0#*$'"'"'\t'"'"'}
    cd "$QADB_COMPARE_DIR"
    # shellcheck disable=SC2086
    "$QADB_COMPARE_BIN/qadb" $args >"results/$name.out" 2>"results/$name.err" </dev/null
    echo $? >"results/$name.status"
    sed -i "s|$QADB_COMPARE_BIN|BIN|g" "results/$name.out" "results/$name.err"'
  # Workbooks as their members, without the time they were made.
  find "$dir/out" -name '*.xlsx' -print0 | xargs -0 -r /usr/bin/python3 -c '
import sys, zipfile
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z:
        parts = [(i.filename, z.read(i)) for i in z.infolist() if i.filename != "docProps/core.xml"]
    with open(path, "wb") as f:
        for name, data in parts:
            f.write(b"== " + name.encode() + b"\n" + data + b"\n")'
}

echo "compare: $(wc -l <"$cases") cases in $work" >&2
run_all "$old" "$work/run-old"
run_all "$new" "$work/run-new"
if diff -r "$work/run-old" "$work/run-new" >"$work/differences"; then
  echo "compare: every output, message and exit status is the same" >&2
else
  echo "compare: differences (in $work/differences):" >&2
  head -50 "$work/differences" >&2
  exit 1
fi
