# What each script test in this folder starts with: a temporary folder, $work, removed at the end,
# and fail, which reports one failure and lets the script go on to its next check.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
