#!/usr/bin/python3
"""Writes lo_extref.xls: a LibreOffice BIFF8 workbook whose formulas refer to a
sheet of another workbook (a SUPBOOK of the own workbook, one of the other
file, three EXTERNSHEET entries). Needs XlsxWriter and LibreOffice (soffice);
the output is committed, so the tests need neither.

Usage: /usr/bin/python3 tests/data/xls/make_extref.py
"""
import os
import shutil
import subprocess
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))

with tempfile.TemporaryDirectory() as tmp:
    other = os.path.join(tmp, "other.xlsx")
    wb = xlsxwriter.Workbook(other)
    ws = wb.add_worksheet("Prices")
    ws.write(0, 0, 42)
    ws.write(1, 0, 7)
    wb.close()
    src = os.path.join(tmp, "src.xlsx")
    wb = xlsxwriter.Workbook(src)
    ws = wb.add_worksheet("Main")
    ws2 = wb.add_worksheet("Two")
    ws.write_formula(0, 0, "='[other.xlsx]Prices'!A1*2", None, 84)
    ws.write_formula(1, 0, "=SUM('[other.xlsx]Prices'!A1:A2)+Two!B2", None, 49)
    ws2.write(1, 1, 0)
    wb.define_name("Total", "=Main!$A$1:$A$2")
    wb.close()
    subprocess.run(["soffice", "--headless", "--convert-to", "xls:MS Excel 97", src, "--outdir", tmp],
                   check=True, capture_output=True)
    shutil.copy(os.path.join(tmp, "src.xls"), os.path.join(HERE, "lo_extref.xls"))
