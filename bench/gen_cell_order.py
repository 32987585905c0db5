#!/usr/bin/python3
"""Writes a sheet of ROWS x COLS number cells whose cells arrive in a chosen
order, for the cell-order benchmark and tests: the same cells, the same values,
only the order of the records differs.

  gen_cell_order.py OUT xlsx|xls asc|desc [ROWS COLS]

asc writes each row's cells left to right, desc right to left (rows top to
bottom either way). xlsx: a minimal package whose sheet part lists the c
elements in that order. xls: a plain BIFF4 worksheet stream (BOF, one NUMBER
record per cell, EOF). The cell in row r, column c holds r * COLS + c.
Defaults: 16 rows of 16,000 cells; for xls, whose sheets end at column 256
(the reader leaves out cells beyond it), the same 256,000 cells as 1,000 rows
of 256. Stdlib only."""
import struct
import sys
import zipfile

from gen_periphery_xlsx import col_name


def columns(cols, order):
    return range(cols - 1, -1, -1) if order == "desc" else range(cols)


def write_xlsx(path, order, rows, cols):
    names = [col_name(c) for c in range(cols)]
    parts = []
    for r in range(rows):
        cells = "".join('<c r="%s%d"><v>%d</v></c>' % (names[c], r + 1, r * cols + c) for c in columns(cols, order))
        parts.append('<row r="%d">%s</row>' % (r + 1, cells))
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData>%s</sheetData></worksheet>' % "".join(parts))
    write_package(path, {"xl/worksheets/sheet1.xml": sheet})


def write_package(path, extra, content_types="", workbook_rels=""):
    """A one-sheet package; `extra` maps part names to their text (the sheet
    part among them), the other arguments add Override and Relationship elements."""
    files = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            + content_types + '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
            'Target="worksheets/sheet1.xml"/>' + workbook_rels + '</Relationships>',
    }
    files.update(extra)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)


def write_xls(path, order, rows, cols):
    out = bytearray(struct.pack("<HHHHH", 0x0409, 6, 0, 0x0010, 0))  # BOF: BIFF4 worksheet
    for r in range(rows):
        for c in columns(cols, order):
            out += struct.pack("<HHHHHd", 0x0203, 14, r, c, 0, float(r * cols + c))  # NUMBER
    out += struct.pack("<HH", 0x000A, 0)  # EOF
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) not in (4, 6) or sys.argv[2] not in ("xlsx", "xls") or sys.argv[3] not in ("asc", "desc"):
        sys.exit(__doc__)
    if len(sys.argv) == 6:
        rows, cols = int(sys.argv[4]), int(sys.argv[5])
    else:
        rows, cols = (16, 16000) if sys.argv[2] == "xlsx" else (1000, 256)
    (write_xlsx if sys.argv[2] == "xlsx" else write_xls)(sys.argv[1], sys.argv[3], rows, cols)


if __name__ == "__main__":
    main()
