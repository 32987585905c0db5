"""What the road benchmarks share: one import run of a workbook into a fresh
table of the test harness's server, on the database road or through the SQL
file, timed by the tool's own CPU (user + system), and the alternating runs
(A B, B A, ...) that let a change of the machine's speed fall on both
programs alike. Needs the variables of tests/harness/up.sh."""
import os
import shutil
import statistics
import subprocess


def psql(sql):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", os.environ["SL2_TEST_PGHOST"], "-p",
                    os.environ["SL2_TEST_PGPORT"], "-U", os.environ["SL2_TEST_PGUSER"], "-d",
                    os.environ["SL2_TEST_PGDATABASE"], "-c", sql], check=True, capture_output=True)


def import_once(exe, book, fields, road, work):
    """Imports BOOK's sheet Data (an ID column, then FIELDS as (name, type))
    into BENCH.T, emptied first; returns the tool's CPU seconds."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ext = os.path.splitext(book)[1]
    os.symlink(os.path.abspath(book), os.path.join(work, "book" + ext))
    psql('drop schema if exists "BENCH" cascade; create schema "BENCH"; create table "BENCH"."T" ("ID" integer, %s)'
         % ", ".join('"%s" %s' % f for f in fields))
    dest = "ID*INTEGER**|" + "|".join("%s*%s**" % f for f in fields)
    session = ("[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book%s\r\n"
               "Sheet=Data\r\nHeader=-1\r\nDestSchema=BENCH\r\nDestTable=T\r\nLoadType=0\r\nDestFields=%s\r\n"
               "ErrorsToAllow=0\r\nLoadRowsType=All\r\n" % (ext, dest))
    if road == "sql":
        session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n"
    with open(os.path.join(work, "run.xlf"), "w") as f:
        f.write(session)
    p = subprocess.run(["/usr/bin/time", "-f", "CPU %U %S", os.path.abspath(exe), "session=run.xlf", "logfile=run.log",
                        "db2_server=sl2test", "db2_protocol=Standard",
                        "db2_username=" + os.environ["SL2_TEST_PGUSER"], "db2_password="],
                       cwd=work, env=dict(os.environ, HOME=work), capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit("%s exited %d on %s (%s road); see %s/run.log" % (exe, p.returncode, book, road, work))
    user, system = [l for l in p.stderr.splitlines() if l.startswith("CPU ")][-1].split()[1:]
    return float(user) + float(system)


def compare(a, b, pairs, label, run):
    """Runs RUN(exe) PAIRS times for each program, alternating which goes
    first, and prints the medians, ranges and the median's change."""
    times = {a: [], b: []}
    for i in range(pairs):
        for exe in ((a, b) if i % 2 == 0 else (b, a)):
            times[exe].append(run(exe))
    ma, mb = statistics.median(times[a]), statistics.median(times[b])
    print("%s: A %.3f s (%.3f-%.3f), B %.3f s (%.3f-%.3f), B-A %+.3f s (%+.1f %%)"
          % (label, ma, min(times[a]), max(times[a]), mb, min(times[b]), max(times[b]), mb - ma,
             100 * (mb - ma) / ma), flush=True)
