#!/usr/bin/env bash
# The manual page and the bash completion that the build made from qadb's command line: the page
# renders with man -l and holds every command and every option that --help lists, and the
# completion, sourced in bash, completes commands, options and their values.
# usage: docs_test.sh BUILD_DIR
set -euo pipefail
build=$1
qadb=$build/bin/qadb
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

page=$(MANWIDTH=200 man -l "$build/share/man/man1/qadb.1" 2>&1) || fail "man -l cannot render qadb.1: $page"
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  grep -q "^$section\$" <<<"$page" || fail "the manual has no $section section"
done
for status in 0 1 2 3; do
  grep -Eq "^ +$status +[a-z]" <<<"$page" || fail "the manual does not explain exit status $status"
done
grep -q "QADB_FILTER" <<<"$page" || fail "the manual does not name QADB_FILTER"
# A table laid out by hand in --help keeps its lines: none runs into the line before it.
grep -Eq '^ +--time-format codes' <<<"$page" || fail "the manual runs make's --time-format codes into the line before"
for command in export schema info make sql help; do
  # The command's part of the page: from its heading to the next command's.
  part=$(awk -v heading="   qadb $command " 'index($0, heading) == 1 {on = 1; print; next}
                                                /^   qadb / {on = 0} /^[A-Z]/ {on = 0} on' <<<"$page")
  [[ -n "$part" ]] || fail "the manual has no section for qadb $command"
  for option in $("$qadb" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -Eo '^ +(-[a-z],)?--[a-z-]+' | sed 's/.*--/--/'); do
    grep -q -- "$option" <<<"$part" || fail "the manual's qadb $command does not list $option"
  done
  # The last option's help text is the manual's, word for word, and so is the command's own note.
  options=$("$qadb" "$command" --help | sed -n '/^Options:/,/^$/p')
  text=$(grep -E '^ +-' <<<"$options" | tail -n 1 | sed -E 's/^ +[^ ]+( [A-Z][^ ]*)? +//')
  squeezed=$(tr -s ' \n' '  ' <<<"$part")
  [[ -z "$text" || "$squeezed" == *"$text"* ]] || fail "the manual's qadb $command lacks '$text'"
  note=$("$qadb" "$command" --help | sed -n '/^Options:/,$p' | sed -n '/^$/,$p' | grep -v '^$' | head -n 1 | tr -s ' ')
  [[ "$note" == "Exit status:" ]] && note=  # the footer every command shares, in its own sections
  [[ -z "$note" || "$squeezed" == *"$note"* ]] || fail "the manual's qadb $command lacks '$note'"
done

# Completion: what bash offers after the words typed so far.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qadb; echo "${COMPREPLY[*]}"' \
    _ "$build/share/bash-completion/completions/qadb" "$@"
}
touch "$work/every-type.qadb" "$work/other.qadb"
while IFS='|' read -r words expected; do
  read -r -a typed <<<"$words"
  [[ "$words" == *" " ]] && typed+=("")
  got=$(complete_words "${typed[@]}")
  [[ "$got" == "$expected" ]] || fail "completing '$words' gives '$got', not '$expected'"
done <<EOF2
qadb ex|export
qadb |export schema info make sql help -h --help --version
qadb help s|schema sql
qadb sql --f|--format --force --filter
qadb export --fo|--format --force
qadb export db.qadb --format |csv tsv jsonl sqlite xlsx sql json
qadb export --format x|xlsx
qadb schema --encoding cp|cp437 cp850 cp1252
qadb info --encoding u|utf8
qadb make --layout |older newer
qadb make --currency-position a|after
qadb export --limit |
qadb info --j|
qadb schema --j|--json
qadb export $work/every|$work/every-type.qadb
qadb export -o $work/o|$work/other.qadb
EOF2

(( failures == 0 )) && echo "the manual renders with every command and option, and the completion completes"
exit $((failures > 0))
