# Starts a throw-away PostgreSQL cluster with the DB2-compatibility schema for the
# database tests and points unixODBC at it. Sourced (POSIX sh) by tools/test.sh;
# sl2_harness_down stops and removes everything again.
#
# Exports:
#   SL2_TEST_ODBC        full ODBC connection string of the test database
#   SL2_TEST_PGHOST, SL2_TEST_PGPORT, SL2_TEST_PGUSER, SL2_TEST_PGDATABASE
#   ODBCSYSINI, ODBCINI  our own odbcinst.ini / odbc.ini (DSN "sl2test")
# Any failure leaves the variables unset and sets SL2_HARNESS_FAILED=1. On a
# developer's machine the database tests then skip; where the harness is required
# (SL2_HARNESS_REQUIRED=1, which CI sets, or CI=true) tools/test.sh stops with an
# error and the tests fail instead of skipping.

sl2_harness_log() { echo "harness: $*" >&2; }

sl2_harness_find_pgbin() {
  for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; return 0; fi
  done
  if command -v pg_ctl >/dev/null 2>&1; then dirname "$(command -v pg_ctl)"; return 0; fi
  return 1
}

sl2_harness_find_driver() {
  for f in /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so \
           /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so \
           /usr/lib64/psqlodbcw.so /usr/local/lib/psqlodbcw.so; do
    if [ -f "$f" ]; then echo "$f"; return 0; fi
  done
  return 1
}

sl2_harness_free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()'
}

# Runs a command as the cluster owner (postgres when we are root).
sl2_harness_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    if command -v runuser >/dev/null 2>&1; then
      runuser -u postgres -- "$@"
    else
      # su needs one command string; our arguments hold no quotes.
      su postgres -s /bin/sh -c "$*"
    fi
  else
    "$@"
  fi
}

sl2_harness_up() {
  _bin=$(sl2_harness_find_pgbin) || { sl2_harness_log "no PostgreSQL server binaries found"; return 1; }
  _drv=$(sl2_harness_find_driver) || { sl2_harness_log "no psqlODBC Unicode driver found"; return 1; }
  # As root the cluster runs as postgres, who must reach the folder: /tmp.
  _tmp=${TMPDIR:-/tmp}
  [ "$(id -u)" -eq 0 ] && _tmp=/tmp
  SL2_HARNESS_DIR=$(mktemp -d "$_tmp/sl2-harness.XXXXXX") || return 1
  export SL2_HARNESS_DIR
  chmod 755 "$SL2_HARNESS_DIR"
  mkdir "$SL2_HARNESS_DIR/data" "$SL2_HARNESS_DIR/run"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$SL2_HARNESS_DIR/data" "$SL2_HARNESS_DIR/run"
  fi
  SL2_HARNESS_PGBIN=$_bin
  _user=sl2
  _db=sl2test
  if ! sl2_harness_as_owner "$_bin/initdb" -D "$SL2_HARNESS_DIR/data" -U "$_user" \
       --auth=trust -E UTF8 --locale=C --no-sync >"$SL2_HARNESS_DIR/initdb.log" 2>&1; then
    sl2_harness_log "initdb failed:"; cat "$SL2_HARNESS_DIR/initdb.log" >&2; return 1
  fi
  _try=0
  while :; do
    _port=$(sl2_harness_free_port) || return 1
    if sl2_harness_as_owner "$_bin/pg_ctl" -D "$SL2_HARNESS_DIR/data" -w -t 60 \
         -l "$SL2_HARNESS_DIR/run/server.log" \
         -o "-c listen_addresses=127.0.0.1 -p $_port -k $SL2_HARNESS_DIR/run -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
         start >/dev/null 2>&1; then
      break
    fi
    _try=$((_try + 1))
    if [ "$_try" -ge 3 ]; then
      sl2_harness_log "PostgreSQL did not start:"; cat "$SL2_HARNESS_DIR/run/server.log" >&2; return 1
    fi
  done
  SL2_HARNESS_STARTED=1
  _psql=psql
  [ -x "$_bin/psql" ] && _psql="$_bin/psql"
  if ! "$_psql" -q -h 127.0.0.1 -p "$_port" -U "$_user" -d postgres -v ON_ERROR_STOP=1 \
       -c "create database $_db" >/dev/null; then
    sl2_harness_log "create database failed"; return 1
  fi
  if ! "$_psql" -q -h 127.0.0.1 -p "$_port" -U "$_user" -d "$_db" -v ON_ERROR_STOP=1 \
       -f "$SL2_HARNESS_SRC/db2compat.sql" >/dev/null; then
    sl2_harness_log "installing the DB2-compatibility schema failed"; return 1
  fi
  cat >"$SL2_HARNESS_DIR/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$_drv
EOF
  # Protocol=7.4-2: a failed statement rolls back only itself, as DB2 does.
  cat >"$SL2_HARNESS_DIR/odbc.ini" <<EOF
[sl2test]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$_port
Database=$_db
Username=$_user
Protocol=7.4-2
UseServerSidePrepare=0
EOF
  export ODBCSYSINI="$SL2_HARNESS_DIR"
  export ODBCINI="$SL2_HARNESS_DIR/odbc.ini"
  # The tests run psql thousands of times: the server's own client, not the
  # distribution's wrapper script, which costs three times the client's CPU at
  # every start.
  if [ -x "$_bin/psql" ]; then
    case ":$PATH:" in *":$_bin:"*) ;; *) export PATH="$_bin:$PATH" ;; esac
  fi
  export SL2_TEST_PGHOST=127.0.0.1
  export SL2_TEST_PGPORT="$_port"
  export SL2_TEST_PGUSER="$_user"
  export SL2_TEST_PGDATABASE="$_db"
  export SL2_TEST_ODBC="DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$_port;DATABASE=$_db;UID=$_user;PWD=;Protocol=7.4-2;UseServerSidePrepare=0"
  return 0
}

