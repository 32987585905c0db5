#!/usr/bin/python3
"""Writes isodates.xlsx: date cells written as ISO 8601 texts (t="d").

Sheet "Iso" holds a header row "ID", "V" and rows of IDs 1, 2, ... whose V
cells are of type d: a date and time under the General style, a day alone
under General, a date and time under the number format 0.00, and one under a
date format (d/m/yy) for comparison. Case of tests/app/test_ImportDates.cpp.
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


def rel(rid, kind, target):
    return '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (rid, REL, kind, target)


def sheet():
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c>'
            '<c r="B1" t="inlineStr"><is><t>V</t></is></c></row>']
    for i, (style, iso) in enumerate(CELLS, start=2):
        rows.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" s="%d" t="d"><v>%s</v></c></row>'
                    % (i, i, i - 1, i, style, iso))
    return '<worksheet %s><sheetData>%s</sheetData></worksheet>' % (NS, "".join(rows))


PARTS = [
    ("[Content_Types].xml",
     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
     '<Default Extension="xml" ContentType="application/xml"/>'
     '<Override PartName="/xl/workbook.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
     '<Override PartName="/xl/worksheets/sheet1.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
     '<Override PartName="/xl/styles.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>'),
    ("_rels/.rels", RELS + rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"),
    ("xl/_rels/workbook.xml.rels",
     RELS + rel("rId1", "worksheet", "worksheets/sheet1.xml") + rel("rId2", "styles", "styles.xml") + "</Relationships>"),
    ("xl/workbook.xml",
     '<workbook %s><sheets><sheet name="Iso" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS),
    ("xl/styles.xml",
     '<styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="d/m/yy"/></numFmts>'
     '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
     '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
     '<borders count="1"><border/></borders>'
     '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
     '<xf numFmtId="2" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>'
     '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/></cellXfs></styleSheet>' % NS),
    ("xl/worksheets/sheet1.xml", sheet()),
]

with zipfile.ZipFile(os.path.join(HERE, "isodates.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in PARTS:
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, text)
