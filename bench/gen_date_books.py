#!/usr/bin/python3
"""Benchmark workbooks of date cells: ROWS rows of an ID and five date columns
(date, date-time with milliseconds, time, date-time shown dd/mm/yyyy hh:mm and
date shown d mmmm yyyy), as xlsx (XlsxWriter) and as xls (xlwt, at most 60,000
rows, which its sheets hold).

Usage: /usr/bin/python3 bench/gen_date_books.py OUTDIR [ROWS]   (ROWS default 100000)
Writes OUTDIR/datesROWS.xlsx and OUTDIR/datesN.xls (N = min(ROWS, 60000)).
"""
import datetime
import os
import random
import sys

import xlsxwriter
import xlwt

FORMATS = ["yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss.000", "hh:mm:ss", "dd/mm/yyyy hh:mm", "d mmmm yyyy"]
HEADER = ["ID", "D", "DT", "T", "DM", "DL"]
BASE = datetime.datetime(1990, 1, 1)


def rows_of(count):
    rnd = random.Random(4)
    for i in range(1, count + 1):
        d = BASE + datetime.timedelta(milliseconds=rnd.randrange(40 * 365 * 86400000))
        day = d.replace(hour=0, minute=0, second=0, microsecond=0)
        yield i, [day, d, datetime.time(d.hour, d.minute, d.second), d.replace(second=0, microsecond=0), day]


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    os.makedirs(out, exist_ok=True)
    wb = xlsxwriter.Workbook(os.path.join(out, "dates%d.xlsx" % rows), {"constant_memory": True})
    wb.set_properties({"created": datetime.datetime(2024, 1, 1)})
    ws = wb.add_worksheet("Data")
    styles = [wb.add_format({"num_format": f}) for f in FORMATS]
    ws.write_row(0, 0, HEADER)
    for i, values in rows_of(rows):
        ws.write_number(i, 0, i)
        for c, v in enumerate(values):
            ws.write_datetime(i, c + 1, v, styles[c])
    wb.close()

    xls_rows = min(rows, 60000)
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    styles = [xlwt.easyxf(num_format_str=f) for f in FORMATS]
    for c, h in enumerate(HEADER):
        sheet.write(0, c, h)
    for i, values in rows_of(xls_rows):
        sheet.write(i, 0, i)
        for c, v in enumerate(values):
            sheet.write(i, c + 1, v, styles[c])
    book.save(os.path.join(out, "dates%d.xls" % xls_rows))


if __name__ == "__main__":
    main()
