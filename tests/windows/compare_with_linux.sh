#!/usr/bin/env bash
# qadb.exe under Wine against the Linux qadb, the same commands and options on the same files:
# every fuzz corpus database, the example (also as Zoë.qadb) and a 100,000-record table, to CSV,
# TSV, JSON Lines and SQL, schema, info and make, and the error cases (no such file, not a
# database, damaged, existing output, a folder that is not there or not writable). Outputs must be
# the same bytes, complaints the same words (Windows line ends aside) and exit statuses equal.
# The Windows runs go in a few batches, each one Wine start (run_batch.exe).
#
# usage: compare_with_linux.sh LINUX_QADB MAKE_REFERENCE_TABLE SOURCE_DIR WINDOWS_BIN WORK_DIR EMULATOR...
set -euo pipefail
linux_qadb=$(realpath "$1")
make_reference_table=$(realpath "$2")
source_dir=$(realpath "$3")
windows_bin=$(realpath "$4")
work=$5
shift 5
emulator=("$@")

[[ -x $linux_qadb ]] || { echo "no Linux qadb at $linux_qadb" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"/in "$work"/linux "$work"/windows
cd "$work"

# The inputs, under relative names so that both tools are given (and name in their complaints)
# the same paths.
for file in "$source_dir"/fuzz/corpus/*/*; do
  cp "$file" "in/$(basename "$(dirname "$file")")-$(basename "$file").qadb"
done
example=in/every-type.qadb
cp "$source_dir/examples/every-type.qadb" "$example"
cp "$example" "in/Zoë.qadb"
cp "$source_dir/examples/every-type.csv" "$source_dir/examples/every-type.fields" in/
cp in/every-type.csv in/Zoë.csv
cp in/every-type.fields in/Zoë.fields
echo "not a database" >in/not-a-database.qadb
size=$(stat -c %s "$example")
head -c 300 "$example" >in/damaged-header.qadb
head -c $((size * 2 / 3)) "$example" >in/damaged-records.qadb
# Cut right after its describing blocks, at the first record block: still a database's beginning.
head -c 4088 "$example" >in/damaged-before-records.qadb
"$make_reference_table" --records 100000 in/reference.csv in/reference.fields >/dev/null
"$linux_qadb" make in/reference.csv --fields in/reference.fields -o in/reference.qadb
rm in/reference.csv
for side in linux windows; do
  mkdir -p "$side/out/several"
  echo "already here" >"$side/out/exists.csv"
done

# The cases: one command a line, the arguments separated by tabs; @OUT@ stands for the side's
# own output folder. A first argument "<FILE" is not an argument: the command reads FILE as its
# standard input.
cases=()
add() {
  local IFS=$'\t'
  cases+=("$*")
}
# The corpus in one command per format and corpus folder (a Windows command line holds at most
# 32,767 characters): one output per database in a folder, a complaint for each that does not open.
targets=()
for folder in "$source_dir"/fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
corpus=()
for target in "${targets[@]}"; do corpus+=(in/"$target"-*.qadb); done
# At most 200 databases a command, so that a command line stays well within that limit.
for target in "${targets[@]}"; do
  files=(in/"$target"-*.qadb)
  for ((start = 0; start < ${#files[@]}; start += 200)); do
    chunk=("${files[@]:start:200}")
    for format in csv tsv jsonl sql display salvage; do
      mkdir -p {linux,windows}/out/corpus-$format
      case $format in
        display) add export "${chunk[@]}" --values display -o @OUT@/corpus-$format ;;
        # What can be read of the damaged ones, with the damage named.
        salvage) add export "${chunk[@]}" --salvage --format jsonl -o @OUT@/corpus-$format ;;
        *) add export "${chunk[@]}" --format "$format" -o @OUT@/corpus-$format ;;
      esac
    done
  done
done
for database in "${corpus[@]:0:5}"; do add schema "$database" --json; done
for encoding in cp437 cp850 cp1252 latin1 raw; do add export "$example" --encoding "$encoding" --values display; done
add export "$example" --format tsv --no-header --limit 2
add export "$example" -o - --format jsonl
add "<$example" export - --format csv
add "<in/reference.qadb" export - -o @OUT@/from-stdin.tsv
add export "$example" --format sql --dialect postgresql --table people
add export "$example" --format sql --dialect mysql
add export "$example" --values display --format jsonl -o @OUT@/example.jsonl
add export in/reference.qadb -o @OUT@/reference.csv
add export in/reference.qadb -o @OUT@/reference.sql
add export in/reference.qadb --format jsonl --values display --limit 1000
add export "$example" in/reference.qadb in/Zoë.qadb -o @OUT@/several -j 2
add export in/Zoë.qadb -o @OUT@/Zoë.csv
add schema in/Zoë.qadb
add schema "$example" --json --encoding latin1
add info in/Zoë.qadb
add make in/every-type.csv --fields in/every-type.fields -o @OUT@/made.qadb
add make in/every-type.csv --fields in/every-type.fields -o @OUT@/made-older.qadb --layout older
add make in/Zoë.csv --fields in/Zoë.fields -o @OUT@/Zoë-made.qadb
# What goes wrong.
add export in/no-such-file.qadb
add export in/not-a-database.qadb
add export in/damaged-header.qadb
add export in/damaged-records.qadb
add export in/damaged-records.qadb --salvage
add info in/damaged-records.qadb
add export in/damaged-before-records.qadb
add info in/damaged-before-records.qadb
add schema in/damaged-before-records.qadb
add export in
add export "$example" -o @OUT@/exists.csv
add export "$example" -o @OUT@/no-such-folder/out.csv
add export "$example" -o /sys/qadb-cannot-write-here.csv
add export "$example" --format nonsense
add export "$example" --encoding ebcdic
add export "$example" "$example" -o @OUT@/exists.csv
add schema in/no-such-file.qadb
add info in/not-a-database.qadb
add make in/no-such-file.csv --types text -o @OUT@/never.qadb

# The Linux runs.
: >linux/status
for i in "${!cases[@]}"; do
  IFS=$'\t' read -r -a args <<<"${cases[$i]//@OUT@/linux/out}"
  input=/dev/null
  if [[ ${args[0]} == "<"* ]]; then
    input=${args[0]#<}
    args=("${args[@]:1}")
  fi
  status=0
  "$linux_qadb" "${args[@]}" <"$input" >"linux/$i.out" 2>"linux/$i.err" || status=$?
  echo "$status" >>linux/status
done

# The Windows runs, in a few batches at once. Z: is the root of the Linux file system in Wine.
qadb_exe="Z:${windows_bin//\//\\}\\qadb.exe"
batches=3
for ((b = 0; b < batches; b++)); do : >"windows/list.$b"; done
for i in "${!cases[@]}"; do
  command=${cases[$i]//@OUT@/windows/out}
  input=-
  if [[ $command == "<"* ]]; then
    input=${command%%$'\t'*}
    input=${input#<}
    command=${command#*$'\t'}
  fi
  printf '%s\twindows/%s.out\twindows/%s.err\t%s\t%s\n' "$input" "$i" "$i" "$qadb_exe" "$command" \
    >>"windows/list.$((i % batches))"
done
pids=()
for ((b = 0; b < batches; b++)); do
  "${emulator[@]}" "$windows_bin/run_batch.exe" "windows/list.$b" "windows/status.$b" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The comparison.
mapfile -t linux_status <linux/status
declare -a windows_status
for ((b = 0; b < batches; b++)); do
  mapfile -t part <"windows/status.$b"
  for k in "${!part[@]}"; do windows_status[$((k * batches + b))]=${part[$k]}; done
done
failures=0
fail() {
  local command=${cases[$1]//$'\t'/ }
  ((${#command} < 200)) || command="${command:0:200}..."
  echo "FAIL: qadb $command: $2" >&2
  failures=$((failures + 1))
}
for i in "${!cases[@]}"; do
  [[ ${windows_status[$i]:-none} == "${linux_status[$i]}" ]] ||
    fail "$i" "exit status ${windows_status[$i]:-none} on Windows, ${linux_status[$i]} on Linux"
  if [[ ${cases[$i]} == info* ]]; then
    # The filter's path and the build's date are the system's own.
    grep -v '^filter:' "linux/$i.out" >"linux/$i.compared" || true
    tr -d '\r' <"windows/$i.out" | grep -v '^filter:' >"windows/$i.compared" || true
    cmp -s "linux/$i.compared" "windows/$i.compared" || fail "$i" "other info"
  else
    cmp -s "linux/$i.out" "windows/$i.out" || fail "$i" "other output ($(cmp "linux/$i.out" "windows/$i.out" 2>&1 | head -1))"
  fi
  sed 's|linux/out|@OUT@|g' "linux/$i.err" >"linux/$i.err.compared"
  # qadb.exe names only the one-file formats it writes: .sql, not .sqlite or .xlsx.
  tr -d '\r' <"windows/$i.err" | sed -e 's|windows/out|@OUT@|g' \
    -e 's|(or an \.sql file, a table each)|(or an .sqlite, .sql or .xlsx file, a table each)|' >"windows/$i.err.compared"
  cmp -s "linux/$i.err.compared" "windows/$i.err.compared" ||
    fail "$i" "other complaint: Windows '$(head -c 300 "windows/$i.err.compared")', Linux '$(head -c 300 "linux/$i.err.compared")'"
done
# Files the commands wrote, and nothing half-written left beside them.
while IFS= read -r file; do
  cmp -s "linux/out/$file" "windows/out/$file" || { echo "FAIL: output $file differs" >&2; failures=$((failures + 1)); }
done < <(cd linux/out && find . -type f | sort)
if ! diff <(cd linux/out && find . | sort) <(cd windows/out && find . | sort) >&2; then
  echo "FAIL: the two sides left other files" >&2
  failures=$((failures + 1))
fi

# Windows only: the formats it has no library for are refused with what to use instead, and
# nothing is left behind; paths with backslashes name the same files.
mkdir windows/backslashes
printf -- '-\t%s\t%s\t%s\t%s\n' windows/sqlite.out windows/sqlite.err "$qadb_exe" "export	$example	-o	windows/out/x.sqlite" \
  windows/xlsx.out windows/xlsx.err "$qadb_exe" "export	$example	--format	xlsx	-o	windows/out/x.xlsx" \
  windows/bs.out windows/bs.err "$qadb_exe" "export	in\\every-type.qadb	in\\Zoë.qadb	-o	windows\\backslashes\\" \
  windows/nul.out windows/nul.err "$qadb_exe" "export	$example	-o	NUL	--force" \
  windows/cut.out windows/cut.err "$qadb_exe" "info	in/damaged-before-records.qadb" \
  windows/help.out windows/help.err "$qadb_exe" "help" \
  windows/export-help.out windows/export-help.err "$qadb_exe" "export	--help" \
  >windows/list.refused
"${emulator[@]}" "$windows_bin/run_batch.exe" windows/list.refused windows/status.refused
expect_refusal() {
  local format=$1 status=$2 words=$3
  [[ $status == 2 ]] || fail_windows "$format: exit status $status, not 2"
  grep -q -- "$words" "windows/$format.err" || fail_windows "$format: the complaint does not say '$words': $(cat "windows/$format.err")"
}
fail_windows() {
  echo "FAIL: qadb.exe $1" >&2
  failures=$((failures + 1))
}
mapfile -t refused <windows/status.refused
expect_refusal sqlite "${refused[0]}" "use --format sql"
expect_refusal xlsx "${refused[1]}" "use --format csv"
[[ ! -e windows/out/x.sqlite && ! -e windows/out/x.xlsx ]] || fail_windows "a refused format left a file"
[[ ${refused[2]} == 0 ]] || fail_windows "backslashes: exit status ${refused[2]}: $(cat windows/bs.err)"
# NUL is written to as it is, as /dev/null is on Linux: nothing replaces it, nothing is left.
[[ ${refused[3]} == 0 && ! -s windows/nul.err ]] || fail_windows "-o NUL --force: status ${refused[3]}: $(cat windows/nul.err)"
left=$(ls -A | grep -i nul || true)
[[ -z $left ]] || fail_windows "-o NUL --force left $left"
# A database cut before its first record is named as damaged, with where it was cut.
[[ ${refused[4]} == 3 ]] && grep -q "damaged: the file ends at byte 4088, before the first record (cut short" windows/cut.err ||
  fail_windows "info of a database cut before its first record: status ${refused[4]}: $(cat windows/cut.err)"
# The help lists only the formats this build writes.
! grep -q -e xlsx -e SQLite windows/help.out windows/export-help.out &&
  grep -q "converts them to CSV, TSV, JSON Lines, SQL or JSON" windows/help.out &&
  grep -q -- "--format TEXT  *csv, tsv, jsonl, sql or json (default" windows/export-help.out ||
  fail_windows "help names formats it cannot write: $(grep -h -e xlsx -e SQLite -e sqlite windows/help.out windows/export-help.out)"
for name in every-type Zoë; do
  cmp -s "windows/backslashes/$name.csv" "linux/out/several/$name.csv" || fail_windows "backslashes: $name.csv is not the Linux one"
done

# Windows only: Ctrl-C (SIGINT, which Wine hands to the console control handler) in the middle
# of a make removes its half-written output. The CSV comes through a FIFO held open, so the make
# stands waiting for more rows when the signal comes.
mkfifo windows/rows.csv
exec 7<>windows/rows.csv
mkdir windows/interrupted
# The signal must reach Wine itself: `cmake -E env` (how ctest's emulator sets Wine's variables)
# waits for its child rather than becoming it, so env takes its place here.
direct=("${emulator[@]}")
if [[ ${direct[0]} == */cmake || ${direct[0]} == cmake ]] && [[ ${direct[1]} == -E && ${direct[2]} == env ]]; then
  direct=(env "${direct[@]:3}")
