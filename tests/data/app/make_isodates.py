#!/usr/bin/python3
"""Writes isodates.xlsx and isodates1904.xlsx: date cells written as ISO 8601 texts (t="d").

Sheet "Iso" holds a header row "ID", "V" and rows of IDs 1, 2, ... whose V
cells are of type d: a date and time under the General style, a day alone
under General, a date and time under the number format 0.00, and one under a
date format (d/m/yy) for comparison. Sheets "Early" and "EarlyStamps" hold
days and times before the first day of the date system (1900-01-01; in
isodates1904.xlsx, a workbook of the 1904 system, 1904-01-01) and one after
it. Cases of tests/app/test_ImportDates.cpp.
The package is written part by part with fixed entry times, so the output
does not change from run to run. Run with Debian's python3 in this folder;
the output is committed.
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
RELS = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'

# (style index, the cell's ISO text)
CELLS = [
    (0, "2021-03-04T10:00:00"),
    (0, "2024-02-29"),
    (1, "1949-12-31T23:59:59"),
    (2, "2030-01-01T08:09:10"),
]


# Sheets of the 1900 book: (name, [(style index, the cell's ISO text)]).
SHEETS = [
    ("Iso", CELLS),
    ("Early", [(0, "1899-12-31"), (0, "1899-12-30"), (0, "1800-01-01"), (2, "2024-03-04")]),
    ("EarlyStamps", [(0, "1899-12-31T06:30:00"), (0, "1900-01-01T12:00:00"), (0, "1066-10-14T09:00:00")]),
]
# The 1904 book: 1903-12-31 lies before its first day, 1904-01-01 is its day 0.
SHEETS_1904 = [("Early", [(0, "1903-12-31"), (0, "1904-01-01"), (2, "2024-03-04")])]


def rel(rid, kind, target):
    return '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (rid, REL, kind, target)


def sheet(cells):
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c>'
            '<c r="B1" t="inlineStr"><is><t>V</t></is></c></row>']
    for i, (style, iso) in enumerate(cells, start=2):
        rows.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" s="%d" t="d"><v>%s</v></c></row>'
                    % (i, i, i - 1, i, style, iso))
    return '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (NS, "".join(rows))


def parts(sheets, date1904):
    n = len(sheets)
    return [
        ("[Content_Types].xml",
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
         "".join('<Override PartName="/xl/worksheets/sheet%d.xml" '
                 'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (k + 1)
                 for k in range(n)) +
         '<Override PartName="/xl/styles.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>'),
        ("_rels/.rels", RELS + rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"),
        ("xl/_rels/workbook.xml.rels",
         RELS + "".join(rel("rId%d" % (k + 1), "worksheet", "worksheets/sheet%d.xml" % (k + 1)) for k in range(n)) +
         rel("rId%d" % (n + 1), "styles", "styles.xml") + "</Relationships>"),
        ("xl/workbook.xml",
         '<workbook %s>%s<sheets>%s</sheets></workbook>' % (
             NS, '<workbookPr date1904="1"/>' if date1904 else "",
             "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, k + 1, k + 1)
                     for k, (name, _) in enumerate(sheets)))),
        ("xl/styles.xml",
         '<styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="d/m/yy"/></numFmts>'
         '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
         '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
         '<borders count="1"><border/></borders>'
         '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
         '<xf numFmtId="2" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>'
         '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/></cellXfs></styleSheet>' % NS),
    ] + [("xl/worksheets/sheet%d.xml" % (k + 1), sheet(cells)) for k, (_, cells) in enumerate(sheets)]


for name, sheets, date1904 in [("isodates.xlsx", SHEETS, False), ("isodates1904.xlsx", SHEETS_1904, True)]:
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts(sheets, date1904):
            info = zipfile.ZipInfo(part, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
