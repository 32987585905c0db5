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
import sys
import tempfile

from road_run import compare, import_once

FIELDS = [("D", "DATE"), ("DT", "TIMESTAMP(3)"), ("T", "TIME"), ("DM", "TIMESTAMP(3)"), ("DL", "DATE")]


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    a, b, pairs, books = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    work = tempfile.mkdtemp(prefix="sl2-date-road-")
    for book in books:
        for road in ("sql", "db"):
            compare(a, b, pairs, "%s, %s road" % (os.path.basename(book), road),
                    lambda exe: import_once(exe, book, FIELDS, road, work))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
