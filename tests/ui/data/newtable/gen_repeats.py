#!/usr/bin/python3
"""Writes repeats.xlsx (run with /usr/bin/python3 gen_repeats.py): sheet "Repeats"
whose header repeats names, once in another case ("Name", "NAME") and once
exactly ("Notes", "Notes"), over 3 rows of an integer id and texts that tell
the columns apart. Deterministic: the same bytes every run.
"""
import datetime
import os
import sys

import xlsxwriter


def main(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"created": datetime.datetime(2024, 12, 12, 9, 0, 0)})
    ws = wb.add_worksheet("Repeats")
    for col, name in enumerate(["ID", "Name", "NAME", "Notes", "Notes"]):
        ws.write_string(0, col, name)
    for r in range(1, 4):
        ws.write_number(r, 0, r)
        for col, text in enumerate(["name %d", "upper %d", "first note %d", "second note %d"], start=1):
            ws.write_string(r, col, text % r)
    wb.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "repeats.xlsx"))
