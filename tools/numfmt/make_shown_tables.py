#!/usr/bin/python3
"""Builds workbooks of (format code, value) pairs and has a peer spreadsheet
program export them "as shown", giving the tables the formatter tests compare
against. CI only reads the committed CSVs; this script needs XlsxWriter
(python3-xlsxwriter) and, for --export, a local soffice.

    /usr/bin/python3 tools/numfmt/make_shown_tables.py --export

Writes tests/data/numfmt/shown_1900.csv and shown_1904.csv. Each row:
code (or "id:N" for a built-in format), value (as stored), shown text.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "data", "numfmt"))

# Id 0 is the "General" code below: XlsxWriter stores that code as id 0, while
# an integer 0 would become id 1.
BUILTIN_IDS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
               37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49]

NUMBER_VALUES = [0, 1, -1, 1.5, -2.5, 0.25, 1234.5678, -1234.5678, 0.005, 123456789.125, 2.675]
DATE_VALUES = [0.0625, 1.25, 45005.75, 45005.0000115741, 36526.999994, 61, 60.5, 1]
FRACTION_VALUES = [1.25, 3.14159, -0.5, 0.999, 2, 0.01, 5.0625]

NUMBER_CODES = [
    "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.0", "0.000", "#", "#.##0",
    "0000", "00.00", "$#,##0.00", "$#,##0.00_);($#,##0.00)", "#,##0.00;[Red]-#,##0.00",
    "0.00;-0.00;\"zero\"", "\"Total: \"0.00", "0.00\" kg\"", "#,##0,", "#,##0.0,,\"M\"",
    "0.0?", "0.00;@", "$###.00", "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0",
    "[Blue]0.00;[Red]-0.00", "0.00E+00", "0.0E+0", "##0.0E+0", "0.###E+00", "0E+00",
    "\\$0.00", "[$€-407] #,##0.00", "[$-409]#,##0.00", "#,##0.00 [$USD]", "0.00%;-0.00%",
    "General", "General\" units\"", "#,##0;(#,##0);\"-\"", "_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-",
]
DATE_CODES = [
    "yyyy-mm-dd", "dd/mm/yyyy", "m/d/yy", "d-mmm-yy", "dddd, mmmm d, yyyy", "ddd dd mmm yyyy",
    "mmmmm", "yy", "hh:mm", "hh:mm:ss", "h:mm AM/PM", "h:mm:ss AM/PM", "[h]:mm", "[h]:mm:ss",
    "[mm]:ss", "[ss]", "mm:ss.0", "hh:mm:ss.000", "yyyy-mm-dd hh:mm:ss", "d \"days\" h \"hours\"",
    "dd.mm.yyyy", "m/d/yyyy h:mm",
]
# Sections chosen by conditions, and which of them write the minus sign.
CONDITION_VALUES = [-15, -8, -5, -0.5, 0, 0.5, 5, 7, 150]
CONDITION_CODES = [
    "[>=100]0;0", "[<0]\"n\"0;\"p\"0", "0;[<-5]0", "[<=-10]0;0", "[<5]0;[>10]0",
    "[>0]\"pos\";[<0]\"neg\";\"zero\"", "[Red][<=-1]0.0;[Blue][>=1]0.0;0.00", "[>=10]0;[<=-10]0;0",
]
FRACTION_CODES = ["# ?/?", "# ??/??", "# ???/???", "?/?", "# ?/8", "# ??/16", "#/100", "0 ?/4"]

# The pairs the formatter must get right in any case.
KEY_PAIRS = [
    ("# ?/?", 1.25), ("[h]:mm", 0.0625), ("0000", -5), ("0.0?", 1.25), ("##0.0E+0", 123),
    ("0.0E+0", 123), ("0.00;@", -2.5), ("yyyy-mm-dd", 45005), ("$###.00", -12.3), ("0.00", 2.675),
    ("# ??/??", 3.14159),
]


def cases():
    out = []
    for i in BUILTIN_IDS:
        vals = DATE_VALUES if 14 <= i <= 22 or 45 <= i <= 47 else \
            FRACTION_VALUES if i in (12, 13) else NUMBER_VALUES
        for v in vals:
            out.append((i, v))
    for code in NUMBER_CODES:
        for v in NUMBER_VALUES:
            out.append((code, v))
    for code in DATE_CODES:
        for v in DATE_VALUES:
            out.append((code, v))
    for code in FRACTION_CODES:
        for v in FRACTION_VALUES:
            out.append((code, v))
    for code in CONDITION_CODES:
        for v in CONDITION_VALUES:
            out.append((code, v))
    out.extend(KEY_PAIRS)
    return out


def write_book(path, date1904, rows):
    wb = xlsxwriter.Workbook(path, {"date_1904": date1904, "strings_to_numbers": False})
    ws = wb.add_worksheet("Shown")
    ws.set_column(0, 0, 40)
    ws.set_column(2, 2, 60)  # wide: General must not be cut by the column width
    text = wb.add_format({"num_format": "@"})
    fmts = {}
    for r, (code, value) in enumerate(rows):
        key = code
        if key not in fmts:
            fmts[key] = wb.add_format({"num_format": code})
        ws.write_string(r, 0, f"id:{code}" if isinstance(code, int) else code, text)
        ws.write_string(r, 1, repr(float(value)), text)
        ws.write_number(r, 2, value, fmts[key])
    wb.close()


def export(xlsx, csv_out):
    soffice = shutil.which("soffice")
    if not soffice:
        sys.exit("soffice not found: install libreoffice-calc locally to export")
    outdir = os.path.dirname(xlsx)
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1",
                    "--outdir", outdir, xlsx], check=True, stdout=subprocess.DEVNULL)
    produced = os.path.splitext(xlsx)[0] + "-Shown.csv"
    if not os.path.exists(produced):
        produced = os.path.splitext(xlsx)[0] + ".csv"
    shutil.copyfile(produced, csv_out)
    shutil.rmtree(profile, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--export", action="store_true", help="run soffice and refresh the committed CSVs")
    ap.add_argument("--workdir", default=None)
    args = ap.parse_args()
    work = args.workdir or tempfile.mkdtemp(prefix="numfmt-")
    os.makedirs(work, exist_ok=True)
    rows = cases()
    for date1904 in (False, True):
        name = "shown_1904" if date1904 else "shown_1900"
        xlsx = os.path.join(work, name + ".xlsx")
        write_book(xlsx, date1904, rows)
        if args.export:
            export(xlsx, os.path.join(OUT, name + ".csv"))
    sys.stderr.write(f"{len(rows)} pairs per workbook in {work}\n")


if __name__ == "__main__":
    main()
