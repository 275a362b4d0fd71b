#!/usr/bin/env bash
# Reads qafilter.dll's export and import tables: it must export exactly the filter's 21 names,
# undecorated, and import from nothing but the system's KERNEL32.dll and msvcrt.dll and, from the
# host's brelix.dll, UTGetGlobalOption (no compiler runtime DLL a host would have to ship).
# usage: check_exports.sh OBJDUMP QAFILTER_DLL
set -euo pipefail
objdump=$1
dll=$2

expected_exports="SODummy VwAllocProc VwDoSpecial VwFreeProc VwGetData VwGetInfo VwGetRtns
VwGetSectionData VwLocalDown VwLocalUp VwSetData VwSetSectionData VwSetSoRtn VwSetUser VwStreamClose
VwStreamOpen VwStreamRead VwStreamReadRecord VwStreamSection VwStreamSeek VwStreamTell"
allowed_imports="brelix.dll KERNEL32.dll msvcrt.dll"

table=$("$objdump" -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | sed -nE 's/^\s*\[ *[0-9]+\] (.+)$/\1/p' | sort)
imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$table" | sort)

status=0
if [[ "$exports" != "$(tr -s ' \n' '\n' <<<"$expected_exports" | sort)" ]]; then
  echo "export table differs from the expected 21 names:" >&2
  diff <(tr -s ' \n' '\n' <<<"$expected_exports" | sort) <(echo "$exports") >&2 || true
  status=1
fi
for name in $imports; do
  if ! grep -qxF "$name" <(tr ' ' '\n' <<<"$allowed_imports"); then
    echo "imports from $name, which a Windows host does not have" >&2
    status=1
  fi
done
from_brelix=$(sed -n '/DLL Name: brelix.dll/,/^$/p' <<<"$table" | sed -nE 's/^\s*[0-9a-f]+\s+[0-9]+\s+(\S+).*$/\1/p')
if [[ "$from_brelix" != "UTGetGlobalOption" ]]; then
  echo "imports [$(echo $from_brelix)] from brelix.dll, not just UTGetGlobalOption" >&2
  status=1
fi
(( status == 0 )) && echo "$(wc -l <<<"$exports") exports, imports: $(echo $imports)"
exit "$status"
