#!/usr/bin/python3
"""Extracts the (expected text, format code, value) rows of the format-test
workbooks in the shared corpus into one table for the formatter tests.

Run with Debian's interpreter (it has openpyxl and xlrd):
    /usr/bin/python3 tools/numfmt/extract_oracle.py [corpus/formats] > tests/data/numfmt/oracle.tsv
    /usr/bin/python3 tools/numfmt/extract_oracle.py --fractions [corpus/formats] > tests/data/numfmt/fractions.tsv

--fractions takes the fraction-format workbook instead: each formatted cell's
code and value from the workbook, its expected text from the text file that
comes with it (same rows and columns, tab-separated).

Values are kept as the raw serials stored in the file (no date conversion),
together with the workbook's 1904 flag. Rows whose value is a string or a
boolean are left out: the formatter never sees them.
Columns: file, row, expected, format, value, date1904, categories.
Text fields escape backslash, tab and newline as \\\\, \\t and \\n.
"""
import glob
import os
import sys
import warnings

import openpyxl
import xlrd

warnings.simplefilter("ignore")


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def num(v):
    if float(v).is_integer() and abs(v) < 1e15:
        return str(int(v))
    return repr(float(v))


def rows_xlsx(path):
    wb = openpyxl.load_workbook(path, data_only=True, read_only=True)
    wb._date_formats = set()  # keep raw serials: no conversion to datetime
    date1904 = 1 if wb.epoch.year == 1904 else 0
    ws = wb["Tests"]
    for i, row in enumerate(ws.iter_rows(values_only=True)):
        if i == 0:
            continue
        row = list(row) + [None] * 4
        yield i + 1, row[0], row[1], row[2], date1904, row[3]


def rows_xls(path):
    wb = xlrd.open_workbook(path)
    s = wb.sheet_by_name("Tests")
    for r in range(1, s.nrows):
        cells = s.row(r) + [None] * 4
        def val(c):
            if c is None or c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                return None
            if c.ctype == xlrd.XL_CELL_BOOLEAN:
                return bool(c.value)
            if c.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                return float(c.value)
            return c.value
        yield r + 1, val(cells[0]), val(cells[1]), val(cells[2]), wb.datemode, val(cells[3])


def fractions(folder):
    book = os.path.join(folder, "poi_54686_fraction_formats.xls")
    wb = xlrd.open_workbook(book, formatting_info=True)
    s = wb.sheet_by_index(0)
    with open(os.path.join(folder, "poi_54686_fraction_formats.txt"), encoding="utf-8") as f:
        lines = [l.rstrip("\r\n") for l in f]
    out = sys.stdout
    out.write("file\trow\texpected\tformat\tvalue\tdate1904\tcategories\n")
    kept = 0
    for r in range(1, min(s.nrows, len(lines))):
        expected = lines[r].split("\t")
        for c in range(3, s.ncols):
            cell = s.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_NUMBER or c >= len(expected):
                continue
            code = wb.format_map[wb.xf_list[cell.xf_index].format_key].format_str
            out.write("\t".join([os.path.basename(book), f"{r + 1}:{c + 1}", esc(expected[c]), esc(code),
                                 num(cell.value), str(wb.datemode), esc(s.cell_value(0, c))]) + "\n")
            kept += 1
    sys.stderr.write(f"kept {kept} fraction cells\n")


def main():
    args = sys.argv[1:]
    want_fractions = "--fractions" in args
    args = [a for a in args if a != "--fractions"]
    folder = args[0] if args else os.path.join(
        os.path.dirname(__file__), "..", "..", "..", "shared", "corpus", "formats")
    if want_fractions:
        fractions(folder)
        return
    kept = skipped = 0
    out = sys.stdout
    out.write("file\trow\texpected\tformat\tvalue\tdate1904\tcategories\n")
    files = sorted(glob.glob(os.path.join(folder, "*.xlsx"))) + \
        sorted(p for p in glob.glob(os.path.join(folder, "*.xls")) if "fraction" not in p)
    for path in files:
        reader = rows_xlsx if path.endswith(".xlsx") else rows_xls
        for rownum, expected, fmt, value, date1904, cats in reader(path):
            if expected is None and fmt is None and value is None:
                continue
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                skipped += 1
                continue
            if fmt is None:
                fmt = ""
            if expected is None:
                expected = ""
            if isinstance(expected, float):
                expected = num(expected)
            out.write("\t".join([os.path.basename(path), str(rownum), esc(str(expected)),
                                 esc(str(fmt)), num(value), str(date1904), esc(str(cats or ""))]) + "\n")
            kept += 1
    sys.stderr.write(f"kept {kept} numeric rows, skipped {skipped} string/boolean rows\n")


if __name__ == "__main__":
    main()
