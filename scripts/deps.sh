#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages (and the browser page's npm
# packages, pinned by web/package-lock.json). With --windows, also the i686 cross compiler and
# Wine for the 32-bit Windows build. Does nothing when all is there.
set -euo pipefail

packages=(cmake ninja-build g++ clang-14 libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
          libsqlite3-dev sqlite3 libxlsxwriter-dev zlib1g-dev libxml2-dev llvm-14 pkg-config libcli11-dev python3 python3-openpyxl time
          python3-pybind11 python3-numpy python3-pandas python3-pytest python3-dask python3-distributed
          python3-dev python3-setuptools python3-wheel python3-venv python3-pip postgresql mariadb-server mariadb-client
          man-db groff-base dpkg-dev strace util-linux libreoffice-calc-nogui
          emscripten chromium chromium-driver python3-selenium)
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1
if (( windows )); then
  packages+=(g++-mingw-w64-i686 wine wine32:i386 zip unzip)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The page's npm packages: exactly the locked versions, when they are not there yet.
web_packages() {
  [[ -d web/node_modules/sql.js && -d web/node_modules/fflate && -d web/node_modules/axe-core ]] && return 0
  command -v npm >/dev/null 2>&1 || { echo "deps: npm is needed for web/ (the browser page)" >&2; return 1; }
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
}
cd "$(dirname "$0")/.."
if (( ${#missing[@]} == 0 )); then
  web_packages
  exit
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "deps: missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi
echo "deps: installing ${missing[*]}" >&2
if (( windows )) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
web_packages
