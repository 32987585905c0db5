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
import sys
import tempfile

from road_run import compare, import_once

FIELDS = [("I", "INTEGER"), ("B", "BIGINT"), ("D", "DECIMAL(12,2)"), ("F", "DOUBLE PRECISION"), ("R", "REAL"),
          ("L", "BOOLEAN"), ("T", "VARCHAR(40)"), ("S", "TIMESTAMP"), ("X", "DATE")]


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


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    a, b, pairs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 60000
    work = tempfile.mkdtemp(prefix="sl2-typed-road-")
    book = os.path.join(work, "typed.xlsx")
    make_book(book, rows)
    for road in ("sql", "db"):
        compare(a, b, pairs, "%d rows, %s road" % (rows, road),
                lambda exe: import_once(exe, book, FIELDS, road, os.path.join(work, "run")))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
