#!/bin/sh
# A private throw-away PostgreSQL cluster for a test that stops, kills or
# restarts its server, so the shared harness server of the other tests is not
# disturbed. Same set-up as up.sh (trust logon as sl2, database sl2test with the
# DB2-compatibility schema). Commits wait for their WAL record, so a commit
# that returned survives "stop -m immediate" (the server's files stay in the
# system's cache).
#
#   pgcluster.sh start DIR     creates DIR, starts the server, prints its port
#   pgcluster.sh stop DIR      stops it at once (pg_ctl stop -m immediate)
#   pgcluster.sh restart DIR   starts a stopped cluster again on its port
#   pgcluster.sh remove DIR    stops it and removes DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)

find_pgbin() {
  if [ -n "${SL2_HARNESS_PGBIN:-}" ] && [ -x "$SL2_HARNESS_PGBIN/pg_ctl" ]; then echo "$SL2_HARNESS_PGBIN"; return 0; fi
  for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; return 0; fi
  done
  return 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()'
}

bin=$(find_pgbin) || { echo "pgcluster: no PostgreSQL server binaries" >&2; exit 1; }
psql=psql
[ -x "$bin/psql" ] && psql="$bin/psql"
cmd=$1
dir=$2

server_start() {
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/run/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $1 -k $dir/run -c fsync=off -c full_page_writes=off" \
    start >/dev/null 2>&1
}

case "$cmd" in
start)
  mkdir -p "$dir/data" "$dir/run"
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/data" "$dir/run"
  as_owner "$bin/initdb" -D "$dir/data" -U sl2 --auth=trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1
  try=0
  while :; do
    port=$(free_port)
    if server_start "$port"; then break; fi
    try=$((try + 1))
    [ "$try" -ge 3 ] && { cat "$dir/run/server.log" >&2; exit 1; }
  done
  echo "$port" >"$dir/port"
  "$psql" -q -h 127.0.0.1 -p "$port" -U sl2 -d postgres -v ON_ERROR_STOP=1 -c "create database sl2test" >/dev/null
  "$psql" -q -h 127.0.0.1 -p "$port" -U sl2 -d sl2test -v ON_ERROR_STOP=1 -f "$here/db2compat.sql" >/dev/null
  echo "$port"
  ;;
stop)
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  ;;
restart)
  server_start "$(cat "$dir/port")"
  ;;
remove)
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pgcluster.sh start|stop|restart|remove DIR" >&2
  exit 2
  ;;
esac
