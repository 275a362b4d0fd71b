# The SQL output loaded into real servers: a throwaway PostgreSQL and a MariaDB, each with its
# data and its Unix socket in a temporary folder (no network), stopped at the end whatever happens.
set -euo pipefail
source scripts/lib.sh

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z "$pg_bin" ]] || ! command -v mariadbd >/dev/null || ! command -v mariadb-install-db >/dev/null; then
  record_skip "sql servers" "PostgreSQL or MariaDB is not installed; scripts/deps.sh installs both"
  exit 0
fi
[[ -x build/ci/bin/qadb ]] || { cmake --preset ci >/dev/null && cmake --build --preset ci -j "$(build_jobs)"; }

work=$(mktemp -d /tmp/qadb-sql-servers.XXXXXX)
chmod 755 "$work"
pg_user=()
# PostgreSQL refuses to run as root: as root, run it as the postgres user the package made.
if [[ $(id -u) -eq 0 ]]; then
  pg_user=(runuser -u postgres --)
  mkdir "$work/pg" && chown postgres "$work/pg"
  mkdir "$work/pgsock" && chown postgres "$work/pgsock"
else
  mkdir "$work/pg" "$work/pgsock"
fi

my_pid=""
stop_servers() {
  "${pg_user[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
  if [[ -n "$my_pid" ]]; then
    kill "$my_pid" 2>/dev/null || true
    wait "$my_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_servers EXIT

"${pg_user[@]}" "$pg_bin/initdb" -D "$work/pg/data" -U qadb --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/pg-init.log"
"${pg_user[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -w -l "$work/pg/server.log" \
  -o "-k $work/pgsock -c listen_addresses=''" start >/dev/null

mariadb-install-db --no-defaults --datadir="$work/my" --auth-root-authentication-method=normal \
  --skip-test-db --user="$(id -un)" >"$work/my-init.log" 2>&1
mariadbd --no-defaults --datadir="$work/my" --socket="$work/my.sock" --skip-networking \
  --pid-file="$work/my.pid" --log-error="$work/my.err" --user="$(id -un)" 2>/dev/null &
my_pid=$!
for _ in $(seq 100); do [[ -S "$work/my.sock" ]] && break; sleep 0.1; done
[[ -S "$work/my.sock" ]] || { echo "sql servers: MariaDB did not start" >&2; cat "$work/my.err" >&2; exit 1; }

export PATH="$pg_bin:$PATH"
if /usr/bin/python3 tests/values/check_values.py build/ci/bin/qadb "$work/values" \
    --postgresql "$work/pgsock" --mysql "$work/my.sock"; then
  record_result 1 0
else
  record_result 0 1
  exit 1
fi
