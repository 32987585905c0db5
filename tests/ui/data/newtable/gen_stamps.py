#!/usr/bin/python3
"""Writes stamps.xlsx (run with /usr/bin/python3 gen_stamps.py): sheet "Stamps"
with a header row and 12 rows of an integer id, a text and a date-time shown
with milliseconds, from which the new-table dialog proposes its column types.
Deterministic: the same bytes every run.
"""
import datetime
import os
import sys

import xlsxwriter


def main(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"created": datetime.datetime(2024, 12, 12, 9, 0, 0)})
    ws = wb.add_worksheet("Stamps")
    stamp = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss.000"})
    for col, name in enumerate(["ID", "LABEL", "STAMP"]):
        ws.write_string(0, col, name)
    base = datetime.datetime(2024, 3, 1, 8, 15, 30)
    for r in range(1, 13):
        ws.write_number(r, 0, r * 10)
        ws.write_string(r, 1, "reading %d" % r)
        ws.write_datetime(r, 2, base + datetime.timedelta(hours=r, milliseconds=125 * r), stamp)
    ws.set_column(2, 2, 24)
    wb.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "stamps.xlsx"))
