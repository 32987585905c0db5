#!/bin/sh
# Installs what the project needs, builds it and runs the main job: the bundled
# sample session imports samples/orders.xlsx into a table, from the command line.
#
# No DB2 server can run here, so the import goes into a throw-away local
# PostgreSQL with the DB2-compatibility schema of the tests, reached through the
# ODBC data source "sl2test" (a DB2 logon with the "Standard" protocol names a
# data source). The server is removed again when the script ends.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
./tools/install-deps.sh
# Only the program: the test suites are built by tools/test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSL2_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target sheetlane2
EXE="$ROOT/build/bin/sheetlane2"

# shellcheck disable=SC1091
. tests/harness/up.sh
trap 'sl2_harness_down' EXIT INT TERM
if [ -z "${SL2_TEST_ODBC:-}" ]; then
  echo "demo: the local database could not be started" >&2
  exit 2
fi
psql_demo() {
  psql -X -q -h "$SL2_TEST_PGHOST" -p "$SL2_TEST_PGPORT" -U "$SL2_TEST_PGUSER" -d "$SL2_TEST_PGDATABASE" "$@"
}

# A fresh work folder with the sample and its sessions; the sessions name their
# workbook relative to it.
WORK="$ROOT/build/demo"
rm -rf "$WORK"
mkdir -p "$WORK"
cp samples/orders.xlsx samples/orders.xlf samples/orders_sql.xlf "$WORK/"
psql_demo -v ON_ERROR_STOP=1 -f samples/orders_table.sql

cd "$WORK"
LOGON="db2_server=sl2test db2_protocol=Standard db2_username=$SL2_TEST_PGUSER db2_password="
echo "== sheetlane2 session=orders.xlf logfile=orders.log $LOGON"
set +e
# shellcheck disable=SC2086
"$EXE" session=orders.xlf logfile=orders.log $LOGON
STATUS=$?
set -e
echo "== exit status: $STATUS (0 all rows imported, 1 some rows rejected, 2 failure)"
echo "== imported rows (first 10 of the table)"
psql_demo -c "select count(*) as rows_imported from \"DEMO\".\"ORDERS\"" || true
psql_demo -c "select * from \"DEMO\".\"ORDERS\" order by \"ID\" limit 10" || true
echo "== end of the run log"
tail -n 15 orders.log 2>/dev/null || echo "(no log written)"
echo "== bad-rows file"
cat orders_bad.csv 2>/dev/null || echo "(no bad-rows file)"

echo "== the same import written as an SQL file: sheetlane2 session=orders_sql.xlf logfile=orders_sql.log"
set +e
# shellcheck disable=SC2086
"$EXE" session=orders_sql.xlf logfile=orders_sql.log $LOGON
SQL_STATUS=$?
set -e
echo "== exit status: $SQL_STATUS"
head -n 5 orders.sql 2>/dev/null || tail -n 5 orders_sql.log 2>/dev/null || true
# The sample holds five rows that must be rejected, so both runs end with 1; the
# demo itself fails only when an import failed.
[ "$STATUS" -le 1 ] && [ "$SQL_STATUS" -le 1 ] || exit 2
