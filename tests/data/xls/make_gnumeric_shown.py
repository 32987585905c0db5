#!/usr/bin/python3
"""Writes gn_shown7.xls and gn_shown8.xls (Gnumeric's BIFF7 and BIFF8 saves of one small
workbook: dates, percentages, thousands, a time and an accented text with a euro sign)
and beside each the texts Gnumeric shows for it: "<name>.csv", written by
`ssconvert -O format=preserve` from the saved .xls. Outputs are committed.
Needs python3-xlsxwriter and ssconvert.
Run: /usr/bin/python3 tests/data/xls/make_gnumeric_shown.py
"""
import datetime
import os
import subprocess
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))

# (value, format code); None keeps the cell General.
CELLS = [
    (datetime.date(2024, 3, 15), "yyyy-mm-dd"),
    (datetime.date(1999, 12, 31), "d/m/yyyy"),
    (datetime.datetime(2024, 3, 15, 13, 45, 30), "yyyy-mm-dd hh:mm:ss"),
    (datetime.time(8, 5, 9), "h:mm:ss"),
    (0.1234, "0.00%"),
    (-0.5, "0%"),
    (1.5, "0.0%"),
    (1234567.891, "#,##0.00"),
    (-9876543.21, "#,##0"),
    (12345.678, "#,##0.000"),
    (1234.5, '"€"#,##0.00'),
    ("h\u00e9llo \u20ac", None),
    (42, None),
    (0.1, None),
]


def source(path):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Shown")
    for row, (value, code) in enumerate(CELLS):
        fmt = wb.add_format({"num_format": code}) if code else None
        if isinstance(value, (datetime.date, datetime.time)):
            ws.write_datetime(row, 0, value, fmt)
        else:
            ws.write(row, 0, value, fmt)
    wb.close()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "source.xlsx")
        source(src)
        for name, exporter in (("gn_shown7.xls", "Gnumeric_Excel:excel_biff7"),
                               ("gn_shown8.xls", "Gnumeric_Excel:excel_biff8")):
            out = os.path.join(HERE, name)
            subprocess.run(["ssconvert", "-T", exporter, src, out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["ssconvert", "-T", "Gnumeric_stf:stf_assistant", "-O", "format=preserve",
                            out, out + ".csv"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
