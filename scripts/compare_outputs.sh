#!/usr/bin/env bash
# Compares what two builds of qadb write, byte for byte: every format (the SQL dialects apart),
# both value modes, -j 1 and -j 4, on the fuzz corpus's databases, the example and any database
# given; the output, stderr and the exit status of each export. SQLite files are compared as
# their dump, xlsx workbooks member by member with the creation time masked.
# For checking that a change meant to be invisible (a faster path) is.
#
# usage: scripts/compare_outputs.sh OLD_QADB NEW_QADB [DATABASE...]
#   e.g. scripts/compare_outputs.sh /tmp/main/build/release/bin/qadb build/release/bin/qadb \
#          build/bench-work/reference-1000000.qadb
# Prints each difference and "N exports compared, M differ"; exits 1 when any differ.
set -euo pipefail
cd "$(dirname "$0")/.."

(($# >= 2)) || { echo "usage: $0 OLD_QADB NEW_QADB [DATABASE...]" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
databases=(examples/every-type.qadb fuzz/corpus/session/* "$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name|options
exports=("csv|--format csv" "tsv|--format tsv" "jsonl|--format jsonl" "sqlite|--format sqlite"
         "xlsx|--format xlsx" "sql-sqlite|--format sql --dialect sqlite"
         "sql-postgresql|--format sql --dialect postgresql" "sql-mysql|--format sql --dialect mysql")

# One export with one build into DIR: the output, stderr, the status. Both builds write to the same
# path, so that messages naming the output compare equal.
run() {
  local qadb=$1 dir=$2 database=$3 extension=$4 status=0
  local out=$work/out.$extension
  shift 4
  mkdir -p "$dir"
  rm -f "$out"
  "$qadb" export "$database" "$@" -o "$out" -q --force 2>"$dir/stderr" || status=$?
  echo "$status" >"$dir/status"
  [[ -f $out ]] || return 0
  case $extension in
    sqlite) sqlite3 "$out" .dump >"$dir/dump" ;;
    xlsx)
      mkdir -p "$dir/members"
      (cd "$dir/members" && unzip -q "$out")
      sed -i -E 's#<dcterms:(created|modified)[^>]*>[^<]*#<dcterms:\1>#g' "$dir/members/docProps/core.xml"
      ;;
    *) mv "$out" "$dir/out.$extension" ;;
  esac
  rm -f "$out"
  return 0
}

compared=0
differ=0
for database in "${databases[@]}"; do
  for entry in "${exports[@]}"; do
    IFS='|' read -r name options <<<"$entry"
    extension=${name%%-*}
    [[ $name == sql-* ]] && extension=sql
    for values in stored display; do
      for jobs in 1 4; do
        case_dir=$work/case
        rm -rf "$case_dir"
        # shellcheck disable=SC2086
        run "$old" "$case_dir/old" "$database" "$extension" $options --values "$values" -j "$jobs"
        # shellcheck disable=SC2086
        run "$new" "$case_dir/new" "$database" "$extension" $options --values "$values" -j "$jobs"
        compared=$((compared + 1))
        if ! diff -r "$case_dir/old" "$case_dir/new" >/dev/null; then
          differ=$((differ + 1))
          echo "differs: $database $name --values $values -j $jobs"
          diff -r "$case_dir/old" "$case_dir/new" | head -5 || true
        fi
      done
    done
  done
done
echo "$compared exports compared, $differ differ"
((differ == 0))
