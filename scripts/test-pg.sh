#!/usr/bin/env bash
# A PostgreSQL 15 server with PostGIS of the tests' own: its data folder under DIR, listening on 127.0.0.1 only.
#
#   scripts/test-pg.sh start DIR   creates the server (anew), starts it and writes DIR/env, the test settings that
#                                  the catalogue tests read (DV_TEST_PG_*); prints nothing else on success
#   scripts/test-pg.sh stop DIR    stops it (nothing when it does not run)
#
# The database "dvcatalog" has PostGIS and the catalogue's table; "dvcatalog_plain" has no PostGIS. Roles:
# dv_admin (superuser, for the tests' clean-up), dv_publish (reads and publishes) and dv_read (reads only). Their
# passwords are test settings: DV_TEST_PG_*_PASSWORD from the environment, else the values below.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
bin=/usr/lib/postgresql/15/bin
data="$dir/data"

as_owner() {
  # initdb and the server refuse to run as root; then they run as the system's postgres user.
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
  stop)
    if [ -f "$data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null || true; fi
    exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

[ -x "$bin/initdb" ] || { echo "test-pg: PostgreSQL 15 is not installed (scripts/setup.sh)" >&2; exit 1; }
admin_pw=${DV_TEST_PG_ADMIN_PASSWORD:-dv-admin-test}
publish_pw=${DV_TEST_PG_PUBLISH_PASSWORD:-dv-publish-test}
read_pw=${DV_TEST_PG_READ_PASSWORD:-dv-read-test}

"$0" stop "$dir"
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
[ "$(id -u)" -eq 0 ] && chown postgres "$dir"
pwfile="$dir/admin.pw"
(umask 077 && printf '%s\n' "$admin_pw" >"$pwfile")
[ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
as_owner "$bin/initdb" -D "$data" -U dv_admin --pwfile="$pwfile" --auth-host=scram-sha-256 --auth-local=scram-sha-256 \
  --locale=C -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$pwfile"

# A free port on the loopback.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off" start >/dev/null

export PGPASSWORD="$admin_pw"
psql_admin() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U dv_admin "$@"; }
psql_admin -d postgres <<SQL
CREATE ROLE dv_publish LOGIN PASSWORD '$publish_pw';
CREATE ROLE dv_read LOGIN PASSWORD '$read_pw';
CREATE DATABASE dvcatalog;
CREATE DATABASE dvcatalog_plain;
SQL
psql_admin -d dvcatalog <<'SQL'
CREATE EXTENSION postgis;
SQL
# The table as a team's administrator makes it (README: a team's catalogue server).
psql_admin -d dvcatalog -f "$(dirname "$0")/catalog-server.sql"

cat >"$dir/env" <<EOF
export DV_TEST_PG_HOST=127.0.0.1
export DV_TEST_PG_PORT=$port
export DV_TEST_PG_DATABASE=dvcatalog
export DV_TEST_PG_PLAIN_DATABASE=dvcatalog_plain
export DV_TEST_PG_ADMIN=dv_admin
export DV_TEST_PG_ADMIN_PASSWORD='$admin_pw'
export DV_TEST_PG_PUBLISH=dv_publish
export DV_TEST_PG_PUBLISH_PASSWORD='$publish_pw'
export DV_TEST_PG_READ=dv_read
export DV_TEST_PG_READ_PASSWORD='$read_pw'
EOF