fi
"${direct[@]}" "$windows_bin/qadb.exe" make windows/rows.csv --types text,text -o windows/interrupted/made.qadb \
  >/dev/null 2>&1 &
interrupted=$!
{ echo "name,city"; for ((row = 0; row < 20000; row++)); do echo "row $row,somewhere"; done; } >&7 &
writer=$!
for ((wait = 0; wait < 300; wait++)); do
  compgen -G "windows/interrupted/.made.qadb.partial-*" >/dev/null && break
  sleep 0.1
done
compgen -G "windows/interrupted/.made.qadb.partial-*" >/dev/null || fail_windows "make: no partial output to interrupt"
kill -INT "$interrupted"
status=0
wait "$interrupted" || status=$?
kill "$writer" 2>/dev/null || true
exec 7>&-
# 58: the low byte of STATUS_CONTROL_C_EXIT (0xC000013A), as Wine passes the exit status on.
[[ $status == 58 ]] || fail_windows "make: exit status $status after Ctrl-C, not 58"
[[ -z $(ls -A windows/interrupted) ]] || fail_windows "make: Ctrl-C left $(ls -A windows/interrupted)"

# Windows only: after Ctrl-C the console has its own code page again (qadb.exe sets it to UTF-8
# while it runs). A console needs a terminal: script gives Wine one. The make waits on a FIFO
# held open, as above, until ctrl_c_code_page.exe sends Ctrl-C to the console.
mkdir windows/code-page
mkfifo windows/code-page/rows.csv
exec 8<>windows/code-page/rows.csv
{ echo "name,city"; for ((row = 0; row < 20000; row++)); do echo "row $row,somewhere"; done; } >&8 &
writer=$!
printf -v on_console '%q ' "${direct[@]}" "$windows_bin/ctrl_c_code_page.exe" windows/code-page/result \
  'windows\code-page\.made.qadb.partial-*' \
  "$qadb_exe make windows/code-page/rows.csv --types text,text -o windows/code-page/made.qadb"
script -qec "$on_console" /dev/null </dev/null >/dev/null 2>&1 || true
kill "$writer" 2>/dev/null || true
exec 8>&-
seen=$(tr -d "\r" <windows/code-page/result 2>/dev/null || echo "no result")
[[ $seen == "exit C000013A code page 850" ]] || fail_windows "Ctrl-C on a console: $seen (not: exit C000013A code page 850)"
rm -f windows/code-page/rows.csv windows/code-page/result

echo "${#cases[@]} commands, ${#corpus[@]} corpus files ($(ls linux/out/corpus-csv | wc -l) whole, $(ls linux/out/corpus-salvage | wc -l) with --salvage), $failures differences"
((failures == 0))
