#!/usr/bin/python3
"""Builds the number-text fixtures of the number parser tests.

numbers.xlsx holds one column per number format; LibreOffice exports it "as
shown" (the texts a user sees) under an en-US and a de-DE profile, and
expected.tsv holds the values openpyxl reads back, as decimal texts. Values
carry no more decimals than their format shows, so every exported text is the
exact value.

Run:  /usr/bin/python3 tests/data/parse/make_number_fixtures.py
Needs python3-openpyxl and a local LibreOffice (soffice); the tests only read
the committed outputs.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

COLUMNS = [
    ("thousands_2dp", "#,##0.00",
     [1234.5, -1234.5, 0, 0.05, 1234567.89, 999.99, 12, -0.5, 1000000, 1234.56]),
    ("plain_2dp", "0.00",
     [1234.5, -1234.5, 0, 0.05, 1234567.89, 999.99, 12, -0.5, 1000000, 1.23]),
    ("dollar_2dp", "$#,##0.00",
     [1234.5, -1234.5, 0, 0.05, 1234567.89, 999.99, 12, -0.5, 1000000, 100.1]),
    ("scientific", "0.00E+00",
     [123000, 0.000123, -4560, 1.5, 1e10, 2.5e-7, 9.99e15, -1, 0, 12300]),
    ("accounting", "_(#,##0_);(#,##0)",
     [1234, -1234, 0, 42, -42, 1000000, 7, 999, -1000, 123456789]),
    ("general", "General",
     [1.234, 1234, 0.5, -17, 1234.5, 100000, 3.14159, -0.001, 12.345, 1000.5]),
]

LOCALES = [("en-US", 1033), ("de-DE", 1031)]


def build_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Numbers"
    for c, (name, fmt, values) in enumerate(COLUMNS, start=1):
        ws.cell(row=1, column=c, value=name)
        for r, v in enumerate(values, start=2):
            cell = ws.cell(row=r, column=c, value=v)
            cell.number_format = fmt
    wb.save(path)


def write_expected(xlsx, path):
    ws = openpyxl.load_workbook(xlsx).active
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        for row in ws.iter_rows(values_only=True):
            if isinstance(row[0], str):
                w.writerow(row)
            else:
                w.writerow([str(Decimal(repr(v))) for v in row])


def export(xlsx, locale, lang, out):
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("soffice not found")
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        user = os.path.join(profile, "user")
        os.makedirs(user)
        with open(os.path.join(user, "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                    'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                    '<item oor:path="/org.openoffice.Setup/L10N">'
                    '<prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>%s</value></prop></item>\n'
                    '<item oor:path="/org.openoffice.Setup/L10N">'
                    '<prop oor:name="ooLocale" oor:op="fuse"><value>%s</value></prop></item>\n'
                    '</oor:items>\n' % (locale, locale))
        # Tab separated, double-quote delimited, UTF-8, cell contents as shown.
        filt = "csv:Text - txt - csv (StarCalc):9,34,76,1,,%d,false,true,true" % lang
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", filt, "--outdir", tmp, xlsx],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
        shutil.move(os.path.join(tmp, "numbers.csv"), out)


def main():
    xlsx = os.path.join(HERE, "numbers.xlsx")
    build_workbook(xlsx)
    write_expected(xlsx, os.path.join(HERE, "numbers_expected.tsv"))
    for locale, lang in LOCALES:
        export(xlsx, locale, lang, os.path.join(HERE, "numbers_%s.tsv" % locale))


if __name__ == "__main__":
    main()
