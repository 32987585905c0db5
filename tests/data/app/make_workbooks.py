#!/usr/bin/python3
"""Writes the end-to-end import workbooks and their "as shown" CSV files.

Three writers make the same kind of workbook: XlsxWriter (xw.xlsx), openpyxl
(op.xlsx) and LibreOffice (lo.xlsx, converted by LibreOffice from an openpyxl
file with other values). Each has a sheet "Good" whose rows all import and a
sheet "Bad" with two rows that must be rejected (a quantity written as a word,
an impossible date typed as text). LibreOffice then saves every sheet of every
workbook as CSV with "save cell contents as shown": <book>.<sheet>.csv, the
texts the sheet shows, which the import must store after converting them by
the session's masks. Needs LibreOffice (soffice) besides the two modules; run
with Debian's python3 in this folder. The outputs are committed.
"""
import datetime
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlsxwriter

HEADER = ["ID", "NAME", "AMOUNT", "QTY", "DAY", "SHIPPED"]
NAMES = ["Abbott & Sons", "Café Müller", "O'Brien, Ltd", "Fjord \"North\"", "N/A", "", "Zoë 東京"]
BAD_ROWS = {3: ("QTY", "twelve"), 6: ("DAY", "2024-02-30")}


def rows(seed, count):
    rnd = random.Random(seed)
    out = []
    for i in range(1, count + 1):
        day = datetime.date(2023, 1, 1) + datetime.timedelta(days=rnd.randrange(800))
        amount = None if i % 7 == 0 else round(rnd.uniform(-500, 250000), 2)
        shipped = datetime.date(2024, 6, 1) + datetime.timedelta(days=rnd.randrange(90))
        out.append([i, NAMES[rnd.randrange(len(NAMES))], amount, rnd.randrange(0, 5000), day, shipped])
    return out


def sheets(seed):
    good = rows(seed, 25)
    bad = rows(seed + 1, 8)
    for r in bad:
        r[0] += 100
    return [("Good", good), ("Bad", bad)]


def bad_value(sheet, row_no, col):
    if sheet != "Bad" or row_no not in BAD_ROWS:
        return None
    name, text = BAD_ROWS[row_no]
    return text if HEADER[col] == name else None


def write_xlsxwriter(path, seed):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"created": datetime.datetime(2024, 12, 12, 9, 0, 0)})
    fmts = [wb.add_format({"num_format": "0"}), None, wb.add_format({"num_format": "#,##0.00"}), None,
            wb.add_format({"num_format": "yyyy-mm-dd"}), wb.add_format({"num_format": "dd.mm.yyyy"})]
    for name, data in sheets(seed):
        ws = wb.add_worksheet(name)
        ws.write_row(0, 0, HEADER)
        for r, row in enumerate(data, start=1):
            for c, v in enumerate(row):
                bad = bad_value(name, r, c)
                if bad is not None:
                    ws.write_string(r, c, bad)
                elif v is None or v == "":
                    continue
                elif isinstance(v, str):
                    ws.write_string(r, c, v)
                elif isinstance(v, datetime.date):
                    ws.write_datetime(r, c, datetime.datetime.combine(v, datetime.time()), fmts[c])
                else:
                    ws.write_number(r, c, v, fmts[c])
    wb.close()


def write_openpyxl(path, seed):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    fmts = ["0", None, "#,##0.00", None, "yyyy-mm-dd", "dd.mm.yyyy"]
    for name, data in sheets(seed):
        ws = wb.create_sheet(name)
        ws.append(HEADER)
        for r, row in enumerate(data, start=2):
            for c, v in enumerate(row):
                bad = bad_value(name, r - 1, c)
                if bad is not None:
                    v = bad
                elif v is None or v == "":
                    continue
                cell = ws.cell(row=r, column=c + 1, value=v)
                if bad is None and fmts[c]:
                    cell.number_format = fmts[c]
    wb.properties.created = datetime.datetime(2024, 12, 12, 9, 0, 0)
    wb.save(path)


def soffice(args, cwd):
    profile = tempfile.mkdtemp(prefix="lo_profile_")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless"] + args,
                       cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_xlsxwriter(os.path.join(here, "xw.xlsx"), 1)
    write_openpyxl(os.path.join(here, "op.xlsx"), 2)
    with tempfile.TemporaryDirectory() as tmp:
        write_openpyxl(os.path.join(tmp, "lo.xlsx"), 3)
        os.mkdir(os.path.join(tmp, "out"))
        soffice(["--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", "out", "lo.xlsx"], tmp)
        shutil.copyfile(os.path.join(tmp, "out", "lo.xlsx"), os.path.join(here, "lo.xlsx"))
    # Comma, double quote, UTF-8, first line 1, cell contents as shown, every sheet.
    csv = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1"
    for book in ("xw", "op", "lo"):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copyfile(os.path.join(here, book + ".xlsx"), os.path.join(tmp, book + ".xlsx"))
            soffice(["--convert-to", csv, "--outdir", tmp, book + ".xlsx"], tmp)
            for name in ("Good", "Bad"):
                shutil.copyfile(os.path.join(tmp, "%s-%s.csv" % (book, name)),
                                os.path.join(here, "%s.%s.csv" % (book, name)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
