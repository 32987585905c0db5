#!/usr/bin/python3
"""The date road's speed, two programs compared: the tool's own CPU (user +
system) importing a workbook of date cells (bench/gen_date_books.py) into
DATE, TIMESTAMP(3) and TIME columns, on the database road and through the SQL
file, in alternating runs (A B, B A, ...) so that a change of the machine's
speed falls on both alike.

Run it in a shell where tests/harness/up.sh was sourced (it reads the
harness's variables), e.g.
  . tests/harness/up.sh
  /usr/bin/python3 bench/date_road.py OLD/sheetlane2 build-rel/bin/sheetlane2 9 /tmp/d/dates60000.xls
  sl2_harness_down
Pin it to a core nothing else uses (taskset -c N) for steadier figures.
Prints per workbook and road the median, minimum and maximum of each program
and the median's change.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

FIELDS = [("D", "DATE"), ("DT", "TIMESTAMP(3)"), ("T", "TIME"), ("DM", "TIMESTAMP(3)"), ("DL", "DATE")]


def psql(sql):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", os.environ["SL2_TEST_PGHOST"], "-p",
                    os.environ["SL2_TEST_PGPORT"], "-U", os.environ["SL2_TEST_PGUSER"], "-d",
                    os.environ["SL2_TEST_PGDATABASE"], "-c", sql], check=True, capture_output=True)


def once(exe, book, road, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ext = os.path.splitext(book)[1]
    os.symlink(os.path.abspath(book), os.path.join(work, "book" + ext))
    psql('drop schema if exists "BENCH" cascade; create schema "BENCH"; create table "BENCH"."T" ("ID" integer, %s)'
         % ", ".join('"%s" %s' % f for f in FIELDS))
    dest = "ID*INTEGER**|" + "|".join("%s*%s**" % f for f in FIELDS)
    session = ("[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book%s\r\n"
               "Sheet=Data\r\nHeader=-1\r\nDestSchema=BENCH\r\nDestTable=T\r\nLoadType=0\r\nDestFields=%s\r\n"
               "ErrorsToAllow=0\r\nLoadRowsType=All\r\n" % (ext, dest))
    if road == "sql":
        session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n"
    with open(os.path.join(work, "run.xlf"), "w") as f:
        f.write(session)
    p = subprocess.run(["/usr/bin/time", "-f", "CPU %U %S", exe, "session=run.xlf", "logfile=run.log",
                        "db2_server=sl2test", "db2_protocol=Standard",
                        "db2_username=" + os.environ["SL2_TEST_PGUSER"], "db2_password="],
                       cwd=work, env=dict(os.environ, HOME=work), capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit("%s exited %d on %s (%s road); see %s/run.log" % (exe, p.returncode, book, road, work))
    user, system = [l for l in p.stderr.splitlines() if l.startswith("CPU ")][-1].split()[1:]
    return float(user) + float(system)


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    a, b, pairs, books = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    work = tempfile.mkdtemp(prefix="sl2-date-road-")
    for book in books:
        for road in ("sql", "db"):
            times = {a: [], b: []}
            for i in range(pairs):
                for exe in ((a, b) if i % 2 == 0 else (b, a)):
                    times[exe].append(once(exe, book, road, work))
            ma, mb = statistics.median(times[a]), statistics.median(times[b])
            print("%s, %s road: A %.3f s (%.3f-%.3f), B %.3f s (%.3f-%.3f), B-A %+.3f s (%+.1f %%)"
                  % (os.path.basename(book), road, ma, min(times[a]), max(times[a]), mb, min(times[b]),
                     max(times[b]), mb - ma, 100 * (mb - ma) / ma), flush=True)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
