# The browser page: built with the wasm preset (Debian's emcc), then opened from file:// in
# headless Chromium through Selenium and compared with the Linux qadb on every corpus database,
# the example and a 100,000-record table, in every format (web/tests/browser_test.py). The
# outputs, the screenshot and the log stay in build/browser.
set -euo pipefail
source scripts/lib.sh

for tool in emcc chromium chromedriver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    record_skip browser "$tool is not installed; scripts/deps.sh installs it"
    record_result 0 0
    exit 0
  fi
done

# The Linux qadb the page is compared with.
reference_qadb

export NODE_PATH=/usr/share/nodejs
cmake --preset wasm -Wno-dev >/dev/null
cmake --build --preset wasm -j "$(build_jobs)"

log=$(mktemp)
status=0
/usr/bin/python3 web/tests/browser_test.py "$reference" "$(dirname "$reference")/make_reference_table" . \
  build/wasm/qadb.html build/browser 2>&1 | tee "$log" || status=$?
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
if [[ -n "$summary" ]]; then
  read -r passed _ failed _ <<<"$summary"
  ((status == 0 || failed > 0)) || failed=1
  record_result "$passed" "$failed"
else
  record_result 0 1
  status=1
fi
mkdir -p build/browser
cp "$log" build/browser/test.log
rm -f "$log"
exit "$status"
