#!/usr/bin/python3
"""Imports one column of texts and cells into a field of every column type the
tool writes, on both roads, and counts where they part: the database road (the
program binds the values) and the SQL file (the program writes statements,
which `psql -X -v ON_ERROR_STOP=1` then runs against the same database).

The column holds numbers in the forms a spreadsheet shows them (General,
0.0, #,##0, percent, scientific, accounting, currency), Boolean cells, date,
time and duration cells, and texts: numbers with signs, exponents, thousands
separators, decimal commas, hexadecimal digits and brackets; words; Boolean
words; dates and times in the forms of the corpus and DB2's own timestamp
form; the empty, blank and NULL words; texts whose length in bytes is beyond
a text column's, in characters within it.

For every type and load type (append into an empty table; upsert keyed on the
value itself, as a MERGE each row; update keyed on the value itself, of a table
that holds every value the database road appended, once, and a NULL), each
with the column nullable and NOT NULL, it prints what each road landed and
refused, whether psql stopped in the SQL file, and every row the two roads
land differently. An upsert and an update run a second time into the table
the first run left: that run must add no row and change none (a key that is
empty or NULL names no row, so it must never add one). At the end: the count
of SQL files psql stopped on, of rows landed differently and of rows a second
run added or changed. The exit status is 1 when any count is not 0.

Run it in a shell where tests/harness/up.sh was sourced (it reads the
harness's variables), e.g.
  . tests/harness/up.sh
  /usr/bin/python3 tools/type_sweep.py build-test/bin/sheetlane2
  sl2_harness_down
Options: --types T1,T2 (a part of the types), --modes append,upsert,update,
--nulls nullable,notnull (the column's kinds),
--keep DIR (keeps the workbook, sessions, SQL files and logs there),
-v (every row of every run). A measurement run by hand, not a test.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

# The column types, as the test server's DB2 look-alike names them.
TYPES = ["SMALLINT", "INTEGER", "BIGINT", "DECIMAL(12,2)", "DECIMAL(31,6)", "NUMERIC", "DECFLOAT", "REAL",
         "DOUBLE PRECISION", "CHAR(20)", "VARCHAR(40)", "CLOB", "BOOLEAN", "DATE", "TIME", "TIMESTAMP", "TIMESTAMP(3)"]

ACCOUNTING = '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)'

# (kind, value, number format): "n" a number cell, "b" a Boolean cell, "d" a
# date-time cell, "s" a text cell, "e" no cell at all.
CELLS = [
    ("n", 0, None), ("n", 1, None), ("n", -1, None), ("n", 2, None), ("n", 1, "0.0"), ("n", 2.5, None),
    ("n", 1234567, "#,##0"), ("n", 1234.5, "#,##0.00"), ("n", 0.125, "0%"), ("n", 1500, "0.00E+00"),
    ("n", -42, ACCOUNTING), ("n", 1234.5, '"$"#,##0.00'), ("n", 3.14159265358979, None), ("n", 1e20, None),
    ("n", 40000, None), ("n", 2147483648, None), ("n", 1e-40, None), ("n", 1e300, None), ("n", -0.0, None),
    ("n", 45000, "yyyy-mm-dd"), ("n", 45000.5517939815, "yyyy-mm-dd hh:mm:ss"), ("n", 0.5517939815, "hh:mm:ss"),
    ("n", 1.5, "[h]:mm:ss"), ("n", 45000.5, "m/d/yy h:mm"),
    ("b", True, None), ("b", False, None),
    ("s", "TRUE", None), ("s", "false", None), ("s", "yes", None), ("s", "N", None), ("s", "on", None),
    ("s", "f", None), ("s", "t", None), ("s", "1e3", None), ("s", "-0", None), ("s", "+7", None),
    ("s", "1.0", None), ("s", "2.50", None), ("s", "1E5", None), ("s", "FF", None), ("s", "0x1F", None),
    ("s", "1,234", None), ("s", "1,234,567", None), ("s", "1.234,56", None), ("s", "1 234", None),
    ("s", "(42)", None), ("s", "$1,234.50", None), ("s", "12%", None), ("s", "5-", None),
    ("s", "99999999999999999999", None), ("s", "1e400", None), ("s", "NaN", None), ("s", "inf", None),
    ("s", "twelve", None), ("s", "it's", None), ("s", "", None), ("s", " ", None), ("s", "null", None),
    ("s", "NULL", None), ("s", "N/A", None), ("s", "-", None), ("s", "(null)", None),
    ("s", "2024-03-04", None), ("s", "2024-03-04 13:14:15", None), ("s", "2024-03-04T13:14:15.250Z", None),
    ("s", "2024-03-04-13.14.15.000000", None), ("s", "2024-03-04-13.14.15", None), ("s", "03/04/2024", None),
    ("s", "25/05/2024", None), ("s", "12/30/04", None), ("s", "24-11-06", None), ("s", "2006/11/24", None),
    ("s", "4/5/99", None), ("s", "13:14:15", None), ("s", "1:14 PM", None), ("s", "36:00:00", None),
    ("s", "Mar 4 2024 1:14PM", None), ("s", "20240304 13:14:15", None), ("s", "2024-02-30", None),
    ("s", "45000", None), ("s", "1899-12-31", None), ("s", "00-00-0000", None),
    ("s", "9999-12-31 23:59:59.991", None), ("s", "a" * 30, None), ("e", None, None),
    ("s", "3.005", None), ("s", "2.6749999999999998", None), ("s", "0.30000000000000004", None),
    ("n", 2958465.9999999, "yyyy-mm-dd hh:mm:ss"), ("s", "2024-03-04 13:14:15.1234567", None),
    ("s", "05/03/2024", None), ("s", "1:14:15 PM", None), ("n", 0.1, None),
    # Texts within a CHAR(20) or VARCHAR(40) in characters, beyond it in
    # bytes (as DB2 counts them); date texts some server reads, DB2 not.
    ("s", "\u20ac" * 7, None), ("s", "\u00e9" * 21, None), ("s", "20240304", None), ("s", "March 4, 2024", None),
]


def psql(sql, stop=True, capture=True):
    env = os.environ
    args = ["psql", "-X", "-q", "-A", "-t", "-h", env["SL2_TEST_PGHOST"], "-p", env["SL2_TEST_PGPORT"], "-U",
            env["SL2_TEST_PGUSER"], "-d", env["SL2_TEST_PGDATABASE"]]
    if stop:
        args += ["-v", "ON_ERROR_STOP=1"]
    return subprocess.run(args + ["-c", sql], capture_output=capture, text=True)


def run_file(path):
    env = os.environ
    return subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", env["SL2_TEST_PGHOST"], "-p",
                           env["SL2_TEST_PGPORT"], "-U", env["SL2_TEST_PGUSER"], "-d", env["SL2_TEST_PGDATABASE"],
                           "-f", path], capture_output=True, text=True)


def write_book(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["ID", "V"])
    formats = {}
    for r, (kind, value, fmt) in enumerate(CELLS, start=1):
        ws.write_number(r, 0, r)
        f = None
        if fmt:
            f = formats.setdefault(fmt, wb.add_format({"num_format": fmt}))
        if kind == "n":
            ws.write_number(r, 1, value, f)
        elif kind == "b":
            ws.write_boolean(r, 1, value)
        elif kind == "s":
            ws.write_string(r, 1, value)
    wb.close()


def describe(r):
    kind, value, fmt = CELLS[r - 1]
    if kind == "s":
        return repr(value)
    if kind == "e":
        return "(no cell)"
    return "%s cell %r%s" % ("Boolean" if kind == "b" else "number", value, " under " + fmt if fmt else "")


def landed_rows():
    landed = {}
    out = psql('select "ID", coalesce("V"::text, \'NULL\') from "SWEEP"."T" order by 1, 2').stdout
    for line in out.splitlines():
        i, v = line.split("|", 1)
        landed.setdefault(int(i), []).append(v)
    return landed


def sql_literal(text):
    return "'" + text.replace("'", "''") + "'"


def once(exe, work, type_, road, mode, notnull, prefill):
    """Imports the book on one road into a fresh table, then, for a keyed load,
    once more into the table it left. Returns the exit statuses, the table
    after each run and what psql stopped at in either SQL file."""
    run = os.path.join(work, "%s-%s-%s%s" % ("".join(c for c in type_ if c.isalnum()), road, mode,
                                             "-nn" if notnull else ""))
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(run)
    os.symlink(os.path.join(work, "book.xlsx"), os.path.join(run, "book.xlsx"))
    r = psql('drop schema if exists "SWEEP" cascade; create schema "SWEEP"; '
             'create table "SWEEP"."T" ("ID" integer, "V" %s%s)' % (type_, " not null" if notnull else ""))
    if r.returncode != 0:
        raise SystemExit("psql: " + r.stderr)
    if prefill:
        r = psql('insert into "SWEEP"."T" values ' + ",".join("(0, %s)" % v for v in prefill))
        if r.returncode != 0:
            raise SystemExit("psql: " + r.stderr)
    load = {"append": "LoadType=0\r\n", "upsert": "LoadType=3\r\nUpdateKey=V\r\n",
            "update": "LoadType=2\r\nUpdateKey=V\r\n"}[mode]
    session = ("[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book.xlsx\r\n"
               "Sheet=Data\r\nHeader=-1\r\nDestSchema=SWEEP\r\nDestTable=T\r\n%sDestFields=ID*INTEGER**|V*%s**\r\n"
               "ErrorsToAllow=0\r\nLoadRowsType=All\r\n" % (load, type_))
    if road == "sql":
        session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n"
    with open(os.path.join(run, "run.xlf"), "w") as f:
        f.write(session)
    rcs, tables, stopped = [], [], None
    for _ in range(2 if mode != "append" else 1):
        p = subprocess.run([exe, "session=run.xlf", "logfile=run.log", "db2_server=sl2test", "db2_protocol=Standard",
                            "db2_username=" + os.environ["SL2_TEST_PGUSER"], "db2_password="],
                           cwd=run, env=dict(os.environ, HOME=run), capture_output=True, text=True)
        rcs.append(p.returncode)
        if road == "sql":
            sql = os.path.join(run, "out.sql")
            if os.path.exists(sql):
                f = run_file(sql)
                if f.returncode != 0 and stopped is None:
                    errors = [l for l in f.stderr.splitlines() if "ERROR" in l]
                    stopped = (errors[0] if errors else "exit %d" % f.returncode)[:160]
        tables.append(landed_rows())
    return rcs, tables, stopped


def main():
    args = sys.argv[1:]
    types, modes, nulls, keep, verbose = TYPES, ["append", "upsert", "update"], ["nullable", "notnull"], None, False
    while args and args[0].startswith("-"):
        a = args.pop(0)
        if a == "--types":
            types = args.pop(0).split(",")
        elif a == "--modes":
            modes = args.pop(0).split(",")
        elif a == "--nulls":
            nulls = args.pop(0).split(",")
        elif a == "--keep":
            keep = args.pop(0)
        elif a == "-v":
            verbose = True
        else:
            raise SystemExit(__doc__)
    if len(args) != 1 or not set(modes) <= {"append", "upsert", "update"} or not set(nulls) <= {"nullable", "notnull"}:
        raise SystemExit(__doc__)
    exe = os.path.abspath(args[0])
    work = os.path.abspath(keep) if keep else tempfile.mkdtemp(prefix="sl2-type-sweep-")
    os.makedirs(work, exist_ok=True)
    write_book(os.path.join(work, "book.xlsx"))
    print("%d cells into %d types, load types %s, columns %s, program %s (%s)" %
          (len(CELLS), len(types), ",".join(modes), ",".join(nulls), exe,
           datetime.datetime.now().strftime("%Y-%m-%d %H:%M")))
    stopped_files, differing, rerun_added, rerun_changed = 0, 0, 0, 0
    print("%-18s %-10s %6s %6s %6s %6s %5s %6s %s" % ("type", "load", "db in", "db out", "sql in", "sql out", "diff",
                                                      "rerun", "psql"))
    ids = range(1, len(CELLS) + 1)
    for type_ in types:
        # What the database road appends into a nullable column: the rows an
        # update finds by their key.
        base = None
        for mode in modes:
            for null in nulls:
                notnull = null == "notnull"
                prefill = None
                if mode == "update":
                    if base is None:
                        _, (base,), _ = once(exe, work, type_, "db", "append", False, None)
                    values = sorted({v for i in ids for v in base.get(i, []) if v != "NULL"})
                    prefill = [sql_literal(v) for v in values] + ([] if notnull else ["NULL"])
                rc_db, db_tables, _ = once(exe, work, type_, "db", mode, notnull, prefill)
                rc_sql, sql_tables, stopped = once(exe, work, type_, "sql", mode, notnull, prefill)
                if mode == "append" and not notnull:
                    base = db_tables[0]
                db, sql = db_tables[0], sql_tables[0]
                # An upsert or update keyed on the value keeps one row per
                # value: the ID column then names the last row of that value;
                # rows the update found none for keep ID 0.
                keys = sorted(set(db) | set(sql) | set(ids))
                diff = [i for i in keys if sorted(db.get(i, [])) != sorted(sql.get(i, []))]
                # A second run into the table the first left adds no row and
                # changes none.
                added = changed = 0
                for tables in (db_tables, sql_tables):
                    if len(tables) == 2:
                        first, second = tables
                        added += sum(len(v) for v in second.values()) - sum(len(v) for v in first.values())
                        changed += sum(1 for i in set(first) | set(second)
                                       if sorted(first.get(i, [])) != sorted(second.get(i, [])))
                stopped_files += stopped is not None
                differing += len(diff)
                rerun_added += max(added, 0)
                rerun_changed += changed
                landed = lambda t: sum(1 for i in ids if i in t)
                print("%-18s %-10s %6d %6d %6d %6d %5d %6s %s (exit %s/%s)" %
                      (type_, mode + ("-nn" if notnull else ""), landed(db), len(CELLS) - landed(db), landed(sql),
                       len(CELLS) - landed(sql), len(diff),
                       "-" if mode == "append" else "+%d/%d" % (added, changed),
                       "STOPPED: " + stopped if stopped else "ran", ",".join(map(str, rc_db)),
                       ",".join(map(str, rc_sql))), flush=True)
                for i in (keys if verbose else diff):
                    d = ",".join(db.get(i, ["-"]))
                    q = ",".join(sql.get(i, ["-"]))
                    print("    row %3d %-34s db %-28s sql %s" % (i, describe(i) if i in ids else "(held before)", d, q))
    print("SQL files psql stopped on: %d; rows the roads land differently: %d; rows a second run added: %d, "
          "changed: %d" % (stopped_files, differing, rerun_added, rerun_changed))
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if stopped_files or differing or rerun_added or rerun_changed else 0


if __name__ == "__main__":
    sys.exit(main())