sl2_harness_down() {
  if command -v sl2_sshd_down >/dev/null 2>&1; then
    sl2_sshd_down || true
  fi
  if [ -n "${SL2_HARNESS_DIR:-}" ] && [ -d "$SL2_HARNESS_DIR" ]; then
    if [ -n "${SL2_HARNESS_STARTED:-}" ]; then
      sl2_harness_as_owner "$SL2_HARNESS_PGBIN/pg_ctl" -D "$SL2_HARNESS_DIR/data" -m immediate -w stop \
        >/dev/null 2>&1 || true
    fi
    rm -rf "$SL2_HARNESS_DIR"
  fi
  unset SL2_HARNESS_DIR SL2_HARNESS_STARTED SL2_TEST_ODBC SL2_TEST_PGHOST SL2_TEST_PGPORT \
        SL2_TEST_PGUSER SL2_TEST_PGDATABASE
}

# Where this file lives: tools/test.sh sources it from the repository root.
SL2_HARNESS_SRC=${SL2_HARNESS_SRC:-$(pwd)/tests/harness}
# True when a harness that cannot start must fail the run (CI) instead of
# letting the database tests skip.
sl2_harness_required() {
  case "${SL2_HARNESS_REQUIRED:-}" in 1|true|yes) return 0 ;; esac
  case "${CI:-}" in ''|0|false|no) return 1 ;; esac
  return 0
}

SL2_HARNESS_FAILED=
if ! sl2_harness_up; then
  if sl2_harness_required; then
    sl2_harness_log "ERROR: the PostgreSQL harness did not start; the database tests cannot run"
  else
    sl2_harness_log "database tests will be skipped"
  fi
  SL2_HARNESS_FAILED=1
  sl2_harness_down
fi
if [ -f "$SL2_HARNESS_SRC/sshd.sh" ]; then
  # shellcheck disable=SC1091
  . "$SL2_HARNESS_SRC/sshd.sh"
fi
