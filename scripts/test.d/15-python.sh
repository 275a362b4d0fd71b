# The Python package: its pytest tests and the Dask example against the module the ci build
# made (build/ci/python), then the same tests against a `pip install --no-build-isolation` of
# python/ into a fresh virtual environment, offline.
set -euo pipefail
source scripts/lib.sh
# Debian's interpreter, which has the python3-* packages (a python3 earlier on PATH may not).
python=/usr/bin/python3
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(build_jobs)" --target qadb qadb_python_files

# usage: run_pytest PYTHON [pytest args...]; adds the counts of pytest's summary line to the totals.
run_pytest() {
  local interpreter=$1 log status=0
  shift
  log=$(mktemp)
  "$interpreter" -m pytest -q -p no:cacheprovider "$@" 2>&1 | tee "$log" || status=$?
  local summary passed failed
  summary=$(tail -n 1 "$log")
  passed=$(awk '{ for (i = 1; i < NF; i++) if ($(i + 1) ~ /^passed,?$/) n += $i } END { print n + 0 }' <<<"$summary")
  failed=$(awk '{ for (i = 1; i < NF; i++) if ($(i + 1) ~ /^(failed|errors?),?$/) n += $i } END { print n + 0 }' <<<"$summary")
  ((status == 0 || failed > 0)) || failed=1
  record_result "$passed" "$failed"
  rm -f "$log"
  return "$status"
}

export QADB_TOOL=$PWD/build/ci/bin/qadb
status=0
PYTHONPATH=$PWD/build/ci/python run_pytest "$python" python/tests examples/dask || status=1

venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
"$python" -m venv --system-site-packages "$venv"
if "$venv/bin/pip" install -q --no-build-isolation --no-index ./python; then
  echo "pip install --no-build-isolation ./python: installed into a fresh virtual environment"
  record_result 1 0
  # From another folder, so that the installed package is the one imported.
  (cd "$venv" && run_pytest "$venv/bin/python" "$OLDPWD/python/tests") || status=1
else
  echo "pip install --no-build-isolation ./python failed" >&2
  record_result 0 1
  status=1
fi
# An interpreter without pybind11 and wheel (a venv that does not see Debian's packages) is told
# what it lacks and which python3 and Debian packages build the package, before any compiling.
bare=$(mktemp -d)
"$python" -m venv --without-pip "$bare/env"
if message=$("$bare/env/bin/python" ./python/setup.py --name 2>&1 >/dev/null); [[ "$message" == *"it has no setuptools, pybind11"*"/usr/bin/python3"*"python3-pybind11"* ]]; then
  echo "an interpreter without pybind11 is told which python3 and packages build qadb"
  record_result 1 0
else
  echo "setup.py under an interpreter without pybind11 said: $message" >&2
  record_result 0 1
  status=1
fi
rm -rf "$bare"
exit "$status"
