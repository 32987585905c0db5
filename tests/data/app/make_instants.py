#!/usr/bin/python3
"""Writes the instant workbooks of tests/app/test_ImportDates.cpp at test time.

usage: make_instants.py OUT.xlsx OUT.xls

Each book has the sheets
  SecondsAM, SecondsPM  every whole second of 2024-03-04 (00:00:00 to 11:59:59,
                        12:00:00 to 23:59:59), shown yyyy-mm-dd hh:mm:ss
  Millis                12:00:00.000 to 12:00:00.999 of that day, shown
                        yyyy-mm-dd hh:mm:ss.000
with the columns ID (the second, or the millisecond, counted from the first
row's instant) and D15, D16, D17: the instant's serial as a writer keeping 15,
16 or 17 significant digits stores it (a Python writer's 00:00:16 is
45355.00018518518, a hair below the second). The .xlsx cells hold exactly
those digits; the .xls cells (make_dates.py's BIFF8 writer) the double they
read as. A day is split in two
sheets because a BIFF8 sheet holds 65,536 rows at most.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_dates  # noqa: E402

DAY = 45355  # 2024-03-04


def digits(value, n):
    return "%.*g" % (n, value)


def sheets():
    out = {}
    for name, first, count, unit, fmt in (("SecondsAM", 0, 43200, 86400, "yyyy-mm-dd hh:mm:ss"),
                                          ("SecondsPM", 43200, 43200, 86400, "yyyy-mm-dd hh:mm:ss"),
                                          ("Millis", 0, 1000, 86400000, "yyyy-mm-dd hh:mm:ss.000")):
        base = 0.5 * unit if name == "Millis" else 0
        rows = []
        for i in range(first, first + count):
            exact = DAY + (base + i) / unit
            rows.append((i, [digits(exact, n) for n in (15, 16, 17)]))
        out[name] = (fmt, ["D15", "D16", "D17"], rows)
    return out


# ---- .xlsx: the parts written by hand, so that each cell holds its digits ----
# books: sheet name -> (number format, value column names, rows of (ID, value
# texts)); the tests import this module for books of their own. The number
# format may be a list, one format per value column; a value None is no cell,
# a make_dates.Text a text cell.

def column_formats(book):
    fmt, columns = book[0], book[1]
    return list(fmt) if isinstance(fmt, (list, tuple)) else [fmt] * len(columns)


def all_formats(books):
    out = []
    for n in books:
        for f in column_formats(books[n]):
            if f not in out:
                out.append(f)
    return out

def col_name(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(ord("A") + r) + name
    return name


def write_xlsx(path, books):
    names = list(books)
    unique = all_formats(books)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/styles.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   + "".join('<Override PartName="/xl/worksheets/sheet%d.xml" '
                             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                             % (i + 1) for i in range(len(names)))
                   + '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" '
                   'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   + "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1)
                             for i, n in enumerate(names))
                   + '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   + "".join('<Relationship Id="rId%d" '
                             'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                             'Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(names)))
                   + '<Relationship Id="rId%d" '
                     'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
                     'Target="styles.xml"/></Relationships>' % (len(names) + 1))
        z.writestr("xl/styles.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   '<numFmts count="%d">' % len(unique)
                   + "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + i, f) for i, f in enumerate(unique))
                   + '</numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
                     '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
                     '<borders count="1"><border/></borders>'
                     '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
                     '<cellXfs count="%d"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                   % (len(unique) + 1)
                   + "".join('<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
                             % (164 + i) for i in range(len(unique)))
                   + '</cellXfs></styleSheet>')
        for i, n in enumerate(names):
            fmt, columns, rows = books[n]
            styles = [1 + unique.index(f) for f in column_formats(books[n])]
            parts = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                     '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                     '<row r="1">'
                     + "".join('<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (col_name(c), h)
                               for c, h in enumerate(["ID"] + columns))
                     + '</row>']
            for r, (ident, values) in enumerate(rows, start=2):
                parts.append('<row r="%d"><c r="A%d"><v>%d</v></c>' % (r, r, ident)
                             + "".join(('<c r="%s%d" t="inlineStr"><is><t>%s</t></is></c>' % (col_name(c), r, v))
                                       if isinstance(v, make_dates.Text) else
                                       '<c r="%s%d" s="%d"><v>%s</v></c>' % (col_name(c), r, styles[c - 1], v)
                                       for c, v in enumerate(values, start=1) if v is not None)
                             + '</row>')
            parts.append('</sheetData></worksheet>')
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), "".join(parts))


# ---- .xls: make_dates.py's plain BIFF8 workbook in a compound file ----

def write_xls(path, books):
    make_dates.write_biff8(path, {name: (["ID"] + book[1],
                                         [[(ident, None)] + [(v, f) for v, f in zip(values, column_formats(book))]
                                          for ident, values in book[2]])
                                  for name, book in books.items()})


def main():
    books = sheets()
    write_xlsx(sys.argv[1], books)
    write_xls(sys.argv[2], books)


if __name__ == "__main__":
    main()
