#!/usr/bin/python3
"""The typed values' speed, two programs compared: the tool's own CPU (user +
system) importing a workbook of typed columns (INTEGER, BIGINT, DECIMAL,
DOUBLE, REAL, BOOLEAN, VARCHAR, TIMESTAMP and DATE, as number, Boolean, text
and date cells) on the database road and through the SQL file, in
alternating runs (A B, B A, ...) so that a change of the machine's speed
falls on both alike. The workbook is made first (ROWS rows, default 60000).

Run it in a shell where tests/harness/up.sh was sourced (it reads the
harness's variables), e.g.
  . tests/harness/up.sh
  /usr/bin/python3 bench/typed_road.py OLD/sheetlane2 build-rel/bin/sheetlane2 9 [ROWS]
  sl2_harness_down
Pin it to a core nothing else uses (taskset -c N) for steadier figures.
Prints per road the median, minimum and maximum of each program and the
median's change.
"""
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

FIELDS = [("I", "INTEGER"), ("B", "BIGINT"), ("D", "DECIMAL(12,2)"), ("F", "DOUBLE PRECISION"), ("R", "REAL"),
          ("L", "BOOLEAN"), ("T", "VARCHAR(40)"), ("S", "TIMESTAMP"), ("X", "DATE")]


def psql(sql):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", os.environ["SL2_TEST_PGHOST"], "-p",
                    os.environ["SL2_TEST_PGPORT"], "-U", os.environ["SL2_TEST_PGUSER"], "-d",
                    os.environ["SL2_TEST_PGDATABASE"], "-c", sql], check=True, capture_output=True)


def make_book(path, rows):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("Data")
    money = wb.add_format({"num_format": "#,##0.00"})
    stamp = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    ws.write_row(0, 0, ["ID"] + [name for name, _ in FIELDS])
    start = datetime.datetime(2024, 1, 1)
    for r in range(1, rows + 1):
        ws.write_number(r, 0, r)
        ws.write_number(r, 1, r * 7 - 100000)
        ws.write_string(r, 2, "{:,}".format(r * 1000003))
        ws.write_number(r, 3, r * 1.25, money)
        ws.write_number(r, 4, r / 7.0)
        ws.write_number(r, 5, r / 3.0)
        if r % 3 == 0:
            ws.write_string(r, 6, "yes" if r % 2 else "0")
        else:
            ws.write_boolean(r, 6, r % 2 == 0)
        ws.write_string(r, 7, "Customer %d's order" % r)
        ws.write_datetime(r, 8, start + datetime.timedelta(seconds=r * 37), stamp)
        ws.write_string(r, 9, (start + datetime.timedelta(days=r % 3000)).strftime("%Y-%m-%d"))
    wb.close()


def once(exe, book, road, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(os.path.abspath(book), os.path.join(work, "book.xlsx"))
    psql('drop schema if exists "BENCH" cascade; create schema "BENCH"; create table "BENCH"."T" ("ID" integer, %s)'
         % ", ".join('"%s" %s' % f for f in FIELDS))
    dest = "ID*INTEGER**|" + "|".join("%s*%s**" % f for f in FIELDS)
    session = ("[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book.xlsx\r\n"
               "Sheet=Data\r\nHeader=-1\r\nDestSchema=BENCH\r\nDestTable=T\r\nLoadType=0\r\nDestFields=%s\r\n"
               "ErrorsToAllow=0\r\nLoadRowsType=All\r\n" % dest)
    if road == "sql":
        session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n"
    with open(os.path.join(work, "run.xlf"), "w") as f:
        f.write(session)
    p = subprocess.run(["/usr/bin/time", "-f", "CPU %U %S", exe, "session=run.xlf", "logfile=run.log",
                        "db2_server=sl2test", "db2_protocol=Standard",
                        "db2_username=" + os.environ["SL2_TEST_PGUSER"], "db2_password="],
                       cwd=work, env=dict(os.environ, HOME=work), capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit("%s exited %d (%s road); see %s/run.log" % (exe, p.returncode, road, work))
    user, system = [l for l in p.stderr.splitlines() if l.startswith("CPU ")][-1].split()[1:]
    return float(user) + float(system)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    a, b, pairs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 60000
    work = tempfile.mkdtemp(prefix="sl2-typed-road-")
    book = os.path.join(work, "typed.xlsx")
    make_book(book, rows)
    for road in ("sql", "db"):
        times = {a: [], b: []}
        for i in range(pairs):
            for exe in ((a, b) if i % 2 == 0 else (b, a)):
                times[exe].append(once(exe, book, road, os.path.join(work, "run")))
        ma, mb = statistics.median(times[a]), statistics.median(times[b])
        print("%d rows, %s road: A %.3f s (%.3f-%.3f), B %.3f s (%.3f-%.3f), B-A %+.3f s (%+.1f %%)"
              % (rows, road, ma, min(times[a]), max(times[a]), mb, min(times[b]), max(times[b]), mb - ma,
                 100 * (mb - ma) / ma), flush=True)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
