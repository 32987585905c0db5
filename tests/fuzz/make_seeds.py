#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz targets into corpus/<target>/.

The seeds are committed; rerun after changing the lists below. The xlsx_load
and zip_archive seeds are small workbooks copied from tests/data/xlsx, the
session seed the session fixture of tests/data/session.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


NUMFMT = [
    (1.5, "General"), (1234.5678, "#,##0.00"), (0.47, "# ??/??"), (3.25, "??/?,????,"),
    (-2.5, "# ?/?,???"), (45123.75, "yyyy-mm-dd hh:mm:ss.000"), (0.125, "0.00%"),
    (12345678, "0.00E+00"), (-1, '[Red]0;[Blue]-0;"zero";@'), (1.0, '[h]:mm:ss'),
    (42, '"text "0" more"'), (7, "0000"), (123456789, "#,##0,,"), (0.5, "[>=1]0.0;[<0]-0;?/8"),
    (44927, "[$-409]dddd, mmmm dd, yyyy"), (2.75, "# ??/16"),
]
for i, (v, code) in enumerate(NUMFMT):
    write("numfmt", "seed%02d" % i, struct.pack("<d", v) + bytes([i & 1]) + code.encode())

DATES = [
    ("yyyy-mm-dd", "2024-02-29"), ("dd/mm/yyyy hh24:mi:ss", "31/12/1999 23:59:59"),
    ("mon dd yyyy hh:mi AM", "Jan 05 2020 11:30 PM"), ("yyyy-mm-ddThh24:mi:ss.fffTZR", "2024-01-31T12:30:00.123+02:00"),
    ("Excel DateTime", "45123.5"), ("detect per record", "2024/01/31"), ("ISODate", 'ISODate("2024-01-31T00:00:00Z")'),
    ("yyyymmdd", "20240131"), ("dy, dd mon yyyy hh24:mi:ss GMT", "Wed, 31 Jan 2024 10:00:00 GMT"),
]
for i, (m, t) in enumerate(DATES):
    write("date_text", "seed%02d" % i, (m + "\n" + t).encode())

SHEET = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
         '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
         '<dimension ref="A1:D3"/><cols><col min="1" max="2" width="12.5" customWidth="1"/></cols><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>1.5</v></c><c r="C1" t="b"><v>1</v></c>'
         '<c r="D1" t="inlineStr"><is><t xml:space="preserve"> a &amp; b </t></is></c></row>'
         '<row r="2"><c r="A2" t="e"><v>#N/A</v></c><c r="B2"><f>B1*2</f><v>3</v></c>'
         '<c r="C2" t="str"><f t="shared" ref="C2:C3" si="0">A1&amp;"x"</f><v>yx</v></c>'
         '<c r="D2" t="d"><v>2024-01-31T12:00:00</v></c></row>'
         '<row r="3" ht="20" customHeight="1"><c r="C3" t="str"><f t="shared" si="0"/><v>zx</v></c></row>'
         '</sheetData><mergeCells count="1"><mergeCell ref="A3:B3"/></mergeCells></worksheet>')
STYLES = ('<?xml version="1.0" encoding="UTF-8"?>'
          '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<numFmts count="1"><numFmt numFmtId="164" formatCode="# ??/??"/></numFmts>'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
          '</styleSheet>')
SST = ('<?xml version="1.0" encoding="UTF-8"?>'
       '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">'
       '<si><t>plain</t></si><si><r><rPr><b/><sz val="11"/></rPr><t>rich</t></r><r><t xml:space="preserve"> run</t></r></si>'
       '</sst>')
WORKBOOK = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<workbookPr date1904="1"/><sheets><sheet name="S&amp;1" sheetId="1" r:id="rId1"/></sheets>'
            '<definedNames><definedName name="N" localSheetId="0">Sheet1!$A$1</definedName></definedNames></workbook>')
write("xlsx_parts", "full", b"\xff".join(p.encode() for p in [SHEET, STYLES, SST, WORKBOOK]))
write("xlsx_parts", "sheet_only", SHEET.encode())

XML = [
    SHEET, STYLES, SST,
    '<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "xx">]><a>&e;&#65;&#x42;<![CDATA[<raw>]]></a>',
    '<a xmlns="urn:x" xmlns:p="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><p:b p:c = \'1\' d=2/><!-- c --></a>',
]
for i, x in enumerate(XML):
    write("xml_reader", "seed%02d" % i, bytes([i * 7 % 64]) + x.encode())

# The simple DOM: the first byte picks the road (0: the DOM alone; 1 to 7: the
# text as core properties, connections, pivot cache, pivot table, VML drawing,
# chart style, chart colour style of a package, which is loaded whole).
DOM = [
    (0, '<a x="1"><b>text</b><b/><c:d xmlns:c="urn:c" y="l1\r\nl2"/></a>'),
    (1, '<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/'
        'metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title>'
        '</cp:coreProperties>'),
    (4, '<pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" cacheId="1">'
        '<location ref="A1"/></pivotTableDefinition>'),
    (5, '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel"><v:shape '
        'fillcolor="#ff0000"><x:ClientData><x:Anchor>1,2,3</x:Anchor><x:Row>0</x:Row><x:Column>1</x:Column>'
        '</x:ClientData></v:shape><v:shape/></xml>'),
    (6, '<cs:chartStyle xmlns:cs="http://schemas.microsoft.com/office/drawing/2012/chartStyle" id="201">'
        '<cs:axisTitle><cs:lnRef idx="0"/></cs:axisTitle></cs:chartStyle>'),
]
for i, (road, x) in enumerate(DOM):
    write("simple_dom", "seed%02d" % i, bytes([road]) + x.encode())

# Deep inputs: every recursive walk a file could drive is bounded, so each
# target gets a seed that nests far beyond any real file.
write("simple_dom", "deep_dom", b"\x00" + b"<a>" * 3000 + b"</a>" * 3000)
write("simple_dom", "deep_chart_style", b"\x06" + b"<cs:chartStyle xmlns:cs=\"urn:cs\">" + b"<x>" * 3000 +
      b"</x>" * 3000 + b"</cs:chartStyle>")
DRAWING_NS = ('xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
              'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
write("drawing_part", "deep_groups.xml",
      ('<xdr:wsDr %s><xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from>' % DRAWING_NS +
       '<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id="2" name="g"/></xdr:nvGrpSpPr>' * 300 +
       '</xdr:grpSp>' * 300 + '<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>').encode())
write("chart_part", "deep_effects.xml",
      ('<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
       'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:spPr><a:effectDag>' +
       '<a:cont>' * 300 + '</a:cont>' * 300 + '</a:effectDag></c:spPr></c:chartSpace>').encode())
write("formula_text", "deep_signs", b"-" * 4000 + b"1")
write("formula_text", "deep_operators", b"1" + b"*" * 2000 + b"1")
