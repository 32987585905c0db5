#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz targets into corpus/<target>/.

The seeds are committed; rerun after changing the lists below. The xlsx_load
seeds are a workbook built here with one of each construct the xlsx reader
decodes (constructs.xlsx, deflated, and constructs_stored.xlsx, whose parts a
mutation reaches as written) and small workbooks copied from the test data:
charts, pictures, notes, tables, external links, sheet settings, chart and
dialog sheets, and an encrypted package, which must be refused cleanly; and
damaged ones: unbalanced tags in a worksheet, cut relationships parts of a
drawing and a chart, start tags, attributes and references damaged in every
way the reader refuses, cell markup and string items in another namespace
than SpreadsheetML, and the damaged workbooks of tests/data/xlsx/damaged. The
zip_archive seeds are small workbooks copied from tests/data/xlsx, the
session seed the session fixture of tests/data/session.
corpus/xls_streams holds small BIFF streams that the xls targets' .seeds files
list.
Run: /usr/bin/python3 tests/fuzz/make_seeds.py
"""
import os
import shutil
import struct
import zipfile
import zlib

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
    # Texts without a format: a date form joined with a time form, a zone after it.
    ("", "04.03.2024 9:05"), ("", "Mar 4 2024 1:14:15.5 PM"), ("", "2024/03/04T13:14:15.1234567+02:00"),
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
# Whole columns and whole rows, which keep their rows or columns when moved.
write("formula_text", "whole_columns_rows", b"SUM(B:B)+SUM(1:1)+COUNT($C:D,$2:3,A1:XFD1048576)")


# ---------------------------------------------------------------------------
# The xlsx reader: one workbook holding each construct it decodes.

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PR = "http://schemas.openxmlformats.org/package/2006/relationships"
OD = NS_R + "/"
SML = 'xmlns="%s" xmlns:r="%s"' % (NS_MAIN, NS_R)
XDR = ('xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
       'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
       'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="%s"' % NS_R)
CT = "application/vnd.openxmlformats-officedocument."


def rels(*items):
    out = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">' % NS_PR
    for rid, kind, target, *external in items:
        mode = ' TargetMode="External"' if external else ""
        out += '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (
            rid, kind if kind.startswith("http") else OD + kind, target, mode)
    return out + "</Relationships>"


def png_1x1():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


# Every cell type and the values each one can hold or fail to hold.
CELLS_ROWS = (
    '<row r="1" spans="1:16" s="0" customFormat="0" ht="15" customHeight="1" x14ac:dyDescent="0.25">'
    '<c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>1.5</v></c><c r="C1" t="b"><v>1</v></c>'
    '<c r="D1" t="e"><v>#DIV/0!</v></c><c r="E1" t="str"><v>x_x000D_y</v></c>'
    '<c r="F1" t="inlineStr"><is><r><rPr><b/><sz val="11"/><color rgb="FFFF0000"/><rFont val="Arial"/></rPr>'
    '<t xml:space="preserve">rich </t></r><r><t>run</t></r><rPh sb="0" eb="1"><t>R</t></rPh></is></c>'
    '<c r="G1" t="d" s="2"><v>2024-02-29T12:00:00</v></c><c r="H1" t="d"><v>1899-12-31</v></c>'
    '<c r="I1" t="d"><v>13:14:15</v></c><c r="J1" t="inlineStr"><v>value only</v></c>'
    '<c r="K1"><v>NaN</v></c><c r="L1"><v>1e400</v></c><c r="M1" t="s"><v>99</v></c>'
    '<c r="N1" t="b"><v>yes</v></c><c r="O1" t="e"><v>#SPILL!</v></c><c r="P1" s="3"><v>-0.000001</v></c></row>'
    '<row r="2"><c r="A2"><f t="shared" ref="A2:C2" si="0">B1*2</f><v>3</v></c>'
    '<c r="B2"><f t="shared" si="0"/><v>2</v></c><c r="C2"><f t="shared" si="0"/><v>0</v></c>'
    '<c r="D2"><f t="array" ref="D2:E3" aca="1">SUM(A1:B1*{1,2})</f><v>1</v></c><c r="E2"><v>2</v></c>'
    '<c r="F2" t="str"><f>"a"&amp;Names!A1</f><v>ab</v></c><c r="G2" t="b"><f>TRUE()</f><v>1</v></c>'
    '<c r="H2" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="I2" t="d"><f>NOW()</f><v>2024-01-31T08:00:00</v></c>'
    '<c r="J2"><f ca="1" bx="1">RAND()</f></c><c r="K2"><f>SUM(Data!A1:A3)+[1]Sheet1!$A$1+Total</f><v>7</v></c></row>'
    '<row r="3"><c r="D3"><v>3</v></c><c r="E3"><v>4</v></c></row>'
    '<row r="4"><c r="A4"><f t="dataTable" ref="A4:B5" dt2D="1" dtr="1" del1="1" r1="A1" r2="B1"/><v>5</v></c>'
    '<c r="B4"><v>6</v></c></row><row r="5"><c r="A5"><v>7</v></c><c r="B5"><v>8</v></c></row>'
    '<row r="6" hidden="1" outlineLevel="1" collapsed="1"><c><v>1</v></c><c s="4"/><c r="D6" t="n"/></row>'
    '<row r="8" thickTop="1" thickBot="1" ph="1"><c r="A8" t="s"><v>1</v></c><c r="B8" t="s"><v>2</v></c></row>')

CELLS_SHEET = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<worksheet %s xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
    '<sheetPr codeName="Sheet1" filterMode="0"><tabColor rgb="FF00B050"/><outlinePr summaryBelow="0"/>'
    '<pageSetUpPr fitToPage="1"/></sheetPr><dimension ref="A1:P8"/>'
    '<sheetViews><sheetView tabSelected="1" workbookViewId="0" zoomScale="90"><pane xSplit="1" ySplit="1" '
    'topLeftCell="B2" activePane="bottomRight" state="frozen"/><selection pane="bottomRight" activeCell="B2" '
    'sqref="B2 C3:D4"/></sheetView></sheetViews>'
    '<sheetFormatPr defaultRowHeight="15" baseColWidth="10" outlineLevelRow="1"/>'
    '<cols><col min="1" max="2" width="12.5" style="1" customWidth="1"/><col min="3" max="3" width="0" hidden="1"/>'
    '<col min="4" max="16384" width="9.14" bestFit="1" outlineLevel="2" collapsed="1"/></cols>'
    '<sheetData>%s</sheetData>'
    '<sheetCalcPr fullCalcOnLoad="0"/>'
    '<sheetProtection password="CC1A" sheet="1" objects="1" scenarios="1" formatCells="0"/>'
    '<autoFilter ref="A7:C9"><filterColumn colId="0"><filters blank="1"><filter val="x"/>'
    '<dateGroupItem year="2024" month="2" dateTimeGrouping="month"/></filters></filterColumn>'
    '<filterColumn colId="1"><customFilters and="1"><customFilter operator="greaterThan" val="1"/></customFilters>'
    '</filterColumn><filterColumn colId="2"><top10 top="0" percent="1" val="10"/></filterColumn>'
    '<sortState ref="A8:C9"><sortCondition descending="1" ref="B8:B9"/></sortState></autoFilter>'
    '<mergeCells count="3"><mergeCell ref="A10:B11"/><mergeCell ref="D11:C10"/><mergeCell ref="A10:A10"/></mergeCells>'
    '<phoneticPr fontId="0" type="noConversion"/>'
    '<conditionalFormatting sqref="B1:B5 D1"><cfRule type="cellIs" dxfId="0" priority="1" operator="between">'
    '<formula>1</formula><formula>$A$1*2</formula></cfRule>'
    '<cfRule type="expression" dxfId="0" priority="2" stopIfTrue="1"><formula>MOD(ROW(),2)=0</formula></cfRule></conditionalFormatting>'
    '<conditionalFormatting sqref="A1:A5"><cfRule type="colorScale" priority="3"><colorScale>'
    '<cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/><color rgb="FFF8696B"/>'
    '<color theme="4" tint="0.5"/><color indexed="10"/></colorScale></cfRule>'
    '<cfRule type="dataBar" priority="4"><dataBar><cfvo type="num" val="0"/><cfvo type="formula" val="$B$1"/>'
    '<color rgb="FF638EC6"/></dataBar></cfRule><cfRule type="iconSet" priority="5"><iconSet iconSet="3Arrows" '
    'reverse="1"><cfvo type="percent" val="0"/><cfvo type="percent" val="33"/><cfvo type="percent" val="67"/>'
    '</iconSet></cfRule><cfRule type="top10" dxfId="0" priority="6" rank="3" bottom="1"/>'
    '<cfRule type="containsText" dxfId="0" priority="7" operator="containsText" text="a&quot;b">'
    '<formula>NOT(ISERROR(SEARCH("a""b",A1)))</formula></cfRule>'
    '<cfRule type="timePeriod" dxfId="0" priority="8" timePeriod="lastWeek"><formula>A1&lt;TODAY()</formula></cfRule>'
    '</conditionalFormatting>'
    '<dataValidations count="4"><dataValidation type="list" allowBlank="1" showInputMessage="1" '
    'showErrorMessage="1" errorTitle="E" error="bad" promptTitle="P" prompt="pick" sqref="A12:A14">'
    '<formula1>"a,b,c"</formula1></dataValidation><dataValidation type="whole" operator="between" sqref="B12">'
    '<formula1>1</formula1><formula2>Total</formula2></dataValidation>'
    '<dataValidation type="custom" errorStyle="warning" sqref="C12 D12:E13"><formula1>ISNUMBER(C12)</formula1>'
    '</dataValidation><dataValidation type="date" operator="greaterThan" imeMode="off" sqref="F12">'
    '<formula1>45000</formula1></dataValidation></dataValidations>'
    '<hyperlinks><hyperlink ref="A1" r:id="rId1" tooltip="web" display="site"/>'
    '<hyperlink ref="B8:C9" location="Names!A1" display="inside"/></hyperlinks>'
    '<printOptions gridLines="1" headings="1" horizontalCentered="1"/>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<pageSetup paperSize="9" scale="80" orientation="landscape" fitToWidth="1" fitToHeight="0" r:id="rId2"/>'
    '<headerFooter differentFirst="1"><oddHeader>&amp;L&amp;"Arial,Bold"Left&amp;CPage &amp;P of &amp;N</oddHeader>'
    '<oddFooter>&amp;R&amp;D</oddFooter><firstHeader>First</firstHeader></headerFooter>'
    '<rowBreaks count="1" manualBreakCount="1"><brk id="5" max="16383" man="1"/></rowBreaks>'
    '<colBreaks count="1" manualBreakCount="1"><brk id="3" max="1048575" man="1"/></colBreaks>'
    '<drawing r:id="rId3"/><legacyDrawing r:id="rId4"/><tableParts count="1"><tablePart r:id="rId5"/></tableParts>'
    '</worksheet>') % (SML, CELLS_ROWS)

NAMES_SHEET = (
    '<worksheet %s><sheetPr><tabColor theme="5"/></sheetPr><sheetViews><sheetView workbookViewId="0" '
    'showGridLines="0" rightToLeft="1"><pane xSplit="2000" ySplit="1500" topLeftCell="C3" activePane="bottomLeft"/>'
    '<selection pane="topRight"/><selection pane="bottomLeft" activeCell="A5" sqref="A5"/></sheetView></sheetViews>'
    '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>b</t></is></c><c r="B1"><v>45351</v></c></row>'
    '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row></sheetData>'
    '<customSheetViews><customSheetView guid="{00000000-0000-0000-0000-000000000001}" scale="75" showGridLines="0">'
    '<pane xSplit="1" topLeftCell="B1" activePane="topRight" state="frozen"/><selection pane="topRight" activeCell="B1"'
    ' sqref="B1"/><pageMargins left="0.5" right="0.5" top="1" bottom="1" header="0.5" footer="0.5"/>'
    '</customSheetView></customSheetViews>'
    '<webPublishItems count="1"><webPublishItem id="1" divId="d" sourceType="range" sourceRef="A1:B2" '
    'destinationFile="out.htm"/></webPublishItems><pivotTableParts/></worksheet>') % SML

WORKBOOK_XML = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook %s>'
    '<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="22228"/>'
    '<workbookPr defaultThemeVersion="166925" codeName="ThisWorkbook"/>'
    '<workbookProtection lockStructure="1" workbookPassword="CC1A"/>'
    '<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300" activeTab="0"/>'
    '</bookViews><sheets><sheet name="Cells" sheetId="1" r:id="rId1"/><sheet name="Names" sheetId="2" '
    'state="hidden" r:id="rId2"/></sheets><externalReferences><externalReference r:id="rId6"/></externalReferences>'
    '<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">Cells!$A$7:$C$9'
    '</definedName><definedName name="_xlnm.Print_Area" localSheetId="0">Cells!$A$1:$P$8,Cells!$A$10:$B$11'
    '</definedName><definedName name="_xlnm.Print_Titles" localSheetId="1">Names!$1:$1</definedName>'
    '<definedName name="Total" comment="sum">SUM(Cells!$B$1:$B$5)*2</definedName>'
    '<definedName name="Ext">[1]Sheet1!$A$1</definedName><definedName name="Arr">{1,2;3,"x"}</definedName>'
    '<definedName name="Bad">Cells!#REF!</definedName><definedName name="Fn" function="1" vbProcedure="1" '
    'xlm="1" functionGroupId="14" shortcutKey="k">Names!$A$1:INDEX(Names!$A:$A,COUNTA(Names!$A:$A))</definedName>'
    '</definedNames><calcPr calcId="191029" fullCalcOnLoad="0" iterate="1" iterateCount="50"/>'
    '<oleSize ref="A1:D10"/><customWorkbookViews><customWorkbookView name="v" guid="{00000000-0000-0000-0000-'
    '000000000001}" windowWidth="800" windowHeight="600" activeSheetId="1"/></customWorkbookViews>'
    '<pivotCaches><pivotCache cacheId="1" r:id="rId7"/></pivotCaches>'
    '<fileRecoveryPr repairLoad="1"/><webPublishObjects count="1"><webPublishObject id="1" divId="d" '
    'destinationFile="o.htm"/></webPublishObjects></workbook>') % SML

STYLES_XML = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet %s>'
    '<numFmts count="4"><numFmt numFmtId="164" formatCode="# ??/??"/><numFmt numFmtId="165" '
    'formatCode="[$-409]dddd, mmmm dd, yyyy;@"/><numFmt numFmtId="166" formatCode="[Red][&lt;0]0.00;[Blue]0.0%%;&quot;z&quot;;@"/>'
    '<numFmt numFmtId="167" formatCode="[h]:mm:ss.000"/></numFmts>'
    '<fonts count="3"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/>'
    '<scheme val="minor"/></font><font><b/><i/><strike/><u val="double"/><vertAlign val="superscript"/>'
    '<sz val="14"/><color rgb="FF0000FF"/><name val="Arial"/><charset val="204"/></font>'
    '<font><outline/><shadow/><condense/><extend/><sz val="8"/><color indexed="64"/><name val="Nowhere"/></font></fonts>'
    '<fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
    '<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill></fill>'
    '<fill><gradientFill degree="90"><stop position="0"><color theme="0"/></stop><stop position="1">'
    '<color theme="4"/></stop></gradientFill></fill></fills>'
    '<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>'
    '<border diagonalUp="1"><left style="thin"><color indexed="64"/></left><right style="double"><color auto="1"/>'
    '</right><top style="dashDot"/><bottom style="medium"><color rgb="FF00FF00"/></bottom><diagonal style="hair"/>'
    '</border></borders>'
    '<cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="9" fontId="1" '
    'fillId="2" borderId="1" applyNumberFormat="0"/></cellStyleXfs>'
    '<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
    '<xf numFmtId="164" fontId="1" fillId="2" borderId="1" xfId="1" applyNumberFormat="1" applyFont="1">'
    '<alignment horizontal="center" vertical="top" wrapText="1" textRotation="90" indent="1"/>'
    '<protection locked="0" hidden="1"/></xf><xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" '
    'applyNumberFormat="1"/><xf numFmtId="166" fontId="2" fillId="3" borderId="0" xfId="0"/>'
    '<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0" quotePrefix="1"/>'
    '<xf numFmtId="167" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
    '<cellStyles count="2"><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Mine" xfId="1"/>'
    '</cellStyles><dxfs count="1"><dxf><font><b/><color rgb="FF9C0006"/></font><numFmt numFmtId="168" '
    'formatCode="0.0"/><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill><border><left '
    'style="thin"/></border></dxf></dxfs><tableStyles count="0" defaultTableStyle="TableStyleMedium2"/>'
    '<colors><indexedColors><rgbColor rgb="00000000"/><rgbColor rgb="00FFFFFF"/></indexedColors><mruColors>'
    '<color rgb="FF00B050"/></mruColors></colors></styleSheet>') % SML

SST_XML = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst %s count="4" uniqueCount="3">'
    '<si><t>plain_x0041_</t></si><si><r><t>no props </t></r><r><rPr><i/><sz val="9"/><rFont val="Nowhere"/>'
    '</rPr><t>then italic</t></r></si><si><t>kanji</t><rPh sb="0" eb="5"><t>KANA</t></rPh>'
    '<phoneticPr fontId="0" type="Hiragana"/></si></sst>') % SML

DRAWING_XML = (
    '<xdr:wsDr %s><xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>17</xdr:col><xdr:colOff>0</xdr:colOff>'
    '<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>18</xdr:col><xdr:colOff>9525'
    '</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" '
    'name="Picture 1" descr="dot"><a:hlinkClick r:id="rId3"/></xdr:cNvPr><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/>'
    '</xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch>'
    '</xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9525" cy="9525"/></a:xfrm><a:prstGeom '
    'prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>'
    '<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row>'
    '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>28</xdr:row>'
    '<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="3" '
    'name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" '
    'cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
    '<c:chart r:id="rId2"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>'
    '<xdr:oneCellAnchor><xdr:from><xdr:col>10</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row>'
    '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="914400" cy="457200"/><xdr:sp macro="" textlink="$A$1">'
    '<xdr:nvSpPr><xdr:cNvPr id="4" name="Box"/><xdr:cNvSpPr txBox="1"/></xdr:nvSpPr><xdr:spPr><a:prstGeom '
    'prst="roundRect"><a:avLst><a:gd name="adj" fmla="val 20000"/></a:avLst></a:prstGeom><a:solidFill>'
    '<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill><a:ln w="12700"><a:prstDash '
    'val="dash"/></a:ln></xdr:spPr><xdr:txBody><a:bodyPr rot="0" vertOverflow="clip"/><a:lstStyle/><a:p><a:pPr '
    'algn="ctr"/><a:r><a:rPr lang="en-US" sz="1100" b="1"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
    '</a:rPr><a:t>shape text</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:oneCellAnchor>'
    '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="100" cy="100"/><xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr '
    'id="5" name="Group"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr/><xdr:cxnSp macro=""><xdr:nvCxnSpPr>'
    '<xdr:cNvPr id="6" name="Line"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr><xdr:spPr><a:prstGeom prst="line"/>'
    '</xdr:spPr></xdr:cxnSp></xdr:grpSp><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>') % XDR

CHART_XML = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><c:chartSpace '
    'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><c:date1904 val="0"/>'
    '<c:roundedCorners val="0"/><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Title</a:t></a:r></a:p>'
    '</c:rich></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/><c:plotArea><c:layout/>'
    '<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/><c:ser><c:idx val="0"/>'
    '<c:order val="0"/><c:tx><c:strRef><c:f>Cells!$A$1</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0">'
    '<c:v>s</c:v></c:pt></c:strCache></c:strRef></c:tx><c:spPr><a:solidFill><a:srgbClr val="4472C4"/></a:solidFill>'
    '</c:spPr><c:dLbls><c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/><c:showSerName val="0"/>'
    '<c:showPercent val="0"/><c:showBubbleSize val="0"/></c:dLbls><c:cat><c:numRef><c:f>Cells!$A$2:$C$2</c:f>'
    '<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="3"/><c:pt idx="0"><c:v>3</c:v></c:pt>'
    '</c:numCache></c:numRef></c:cat><c:val><c:numLit><c:ptCount val="2"/><c:pt idx="1"><c:v>2.5</c:v></c:pt>'
    '</c:numLit></c:val></c:ser><c:gapWidth val="150"/><c:axId val="10"/><c:axId val="20"/></c:barChart>'
    '<c:lineChart><c:grouping val="standard"/><c:ser><c:idx val="1"/><c:order val="1"/><c:marker><c:symbol '
    'val="diamond"/></c:marker><c:val><c:numRef><c:f>Names!$A$2:$B$2</c:f></c:numRef></c:val><c:smooth val="1"/>'
    '</c:ser><c:marker val="1"/><c:axId val="10"/><c:axId val="20"/></c:lineChart>'
    '<c:catAx><c:axId val="10"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
    '<c:axPos val="b"/><c:crossAx val="20"/><c:crosses val="autoZero"/></c:catAx><c:valAx><c:axId val="20"/>'
    '<c:scaling><c:orientation val="minMax"/><c:max val="10"/></c:scaling><c:delete val="0"/><c:axPos val="l"/>'
    '<c:majorGridlines/><c:numFmt formatCode="0.0" sourceLinked="0"/><c:crossAx val="10"/></c:valAx></c:plotArea>'
    '<c:legend><c:legendPos val="r"/><c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/></c:chart>'
    '<c:printSettings><c:pageMargins b="0.75" l="0.7" r="0.7" t="0.75" header="0.3" footer="0.3"/></c:printSettings>'
    '</c:chartSpace>') % NS_R

COMMENTS_XML = (
    '<comments %s><authors><author>Ann</author><author>Bob</author></authors><commentList>'
    '<comment ref="B1" authorId="0"><text><r><rPr><b/><sz val="9"/><rFont val="Tahoma"/></rPr><t>Ann:</t></r>'
    '<r><t xml:space="preserve"> a note</t></r></text></comment><comment ref="C2" authorId="1">'
    '<text><t>plain note</t></text></comment><comment ref="ZZZ0" authorId="9"><text><t>nowhere</t></text>'
    '</comment></commentList></comments>') % SML

VML_XML = (
    '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
    'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/>'
    '</o:shapelayout><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe">'
    '<v:stroke joinstyle="miter"/></v:shapetype><v:shape id="_x0000_s1025" type="#_x0000_t202" '
    'style="position:absolute;visibility:hidden" fillcolor="#ffffe1" o:insetmode="auto"><v:fill color2="#ffffe1"/>'
    '<v:textbox/><x:ClientData ObjectType="Note"><x:MoveWithCells/><x:Anchor>2, 15, 0, 2, 4, 15, 4, 4</x:Anchor>'
    '<x:AutoFill>False</x:AutoFill><x:Row>0</x:Row><x:Column>1</x:Column><x:Visible/></x:ClientData></v:shape>'
    '<v:shape fillcolor="blue"><x:ClientData ObjectType="Note"><x:Anchor>x, 1</x:Anchor><x:Row>1</x:Row>'
    '<x:Column>2</x:Column></x:ClientData></v:shape></xml>')

TABLE_XML = (
    '<table %s id="1" name="Table1" displayName="Table1" ref="A7:C9" totalsRowCount="1" tableType="queryTable">'
    '<autoFilter ref="A7:C8"/><tableColumns count="3"><tableColumn id="1" name="A" queryTableFieldId="1"/>'
    '<tableColumn id="2" name="B" totalsRowFunction="sum"/><tableColumn id="3" name="C" '
    'totalsRowFunction="custom"><calculatedColumnFormula>Table1[[#This Row],[B]]*2</calculatedColumnFormula>'
    '<totalsRowFormula>SUBTOTAL(109,[C])</totalsRowFormula></tableColumn></tableColumns>'
    '<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showRowStripes="1"/></table>') % SML

QUERY_TABLE_XML = (
    '<queryTable %s name="q" connectionId="1" autoFormatId="16" applyNumberFormats="0"><queryTableRefresh '
    'nextId="2"><queryTableFields count="1"><queryTableField id="1" name="A" tableColumnId="1"/></queryTableFields>'
    '</queryTableRefresh></queryTable>') % SML

PIVOT_CACHE_XML = (
    '<pivotCacheDefinition %s r:id="rId1" refreshOnLoad="1" recordCount="2"><cacheSource type="worksheet">'
    '<worksheetSource ref="A1:B2" sheet="Names"/></cacheSource><cacheFields count="2"><cacheField name="b" '
    'numFmtId="0"><sharedItems count="1"><s v="b"/></sharedItems></cacheField><cacheField name="n" numFmtId="0">'
    '<sharedItems containsNumber="1" minValue="1" maxValue="45351"/></cacheField></cacheFields>'
    '</pivotCacheDefinition>') % SML

PIVOT_RECORDS_XML = ('<pivotCacheRecords %s count="1"><r><x v="0"/><n v="2"/></r></pivotCacheRecords>') % SML

PIVOT_TABLE_XML = (
    '<pivotTableDefinition %s name="P1" cacheId="1" dataCaption="Values" updatedVersion="6"><location '
    'ref="A1:B3" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/><pivotFields count="2"><pivotField '
    'axis="axisRow" showAll="0"><items count="2"><item x="0"/><item t="default"/></items></pivotField><pivotField '
    'dataField="1" showAll="0"/></pivotFields><rowFields count="1"><field x="0"/></rowFields><dataFields '
    'count="1"><dataField name="Sum of n" fld="1" baseField="0" baseItem="0"/></dataFields>'
    '</pivotTableDefinition>') % SML

EXTERNAL_LINK_XML = (
    '<externalLink %s><externalBook r:id="rId1"><sheetNames><sheetName val="Sheet1"/></sheetNames><definedNames>'
    '<definedName name="X" refersTo="Sheet1!$A$1" sheetId="0"/></definedNames><sheetDataSet><sheetData sheetId="0" '
    'refreshError="0"><row r="1"><cell r="A1"><v>5</v></cell><cell r="B1" t="str"><v>t</v></cell><cell r="C1" '
    't="b"><v>1</v></cell><cell r="D1" t="e"><v>#N/A</v></cell><cell r="E1" t="n"><v>NaN</v></cell></row>'
    '</sheetData></sheetDataSet></externalBook></externalLink>') % SML

CONNECTIONS_XML = (
    '<connections %s><connection id="1" name="q" type="1" refreshedVersion="6" background="1" saveData="1">'
    '<dbPr connection="DSN=x;" command="select 1" commandType="2"/></connection></connections>') % SML

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types '
    'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
    '<Default Extension="bin" ContentType="%sspreadsheetml.printerSettings"/>'
    '<Default Extension="vml" ContentType="%svmlDrawing"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="%sspreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sspreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="%sspreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="%sspreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="%sspreadsheetml.sharedStrings+xml"/>'
    '<Override PartName="/xl/drawings/drawing1.xml" ContentType="%sdrawing+xml"/>'
    '<Override PartName="/xl/charts/chart1.xml" ContentType="%sdrawingml.chart+xml"/>'
    '<Override PartName="/xl/comments1.xml" ContentType="%sspreadsheetml.comments+xml"/>'
    '<Override PartName="/xl/tables/table1.xml" ContentType="%sspreadsheetml.table+xml"/>'
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '</Types>') % ((CT,) * 11)

CONSTRUCTS = [
    ("[Content_Types].xml", CONTENT_TYPES),
    ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"),
                         ("rId2", NS_PR + "/metadata/core-properties", "docProps/core.xml"),
                         ("rId3", "extended-properties", "docProps/app.xml"))),
    ("docProps/core.xml", '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/'
                          'core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/'
                          'dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>T</dc:title>'
                          '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T00:00:00Z</dcterms:created>'
                          '</cp:coreProperties>'),
    ("docProps/app.xml", '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
                         '<Application>x</Application></Properties>'),
    ("xl/workbook.xml", WORKBOOK_XML),
    ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"),
                                        ("rId2", "worksheet", "worksheets/sheet2.xml"),
                                        ("rId3", "styles", "styles.xml"), ("rId4", "sharedStrings", "sharedStrings.xml"),
                                        ("rId5", "connections", "connections.xml"),
                                        ("rId6", "externalLink", "externalLinks/externalLink1.xml"),
                                        ("rId7", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"),
                                        ("rId8", "theme", "theme/theme1.xml"),
                                        ("rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                                         "vbaProject.bin"))),
    ("xl/styles.xml", STYLES_XML),
    ("xl/sharedStrings.xml", SST_XML),
    ("xl/connections.xml", CONNECTIONS_XML),
    ("xl/theme/theme1.xml", '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="t">'
                            '<a:themeElements/></a:theme>'),
    ("xl/vbaProject.bin", "\xd0\xcf\x11\xe0 not a compound file"),
    ("xl/externalLinks/externalLink1.xml", EXTERNAL_LINK_XML),
    ("xl/externalLinks/_rels/externalLink1.xml.rels",
     rels(("rId1", "externalLinkPath", "file:///C:/other.xlsx", True))),
    ("xl/pivotCache/pivotCacheDefinition1.xml", PIVOT_CACHE_XML),
    ("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
     rels(("rId1", "pivotCacheRecords", "pivotCacheRecords1.xml"))),
    ("xl/pivotCache/pivotCacheRecords1.xml", PIVOT_RECORDS_XML),
    ("xl/worksheets/sheet1.xml", CELLS_SHEET),
    ("xl/worksheets/_rels/sheet1.xml.rels",
     rels(("rId1", "hyperlink", "https://example.com/a?b=1&amp;c", True),
          ("rId2", "printerSettings", "../printerSettings/printerSettings1.bin"),
          ("rId3", "drawing", "../drawings/drawing1.xml"), ("rId4", "vmlDrawing", "../drawings/vmlDrawing1.vml"),
          ("rId5", "table", "../tables/table1.xml"), ("rId6", "comments", "../comments1.xml"))),
    ("xl/printerSettings/printerSettings1.bin", "\x00" * 64),
    ("xl/worksheets/sheet2.xml", NAMES_SHEET),
    ("xl/worksheets/_rels/sheet2.xml.rels", rels(("rId1", "pivotTable", "../pivotTables/pivotTable1.xml"))),
    ("xl/pivotTables/pivotTable1.xml", PIVOT_TABLE_XML),
    ("xl/pivotTables/_rels/pivotTable1.xml.rels",
     rels(("rId1", "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml"))),
    ("xl/drawings/drawing1.xml", DRAWING_XML),
    ("xl/drawings/_rels/drawing1.xml.rels",
     rels(("rId1", "image", "../media/image1.png"), ("rId2", "chart", "../charts/chart1.xml"),
          ("rId3", "hyperlink", "https://example.com/", True))),
    ("xl/media/image1.png", png_1x1()),
    ("xl/charts/chart1.xml", CHART_XML),
    ("xl/drawings/vmlDrawing1.vml", VML_XML),
    ("xl/comments1.xml", COMMENTS_XML),
    ("xl/tables/table1.xml", TABLE_XML),
    ("xl/tables/_rels/table1.xml.rels", rels(("rId1", "queryTable", "../queryTables/queryTable1.xml"))),
    ("xl/queryTables/queryTable1.xml", QUERY_TABLE_XML),
]


def package(parts, compression):
    """The parts as a ZIP package with fixed entry times, so the output does not change from run to run."""
    path = os.path.join(HERE, "corpus", "tmp.zip")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = compression
            z.writestr(info, data if isinstance(data, bytes) else data.encode("latin-1" if "\xd0" in data else "utf-8"))
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


write("xlsx_load", "constructs.xlsx", package(CONSTRUCTS, zipfile.ZIP_DEFLATED))
write("xlsx_load", "constructs_stored.xlsx", package(CONSTRUCTS, zipfile.ZIP_STORED))

# Shared formulas whose references carry a sheet or a range of sheets.
SML = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
write("xlsx_load", "shared_formulas3d.xlsx", package([
    ("[Content_Types].xml", CONTENT_TYPES),
    ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"))),
    ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"),
                                        ("rId2", "worksheet", "worksheets/sheet2.xml"),
                                        ("rId3", "worksheet", "worksheets/sheet3.xml"))),
    ("xl/workbook.xml", '<workbook %s><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
                        '<sheet name="Sheet2" sheetId="2" r:id="rId2"/><sheet name="Sheet3" sheetId="3" r:id="rId3"/>'
                        '</sheets></workbook>' % SML),
    ("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData><row r="1">'
     '<c r="A1"><f t="shared" ref="A1:B3" si="0">Sheet2!B1*2+SUM(Sheet2!C:C)+B1</f><v>0</v></c>'
     '<c r="B1"><f t="shared" si="0"/><v>0</v></c>'
     '<c r="D1"><f t="shared" ref="D1:E2" si="1">SUM(Sheet2:Sheet3!A1:B2)+SUM(Sheet2:Sheet3!1:1)+Sheet2!XFD1</f>'
     '<v>0</v></c><c r="E1"><f t="shared" si="1"/><v>0</v></c></row>'
     '<row r="2"><c r="A2"><f t="shared" si="0"/><v>0</v></c><c r="D2"><f t="shared" si="1"/><v>0</v></c>'
     '<c r="E2"><f t="shared" si="1"/><v>0</v></c></row>'
     '<row r="3"><c r="B3"><f t="shared" si="0"/><v>0</v></c></row></sheetData></worksheet>' % SML),
    ("xl/worksheets/sheet2.xml", '<worksheet %s><sheetData/></worksheet>' % SML),
    ("xl/worksheets/sheet3.xml", '<worksheet %s><sheetData/></worksheet>' % SML),
], zipfile.ZIP_STORED))

# Workbooks of the test data, each a producer's way of writing a construct.
TESTS = os.path.dirname(HERE)
for source in ["data/xlsx/periphery.xlsx", "data/xlsx/chartsheet.xlsx", "data/xlsx/dialogsheet.xlsx",
               "data/xlsx/olealt.xlsx", "data/xlsx/opx_isodates.xlsx", "data/xlsx/xw_shared.xlsx",
               "data/xlsx/anycase.xlsx", "data/xlsx/parts/xw_notes.xlsx", "data/xlsx/parts/lo_notes.xlsx",
               "data/xlsx/parts/xw_pictures.xlsx", "data/xlsx/parts/xw_table.xlsx", "data/xlsx/parts/lo_xlink.xlsx",
               "data/chart/openpyxl_charts.xlsx", "data/drawing/scripted_shapes.xlsx",
               "data/xls/cfb_encrypted_package.xlsx", "data/xlsx/formula_texts.xlsx"]:
    shutil.copyfile(os.path.join(TESTS, source), os.path.join(HERE, "corpus", "xlsx_load", os.path.basename(source)))

# The parts target: the same worksheet, style sheet, shared strings and
# workbook part, without what only relationships reach.
PARTS_SHEET = CELLS_SHEET
for cut in ['<hyperlink ref="A1" r:id="rId1" tooltip="web" display="site"/>', ' r:id="rId2"',
            '<drawing r:id="rId3"/><legacyDrawing r:id="rId4"/><tableParts count="1"><tablePart r:id="rId5"/></tableParts>']:
    PARTS_SHEET = PARTS_SHEET.replace(cut, "")
PARTS_WORKBOOK = WORKBOOK_XML
for cut in ['<sheet name="Names" sheetId="2" state="hidden" r:id="rId2"/>',
            '<externalReferences><externalReference r:id="rId6"/></externalReferences>',
            '<pivotCaches><pivotCache cacheId="1" r:id="rId7"/></pivotCaches>']:
    PARTS_WORKBOOK = PARTS_WORKBOOK.replace(cut, "")
PARTS_WORKBOOK = PARTS_WORKBOOK.replace('r:id="rId1"', 'r:id="rId1"')
write("xlsx_parts", "constructs", b"\xff".join(p.encode() for p in [PARTS_SHEET, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
write("xlsx_parts", "constructs_1904", b"\xff".join(p.encode() for p in [
    PARTS_SHEET, STYLES_XML, SST_XML, PARTS_WORKBOOK.replace('<workbookPr ', '<workbookPr date1904="1" ')]))

# Damaged XML: end tags left out, one too many, naming another element, text
# after the root; and relationships parts of a drawing and a chart cut short.
# Each must fail the load with the reader's message or cost only its part.
def unbalanced(xml, how):
    """The markup with one end tag changed: "drop" the first </c>, "extra" a
    second one after it, "swap" it for </row>, "tail" text after the root."""
    at = xml.index("</c>")
    if how == "drop":
        return xml[:at] + xml[at + 4:]
    if how == "extra":
        return xml[:at + 4] + "</c>" + xml[at + 4:]
    if how == "swap":
        return xml[:at] + "</row>" + xml[at + 4:]
    return xml + "<tail/>"


for how in ("drop", "extra", "swap", "tail"):
    write("xlsx_parts", "unbalanced_" + how,
          b"\xff".join(p.encode() for p in [unbalanced(PARTS_SHEET, how), STYLES_XML, SST_XML, PARTS_WORKBOOK]))
write("xlsx_parts", "sst_row_end_missing", b"\xff".join(p.encode() for p in [
    PARTS_SHEET, STYLES_XML, SST_XML.replace("</si>", "", 1), PARTS_WORKBOOK]))
write("xlsx_parts", "styles_end_swapped", b"\xff".join(p.encode() for p in [
    PARTS_SHEET, STYLES_XML.replace("</fonts>", "</fills>", 1), SST_XML, PARTS_WORKBOOK]))


def damaged(edit):
    """CONSTRUCTS with edit(name, data) applied, stored so that mutations reach the XML."""
    return package([(n, edit(n, d)) for n, d in CONSTRUCTS], zipfile.ZIP_STORED)


def cut_half(target):
    return lambda n, d: d[: len(d) // 2] if n == target else d


CHART_RELS = rels(("rId1", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style1.xml"))
write("xlsx_load", "unbalanced_sheet.xlsx", damaged(
    lambda n, d: unbalanced(d, "drop") if n == "xl/worksheets/sheet1.xml" else d))
write("xlsx_load", "drawing_rels_cut.xlsx", damaged(cut_half("xl/drawings/_rels/drawing1.xml.rels")))
write("xlsx_load", "chart_rels_cut.xlsx", package(
    [(n, d) for n, d in CONSTRUCTS] + [("xl/charts/_rels/chart1.xml.rels", CHART_RELS[: len(CHART_RELS) // 2])],
    zipfile.ZIP_STORED))
# Start tags and references that are not well-formed: each damage of a start
# tag, an attribute and a reference, in a cell's start tag of the worksheet
# and in the shared strings' text, for the three XML targets.
TAG_DAMAGES = [
    ("eq_dash", 't="s"', 't-"s"'), ("bare_name", 't="s"', "t"), ("eq_missing", 't="s"', 't "s"'),
    ("eq_doubled", 't="s"', 't=="s"'), ("unquoted", 't="s"', "t=s"), ("open_quote_lost", 't="s"', 't=s"'),
    ("close_quote_lost", 't="s"', 't="s'), ("bad_name_byte", 't="s"', 't!="s"'), ("twice", 't="s"', 't="s" t="s"'),
    ("stray_byte", 't="s"', 't="s" !'), ("no_space", 't="s"', 't="s"x="1"'), ("lt_in_value", 't="s"', 't="<s"'),
]
REF_DAMAGES = [("undefined", "&nbsp;"), ("bare_amp", "& "), ("no_semicolon", "&amp "), ("bad_hex", "&#xZZ;"),
               ("no_digits", "&#;"), ("control", "&#1;"), ("surrogate", "&#xD800;"), ("past_unicode", "&#x110000;")]
LOAD_DAMAGES = {"eq_dash", "bare_name", "close_quote_lost", "twice", "undefined", "bare_amp", "control"}
DMG_CELL = '<c r="A1" t="s"><v>0</v></c>'
assert DMG_CELL in CELLS_SHEET and "<t>" in SST_XML
for name, old, new in TAG_DAMAGES:
    sheet = CELLS_SHEET.replace(DMG_CELL, DMG_CELL.replace(old, new), 1)
    write("xml_reader", "tag_" + name, bytes([len(name)]) + sheet.encode())
    write("xlsx_parts", "tag_" + name, b"\xff".join(p.encode() for p in [sheet, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
    if name in LOAD_DAMAGES:  # whole packages for a few: the parts target takes every form
        write("xlsx_load", "tag_" + name + ".xlsx", damaged(
            lambda n, d, sheet=sheet: sheet if n == "xl/worksheets/sheet1.xml" else d))
for name, ref in REF_DAMAGES:
    sst = SST_XML.replace("<t>", "<t>" + ref, 1)
    write("xml_reader", "ref_" + name, bytes([0x80 | len(name)]) + sst.encode())
    write("xml_reader", "ref_value_" + name, bytes([len(name)]) + CELLS_SHEET.replace(
        DMG_CELL, DMG_CELL.replace('r="A1"', 'r="' + ref + 'A1"'), 1).encode())
    write("xlsx_parts", "ref_" + name, b"\xff".join(p.encode() for p in [PARTS_SHEET, STYLES_XML, sst, PARTS_WORKBOOK]))
    if name in LOAD_DAMAGES:
        write("xlsx_load", "ref_" + name + ".xlsx", damaged(
            lambda n, d, sst=sst: sst if n == "xl/sharedStrings.xml" else d))
write("xml_reader", "text_before_root", bytes([3]) + b"x" + SST_XML.encode())
# Namespace prefixes, declared entities, sheet names that differ only in case
# and a shared formula into another workbook: each sound, and damaged as the
# reader refuses it (an unbound prefix on an element, an attribute and the
# root, an external entity, one holding markup, one referring to itself, a
# billion laughs, a document type declaration cut short).
LAUGHS = "".join('<!ENTITY l%d "%s">' % (i, "&l%d;" % (i - 1) * 10 if i else "AAAAAAAAAA") for i in range(10))
ENTITY_FORMS = [
    ("entity_declared", '<!DOCTYPE sst [<!ENTITY e "x&#38;#60;y"><!ENTITY f "&e;&e;">]>', "&f;"),
    ("entity_external", '<!DOCTYPE sst [<!ENTITY e SYSTEM "file:///etc/passwd">]>', "&e;"),
    ("entity_markup", '<!DOCTYPE sst [<!ENTITY e "<b>x</b>">]>', "&e;"),
    ("entity_loop", '<!DOCTYPE sst [<!ENTITY e "&f;"><!ENTITY f "&e;">]>', "&e;"),
    ("entity_laughs", "<!DOCTYPE sst [" + LAUGHS + "]>", "&l9;"),
    ("entity_doctype_cut", '<!DOCTYPE sst [<!ENTITY e "x"', "&e;"),
    ("entity_parameter", "<!DOCTYPE sst [<!ENTITY % p \"<!ENTITY e 'v'>\"> %p;]>", "&e;"),
    ("entity_parameter_external", '<!DOCTYPE sst [<!ENTITY % p SYSTEM "file:///etc/passwd"> %p;]>', "&e;"),
]
SST_BODY = SST_XML[SST_XML.index("<sst"):]
for name, doctype, ref in ENTITY_FORMS:
    sst = doctype + SST_BODY.replace("<t>", "<t>" + ref, 1)
    write("xml_reader", name, bytes([0x80 | len(name)]) + sst.encode())
    write("xlsx_parts", name, b"\xff".join(p.encode() for p in [PARTS_SHEET, STYLES_XML, sst, PARTS_WORKBOOK]))
    write("xlsx_load", name + ".xlsx", damaged(lambda n, d, sst=sst: sst if n == "xl/sharedStrings.xml" else d))
PREFIX_FORMS = [
    ("prefix_declared", DMG_CELL, '<y:c xmlns:y="%s" r="A1" t="s" y:extra="1"><y:v>0</y:v></y:c>' % NS_MAIN),
    ("prefix_undeclared", DMG_CELL, '<y:c r="A1" t="s"><y:v>0</y:v></y:c>'),
    ("prefix_undeclared_attribute", DMG_CELL, '<c r="A1" t="s" y:extra="1"><v>0</v></c>'),
    ("prefix_undeclared_on_root", "<worksheet ", "<y:worksheet "),
    ("prefix_xml", DMG_CELL, '<c r="A1" t="s" xml:lang="en"><v>0</v></c>'),
]
# Two damages at once: an undeclared prefix in a part whose document type
# declares an entity that one of its cells uses.
PREFIX_FORMS.append(("prefix_undeclared_entity_declared", DMG_CELL,
                     '<c r="A1" t="inlineStr"><is><t>a&e;b</t></is><y:v>0</y:v></c>'))
for name, old, new in PREFIX_FORMS:
    sheet = CELLS_SHEET.replace(old, new, 1)
    if name == "prefix_undeclared_on_root":
        sheet = sheet.replace("</worksheet>", "</y:worksheet>")
    if name == "prefix_undeclared_entity_declared":
        sheet = sheet.replace("<worksheet ", '<!DOCTYPE worksheet [<!ENTITY e "x">]><worksheet ', 1)
    write("xml_reader", name, bytes([len(name)]) + sheet.encode())
    write("xlsx_parts", name, b"\xff".join(p.encode() for p in [sheet, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
    write("xlsx_load", name + ".xlsx", damaged(
        lambda n, d, sheet=sheet: sheet.encode() if n == "xl/worksheets/sheet1.xml" else d))
# Cell markup in another namespace than SpreadsheetML: a cell, a value, an
# inline text and a row (left out and told), the main namespace under a prefix
# and in its strict form (read), one in a namespace mc:Ignorable lists (passed
# over quietly); and a string item of the shared strings (left out, keeping
# its index).
NS_STRICT = "http://purl.oclc.org/ooxml/spreadsheetml/main"
NAMESPACE_FORMS = [
    ("ns_foreign_cell", DMG_CELL, '<c xmlns="urn:other" r="A1" t="s"><v>0</v></c>'),
    ("ns_foreign_value", DMG_CELL, '<c r="A1" t="s"><v xmlns="urn:other">0</v></c>'),
    ("ns_foreign_inline_text", DMG_CELL, '<c r="A1" t="inlineStr"><is><t xmlns="urn:other">x</t></is></c>'),
    ("ns_foreign_row", '<row r="1"', '<row xmlns="urn:other" r="1"'),
    ("ns_prefixed_main", DMG_CELL, '<x:c xmlns:x="%s" r="A1" t="s"><x:v>0</x:v></x:c>' % NS_MAIN),
    ("ns_ignorable_cell", DMG_CELL, DMG_CELL + '<x14ac:c r="P1"><x14ac:v>1</x14ac:v></x14ac:c>'),
    ("ns_strict", NS_MAIN, NS_STRICT),
]
for name, old, new in NAMESPACE_FORMS:
    assert old in CELLS_SHEET, name
    sheet = CELLS_SHEET.replace(old, new, 1)
    write("xml_reader", name, bytes([len(name)]) + sheet.encode())
    write("xlsx_parts", name, b"\xff".join(p.encode() for p in [sheet, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
    write("xlsx_load", name + ".xlsx", damaged(
        lambda n, d, sheet=sheet: sheet.encode() if n == "xl/worksheets/sheet1.xml" else d))
# Comments, processing instructions and foreign elements inside texts: a
# value, an inline text and a string item (read whole around them).
TEXT_MARKUP_FORMS = [
    ("text_comment_in_value", '<v>1.5</v>', '<v>1<!-- c -->.5</v>'),
    ("text_pi_in_value", '<v>1.5</v>', '<v>1<?p x?>.5</v>'),
    ("text_foreign_in_value", '<v>1.5</v>', '<v>1<x:b xmlns:x="urn:other">q</x:b>.5</v>'),
    ("text_markup_in_inline_text", '<c r="C1" t="b"><v>1</v></c>',
     '<c r="C1" t="inlineStr"><is><t><!--c-->a<?p?>b<x:b xmlns:x="urn:other"/>c</t></is></c>'),
]
for name, old, new in TEXT_MARKUP_FORMS:
    assert old in CELLS_SHEET, name
    sheet = CELLS_SHEET.replace(old, new, 1)
    write("xml_reader", name, bytes([len(name)]) + sheet.encode())
    write("xlsx_parts", name, b"\xff".join(p.encode() for p in [sheet, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
    write("xlsx_load", name + ".xlsx", damaged(
        lambda n, d, sheet=sheet: sheet.encode() if n == "xl/worksheets/sheet1.xml" else d))
# Bytes that are no UTF-8 (a stray byte, an overlong form, a surrogate half,
# a code point past U+10FFFF, a character cut short) in a value, an inline
# text, an attribute value and a name; and texts that go on behind a child:
# nested 20 deep, and 70,000 bytes behind it.
BAD_BYTES = [("ff", b"\xff"), ("overlong", b"\xc0\xaf"), ("surrogate", b"\xed\xa0\x80"),
             ("past_max", b"\xf4\x90\x80\x80"), ("cut", b"\xe2\x82")]
NESTED = "".join('<u:n xmlns:u="urn:other">x' for _ in range(20)) + "y</u:n>" * 20
CHILD_FORMS = [
    ("text_nested_20", '<c r="C1" t="inlineStr"><is><t>a' + NESTED + 'b</t></is></c>'),
    ("text_70000_behind_child", '<c r="C1" t="inlineStr"><is><t>a<x:b xmlns:x="urn:other"/>' + "q" * 70000 + '</t></is></c>'),
]
for name, new in CHILD_FORMS:
    sheet = CELLS_SHEET.replace('<c r="C1" t="b"><v>1</v></c>', new, 1)
    write("xml_reader", name, bytes([len(name)]) + sheet.encode())
    write("xlsx_parts", name, b"\xff".join(p.encode() for p in [sheet, STYLES_XML, SST_XML, PARTS_WORKBOOK]))
    write("xlsx_load", name + ".xlsx", damaged(
        lambda n, d, sheet=sheet: sheet.encode() if n == "xl/worksheets/sheet1.xml" else d))
for name, bad in BAD_BYTES:
    forms = [
        ("bytes_%s_in_inline_text" % name, '<c r="C1" t="b"><v>1</v></c>',
         '<c r="C1" t="inlineStr"><is><t>a'.encode() + bad + b'b</t></is></c>'),
        ("bytes_%s_in_value" % name, '<v>1.5</v>', b"<v>1" + bad + b".5</v>"),
        ("bytes_%s_in_attribute" % name, '<row r="1"', b'<row r="1" spans="1' + bad + b'"'),
        ("bytes_%s_in_name" % name, '<c r="C1" t="b"><v>1</v></c>', b'<c r="C1" t="b"><v>1</v><x' + bad + b'/></c>'),
    ]
    for form, old, new in forms:
        assert old in CELLS_SHEET, form
        sheet = CELLS_SHEET.encode().replace(old.encode(), new, 1)
        write("xml_reader", form, bytes([len(form)]) + sheet)
        write("xlsx_parts", form, b"\xff".join([sheet, STYLES_XML.encode(), SST_XML.encode(), PARTS_WORKBOOK.encode()]))
        write("xlsx_load", form + ".xlsx", damaged(
            lambda n, d, sheet=sheet: sheet if n == "xl/worksheets/sheet1.xml" else d))
    sst = SST_XML.encode().replace(b"<t>", b"<t>s" + bad, 1)
    write("xml_reader", "bytes_%s_in_string_item" % name, bytes([0x80 | 9]) + sst)
    write("xlsx_parts", "bytes_%s_in_string_item" % name, b"\xff".join([
        PARTS_SHEET.encode(), STYLES_XML.encode(), sst, PARTS_WORKBOOK.encode()]))
    write("xlsx_load", "bytes_%s_in_string_item.xlsx" % name, damaged(
        lambda n, d, sst=sst: sst if n == "xl/sharedStrings.xml" else d))
SST_MARKUP = SST_XML.replace("<t>", "<t>a<!--c--><?p?><x:b xmlns:x=\"urn:other\"/>", 1)
write("xlsx_parts", "text_markup_in_string_item", b"\xff".join(p.encode() for p in [
    PARTS_SHEET, STYLES_XML, SST_MARKUP, PARTS_WORKBOOK]))
write("xlsx_load", "text_markup_in_string_item.xlsx", damaged(
    lambda n, d: SST_MARKUP.encode() if n == "xl/sharedStrings.xml" else d))
SST_FOREIGN = SST_XML.replace("<si>", '<si xmlns="urn:other">', 1)
write("xlsx_parts", "ns_foreign_string_item", b"\xff".join(p.encode() for p in [
    PARTS_SHEET, STYLES_XML, SST_FOREIGN, PARTS_WORKBOOK]))
write("xlsx_load", "ns_foreign_string_item.xlsx", damaged(
    lambda n, d: SST_FOREIGN.encode() if n == "xl/sharedStrings.xml" else d))
SHARED_MASTER = '<c r="A2"><f t="shared" ref="A2:C2" si="0">B1*2</f>'
assert SHARED_MASTER in CELLS_SHEET and '<sheet name="Names"' in WORKBOOK_XML
for name, formula in [("shared_external", "[1]Sheet1!B1*2+SUM([1]Sheet1!A1:B2)"),
                      ("shared_external_off_sheet", "[1]Sheet1!XFD1+SUM([1]Sheet1!XFC1:XFD2)"),
                      ("shared_external_ref_error", "[1]Sheet1!#REF!*2+[1]Sheet1!A1048576")]:
    sheet = CELLS_SHEET.replace(SHARED_MASTER, SHARED_MASTER.replace("B1*2", formula), 1)
    write("xlsx_load", name + ".xlsx", damaged(
        lambda n, d, sheet=sheet: sheet.encode() if n == "xl/worksheets/sheet1.xml" else d))
for name, twin in [("case_twin_sheets", "CELLS"), ("case_twin_sheets_unicode", "C\u00c9LLS")]:
    wb = WORKBOOK_XML.replace('<sheet name="Names"', '<sheet name="%s"' % twin, 1)
    if twin != "CELLS":
        wb = wb.replace('<sheet name="Cells"', '<sheet name="C\u00e9lls"', 1)
    write("xlsx_load", name + ".xlsx", damaged(lambda n, d, wb=wb: wb.encode() if n == "xl/workbook.xml" else d))
for source in sorted(os.listdir(os.path.join(TESTS, "data", "xlsx", "damaged"))):
    shutil.copyfile(os.path.join(TESTS, "data", "xlsx", "damaged", source),
                    os.path.join(HERE, "corpus", "xlsx_load", "damaged_" + source))

# ---------------------------------------------------------------- xls streams
# Small plain BIFF streams, one construct family each, so that the xls targets
# start from every kind of record the readers decode (their .seeds files list
# corpus/xls_streams beside the test fixtures, which bring the drawings, notes
# and embedded charts of real files). BOUNDSHEET offsets and the RC4 twin come
# from the drawing fixtures' byte patcher.
import sys  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "data", "xls", "drawing"))
import make_mutants  # noqa: E402


def rec(rid, body=b""):
    return [rid, bytearray(body)]


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def bof(kind, version=0x0600):
    if version == 0x0600:
        return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))
    return rec(0x0809, struct.pack("<HHHH", version, kind, 0x0DBB, 0x07CC))


def ustr(text, width=2):
    """A BIFF8 string: character count (u16 or u8), option byte, Latin-1 or UTF-16 characters."""
    wide = any(ord(c) > 255 for c in text)
    count = struct.pack("<H" if width == 2 else "<B", len(text))
    return count + bytes([1 if wide else 0]) + (text.encode("utf-16-le") if wide else text.encode("latin-1"))


def cell(rid, row, col, body, xf=15):
    return rec(rid, struct.pack("<HHH", row, col, xf) + body)


def formula(row, col, result, tokens, extra=b"", options=0):
    return cell(0x0006, row, col, result + u16(options) + u32(0) + u16(len(tokens)) + tokens + extra)


def special(kind, value=0):
    return bytes([kind, 0, value, 0, 0, 0, 0xFF, 0xFF])


def ref(row, col):
    return b"\x24" + u16(row) + u16(0xC000 | col)


def area(r1, r2, c1, c2, ptg=0x25):
    return bytes([ptg]) + struct.pack("<HHHH", r1, r2, 0xC000 | c1, 0xC000 | c2)


def exp(row, col):
    return b"\x01" + u16(row) + u16(col)


PTG_ARRAY = b"\x60" + bytes(7)


def constant(rows):
    """Array constant values (nil, number, text, boolean, error) by row."""
    out = bytes([len(rows[0]) - 1]) + u16(len(rows) - 1)
    for r in rows:
        for v in r:
            if v is None:
                out += bytes(9)
            elif isinstance(v, bool):
                out += b"\x04" + bytes([v]) + bytes(7)
            elif isinstance(v, float):
                out += b"\x01" + f64(v)
            elif isinstance(v, str) and v.startswith("#"):
                out += b"\x10" + bytes([{"#DIV/0!": 7, "#N/A": 0x2A}[v]]) + bytes(7)
            else:
                out += b"\x02" + ustr(v)
    return out


def sst(strings):
    body = u32(len(strings)) + u32(len(strings))
    for s in strings:
        body += s
    return rec(0x00FC, body)


XF = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
CELL_XF = struct.pack("<HHHBBBBIIH", 0, 164, 0x0001, 0x20, 0, 0, 0x04, 0, 0, 0x20C0)


def globals8(sheets, extra=()):
    """Workbook globals of BIFF8: fonts, a format, 15 style XFs and a cell XF, a
    style, the palette, then the given records and a BOUNDSHEET per (name, type)."""
    g = [bof(0x0005), rec(0x0042, u16(1200)), rec(0x0022, u16(0)),
         rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 5) + b"\x00Arial"),
         rec(0x041E, u16(164) + ustr("0.00%;[Red]-0.00%"))]
    g += [rec(0x00E0, XF) for _ in range(15)] + [rec(0x00E0, CELL_XF)]
    g += [rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)),
          rec(0x0092, u16(56) + b"".join(u32(0x00102030 + i) for i in range(56)))]
    g += list(extra)
    g += [rec(0x0085, u32(0) + bytes([0, kind]) + ustr(name, 1)) for name, kind in sheets]
    return g + [rec(0x000A)]


def sheet8(body):
    return [bof(0x0010), rec(0x0200, struct.pack("<IIHHH", 0, 10, 0, 8, 0))] + body + \
        [rec(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 64, 0, 0, 0, 0)), rec(0x000A)]


def write_xls(name, recs):
    write("xls_streams", name, make_mutants.serialize(recs))


# Every BIFF8 cell record, formula results of every kind, shared strings with
# runs, phonetic data and a string split over a CONTINUE, rows, columns, merges.
split = "a string continued in the next record"
strings = [ustr("plain"), u16(4) + b"\x08" + u16(2) + b"rich" + u16(0) + u16(0) + u16(2) + u16(0),
           u16(5) + b"\x04" + u32(4) + b"kanji" + bytes(4), ustr("\u00fcnicode \u2713")]
sst_body = u32(5) + u32(5) + b"".join(strings) + u16(len(split)) + b"\x00" + split[:10].encode()
cells8 = [
    rec(0x0208, struct.pack("<HHHHHHHH", 0, 0, 8, 300, 0, 0, 0x0140, 15)),
    rec(0x007D, struct.pack("<HHHHHH", 0, 3, 3000, 15, 0, 0)),
    cell(0x0201, 0, 0, b""), cell(0x0203, 0, 1, f64(1.5), 16), cell(0x027E, 0, 2, u32((1234 << 2) | 2)),
    cell(0x027E, 0, 3, u32(0x3FF00000 | 1)), cell(0x0204, 0, 4, ustr("label")),
    cell(0x00FD, 0, 5, u32(1)), cell(0x00FD, 0, 6, u32(4)), cell(0x0205, 0, 7, b"\x01\x00"),
    cell(0x0205, 1, 0, b"\x07\x01"),
    rec(0x00BE, struct.pack("<HHHHHH", 1, 1, 15, 15, 16, 3)),
    rec(0x00BD, struct.pack("<HH", 2, 0) + struct.pack("<HI", 15, 0x3FF00000) + struct.pack("<HI", 16, (7 << 2) | 3) +
        u16(1)),
    formula(3, 0, f64(3.0), ref(2, 0) + b"\x1e" + u16(2) + b"\x05"),
    formula(3, 1, special(0), b"\x17\x02\x00ab"), rec(0x0207, ustr("ab")),
    formula(3, 2, special(1, 1), b"\x1d\x01"), formula(3, 3, special(2, 0x07), b"\x1e\x01\x00\x1e\x00\x00\x06"),
    formula(3, 4, special(3), b"\x17\x00\x00"),
    formula(3, 5, f64(6), area(0, 2, 1, 2) + b"\x19\x10\x00\x00" + b"\x42\x01" + u16(4), options=1),
    formula(3, 6, f64(1), b"\x1e" + u16(1) + b"\x19\x02\x04\x00" + b"\x1e" + u16(2) + b"\x19\x08\x03\x00" + b"\x1e" +
            u16(3) + b"\x19\x08\x00\x00" + b"\x42\x03" + u16(1)),
    rec(0x00E5, u16(2) + struct.pack("<HHHH", 5, 6, 0, 1) + struct.pack("<HHHH", 7, 7, 2, 4)),
]
write_xls("cells8.xls", globals8([("Cells", 0)], [rec(0x00FC, sst_body), rec(0x003C, b"\x01" +
          split[10:].encode("utf-16-le"))]) + sheet8(cells8))

# Array formulas with constants, their members, a shared formula with a constant
# over three cells, and a formula with its own constant; the second sheet's
# formula points at the first sheet's array.
arrays = [
    formula(0, 0, f64(3), exp(0, 0)),
    rec(0x0221, struct.pack("<HHBBHI", 0, 1, 0, 0, 1, 0) + u16(len(PTG_ARRAY) + len(area(0, 1, 1, 1)) + 1) +
        area(0, 1, 1, 1) + PTG_ARRAY + b"\x05" + constant([[1.0, 2.0]])),
    formula(1, 0, f64(4), exp(0, 0)),
    formula(0, 2, f64(1), exp(0, 2), options=8),
    rec(0x04BC, struct.pack("<HHBBBB", 0, 2, 2, 2, 0, 3) + u16(len(PTG_ARRAY) + 6) + b"\x2c" + u16(0) + u16(0xC0FE) +
        PTG_ARRAY + b"\x05" + constant([["x", True], [None, "#N/A"]])),
    formula(1, 2, f64(2), exp(0, 2), options=8),
    formula(2, 2, f64(3), exp(0, 2), options=8),
    formula(0, 4, f64(0), PTG_ARRAY + b"\x1e" + u16(1) + b"\x26" + bytes(4) + u16(7) + area(0, 1, 0, 1) + b"\x10",
            constant([[1.0], [2.0]]) + u16(1) + struct.pack("<HHHH", 0, 1, 0, 1)),
]
write_xls("array_constants.xls", globals8([("Arrays", 0), ("Other", 0)]) + sheet8(arrays) +
          sheet8([formula(1, 0, f64(4), exp(0, 0))]))
# The smallest: BOF, BOUNDSHEET, EOF; a FORMULA pointing at the ARRAY of {1,2} behind it.
write_xls("array_one_two.xls", [bof(0x0005), rec(0x0085, u32(0) + b"\x00\x00" + ustr("S", 1)), rec(0x000A),
                                bof(0x0010), formula(0, 0, f64(1), exp(0, 0)),
                                rec(0x0221, struct.pack("<HHBBHI", 0, 0, 0, 0, 0, 0) + u16(8) + PTG_ARRAY +
                                    constant([[1.0, 2.0]])),
                                rec(0x000A)])

# Names: a range, a built-in print area, a constant, a function, an external
# book's name with its cached values, and formulas referring to them.
self_book = rec(0x01AE, u16(2) + u16(0x0401))
ext_book = rec(0x01AE, u16(1) + ustr("\x01other.xls") + ustr("Data"))
ext_name = rec(0x0023, u16(0) + u32(0) + ustr("Rate", 1) + u16(5) + b"\x3a" + u16(1) + u16(0) + u16(0xC000))
names_globals = [
    self_book, ext_book, ext_name,
    rec(0x0059, u16(1) + u16(0)), rec(0x005A, struct.pack("<BBH", 1, 0, 0) + b"\x01" + f64(0.25) + b"\x02" + ustr("t")),
    rec(0x0017, u16(2) + struct.pack("<HHH", 0, 0, 0) + struct.pack("<HHH", 1, 0, 0)),
]


def name(text, tokens, extra=b"", options=0, sheet=0):
    return rec(0x0018, struct.pack("<HBBHHHBBBB", options, 0, len(text), len(tokens), 0, sheet, 0, 0, 0, 0) +
               b"\x00" + text.encode("latin-1") + tokens + extra)


names_globals += [
    name("Range", b"\x3b" + u16(0) + struct.pack("<HHHH", 0, 4, 0xC000, 0xC001)),
    name("\x06", b"\x3b" + u16(0) + struct.pack("<HHHH", 0, 9, 0, 3), options=0x0020, sheet=1),
    name("Consts", PTG_ARRAY, constant([[1.0, "a"], [True, None]])),
    name("Twice", b"\x23" + u32(1) + b"\x1e" + u16(2) + b"\x05"),
    name("Ext", b"\x39" + u16(1) + u16(1) + u16(0)),
    name("Hidden", b"\x1c\x2a", options=0x0001),
]
write_xls("names.xls", globals8([("Names", 0), ("Two", 0)], names_globals) +
          sheet8([formula(0, 0, f64(10), b"\x23" + u32(1) + b"\x41" + u16(2)),
                  formula(0, 1, f64(0.25), b"\x39" + u16(1) + u16(1) + u16(0)),
                  formula(0, 2, f64(2), b"\x3a" + u16(0) + u16(0) + u16(0xC000) + b"\x3a" + u16(1) + u16(0) + u16(0xC000) +
                          b"\x03")]) + sheet8([cell(0x0203, 0, 0, f64(1))]))

# Conditional formats (a cell comparison with two formulas, a formula rule with
# a font, a fill and a border) and data validations (a list, whole numbers with
# texts, a formula with a reference).
cf_none = struct.pack("<IH", 0x003FFFFF, 0)
cf_font = struct.pack("<IH", 0x043FFFFF, 0)
font_block = bytes(64) + u32(300) + u32(0) + u16(700) + u16(0) + bytes(4) + u32(0x0A) + u32(0) + u32(0) + u32(1) + \
    u32(1) + u32(1) + bytes(12) + u16(1)
cf_pattern = struct.pack("<IH", 0x203FFFFF, 0) + u16(0x0400) + u16(0x0A | (0x41 << 7))
cf_border = struct.pack("<IH", 0x103FFFFF, 0) + u32(0x00001111) + u32(0x0A << 7)
cf = [
    rec(0x01B0, struct.pack("<HHHHHHH", 3, 1, 0, 9, 0, 1, 1) + struct.pack("<HHHH", 0, 9, 0, 1)),
    rec(0x01B1, struct.pack("<BBHH", 1, 1, 3, 3) + cf_none + b"\x1e" + u16(1) + b"\x1e" + u16(9)),
    rec(0x01B1, struct.pack("<BBHH", 2, 0, 9, 0) + cf_font + font_block + ref(0, 0) + b"\x1e" + u16(5) + b"\x0d"),
    rec(0x01B1, struct.pack("<BBHH", 1, 5, 3, 0) + cf_pattern + b"\x1e" + u16(3)),
    rec(0x01B0, struct.pack("<HHHHHHH", 1, 2, 0, 0, 3, 3, 1) + struct.pack("<HHHH", 0, 0, 3, 3)),
    rec(0x01B1, struct.pack("<BBHH", 1, 3, 3, 0) + cf_border + b"\x1e" + u16(0)),
]
empty = u16(1) + b"\x00\x00"
dv = [
    rec(0x01B2, struct.pack("<HIIII", 4, 0, 0, 0xFFFFFFFF, 3)),
    rec(0x01BE, u32(0x00000003 | 0x80 | 0x100 | 0x40000) + ustr("Pick") + ustr("Wrong") + ustr("one of a b c") +
        ustr("not in the list") + u16(8) + u16(0) + b"\x17\x05\x00a\x00b\x00c" + u16(0) + u16(0) + u16(1) +
        struct.pack("<HHHH", 0, 9, 0, 0)),
    rec(0x01BE, u32(0x00000001 | (0 << 20)) + empty + empty + empty + empty + u16(3) + u16(0) + b"\x1e" + u16(1) +
        u16(3) + u16(0) + b"\x1e" + u16(10) + u16(2) + struct.pack("<HHHH", 0, 4, 1, 1) + struct.pack("<HHHH", 6, 6, 1, 2)),
    rec(0x01BE, u32(0x00000007 | 0x200) + empty + empty + empty + empty + u16(9) + u16(0) + ref(0, 0) + b"\x1e" +
        u16(0) + b"\x0d" + u16(0) + u16(0) + u16(1) + struct.pack("<HHHH", 0, 0, 2, 2)),
]
write_xls("cf_dv.xls", globals8([("Rules", 0)]) + sheet8([cell(0x0203, 0, 0, f64(2))] + cf + dv))

# The cells sheet again, RC4-encrypted with the default password.
write("xls_streams", "encrypted_cells8.xls",
      make_mutants.encrypted(globals8([("Cells", 0)], [rec(0x00FC, sst_body), rec(0x003C, b"\x01" +
                             split[10:].encode("utf-16-le"))]) + sheet8(cells8)))

# A chart sheet: series with their links, texts with fonts, axes, a bar group,
# a legend and frame effects continued in a second record.
chart = [
    bof(0x0020), rec(0x0014, b""), rec(0x0015, b""), rec(0x1060, struct.pack("<HHHHH", 0x1000, 0x0800, 200, 0, 0)),
    rec(0x1002, bytes(8) + u32(0x01000000) + u32(0x00800000)), rec(0x1033),
    rec(0x1032, u16(0) + u16(3)), rec(0x1033), rec(0x1007, struct.pack("<IHHHH", 0, 0, 0, 1, 0x4D)),
    rec(0x100A, struct.pack("<IIHHHH", 0xFFFFFF, 0, 1, 0, 0x4E, 0x4D)), rec(0x1034),
    rec(0x1003, struct.pack("<HHHHHH", 1, 1, 3, 3, 1, 0)), rec(0x1033),
    rec(0x1051, struct.pack("<BBHHH", 0, 2, 0, 0, 11) + b"\x3b" + u16(0) + struct.pack("<HHHH", 0, 2, 0, 0)),
    rec(0x1051, struct.pack("<BBHHH", 1, 2, 0, 0, 11) + b"\x3b" + u16(0) + struct.pack("<HHHH", 0, 2, 1, 1)),
    rec(0x1051, struct.pack("<BBHHH", 2, 1, 0, 0, 0)), rec(0x1051, struct.pack("<BBHHH", 3, 1, 0, 0, 0)),
    rec(0x1006, struct.pack("<HHHH", 0xFFFF, 0, 0, 0)), rec(0x1033), rec(0x105F, u16(0)), rec(0x1034),
    rec(0x1045, u16(0)), rec(0x1034),
    rec(0x1025, struct.pack("<BBHIIIIIHH", 2, 2, 1, 0, 0, 0, 0, 0, 0x00B1, 0x4D) + u16(0) + u16(0)), rec(0x1033),
    rec(0x104F, struct.pack("<HHIIII", 2, 2, 0, 0, 0, 0)), rec(0x1026, u16(5)),
    rec(0x1051, struct.pack("<BBHHH", 0, 1, 0, 0, 0)), rec(0x100D, u16(0) + ustr("Title", 1)),
    rec(0x1034),
    rec(0x1046, u16(1)), rec(0x1041, u16(0) + bytes(16)), rec(0x1033),
    rec(0x101D, u16(0) + bytes(16)), rec(0x1033), rec(0x1020, struct.pack("<HHHH", 1, 1, 1, 1)), rec(0x1034),
    rec(0x101D, u16(1) + bytes(16)), rec(0x1033), rec(0x101F, bytes(42)), rec(0x1034),
    rec(0x1035), rec(0x1014, bytes(16) + u16(0) + u16(0)), rec(0x1033),
    rec(0x1017, struct.pack("<HHH", 0, 150, 0)), rec(0x1022, u16(0) + u16(0) + u16(0)),
    rec(0x1015, bytes(16) + struct.pack("<BBH", 3, 1, 0x1F)), rec(0x1034), rec(0x1034),
    rec(0x1066, struct.pack("<HH", 0x0181, 0x0000) + u32(0x0F) + bytes(40)), rec(0x003C, bytes(24)),
    rec(0x1034), rec(0x000A),
]
data_cells = [cell(0x0203, r, c, f64(r + c)) for r in range(3) for c in range(2)]
write_xls("chart_sheet.xls", globals8([("Data", 0), ("Chart", 2)]) + sheet8(data_cells) + chart)

# The chart without its EOF, as a chart sheet before, between and after two
# worksheets and as a chart inside a worksheet (before its window, or its
# last record), each also with the stream padded with zeros to whole sectors
# as a compound file's Workbook stream is: the substream's end is found
# before it is read, and the other sheets are read whole.
chart_no_eof = [list(r) for r in chart[:-1]]
for pos in range(3):
    names = [("Data", 0), ("More", 0)]
    subs = [sheet8(data_cells), sheet8([cell(0x0203, 0, 0, f64(7))])]
    names.insert(pos, ("Chart", 2))
    subs.insert(pos, chart_no_eof)
    recs = globals8(names) + [r for sub in subs for r in sub]
    stream = make_mutants.serialize(recs, [r for r in recs if r[0] == 0x0809])
    write("xls_streams", "chart_sheet_no_eof%d.xls" % pos, stream)
    write("xls_streams", "chart_sheet_no_eof%d_padded.xls" % pos, stream + bytes(-len(stream) % 512 or 512))
for last in (False, True):
    for inside in ("middle", "last"):
        body = data_cells + chart_no_eof if inside == "last" else data_cells[:3] + chart_no_eof + data_cells[3:]
        sheets = [sheet8([cell(0x0203, 0, 0, f64(7))]), sheet8(body)]
        names = [("More", 0), ("Data", 0)]
        if not last:
            sheets.reverse()
            names.reverse()
        recs = globals8(names) + [r for sub in sheets for r in sub]
        starts = [r for r in recs if r[0] == 0x0809 and r is not chart_no_eof[0]]
        stream = make_mutants.serialize(recs, starts)
        name = "chart_in_sheet_no_eof_%s_%s" % (inside, "last" if last else "first")
        write("xls_streams", name + ".xls", stream)
        write("xls_streams", name + "_padded.xls", stream + bytes(-len(stream) % 512 or 512))

# BIFF2 to BIFF5 cell records: BIFF2 INTEGER, NUMBER, LABEL, BOOLERR, BLANK,
# FORMULA with a STRING; BIFF3/4 RK, FORMULA and LABEL; BIFF5 with shared formulas.
biff2 = [rec(0x0009, struct.pack("<HH", 0x0002, 0x0010)), rec(0x0001, struct.pack("<HH", 0, 0) + bytes(3)),
         rec(0x0002, struct.pack("<HH", 0, 1) + bytes(3) + u16(7)),
         rec(0x0003, struct.pack("<HH", 0, 2) + bytes(3) + f64(2.5)),
         rec(0x0004, struct.pack("<HH", 0, 3) + bytes(3) + b"\x03abc"),
         rec(0x0005, struct.pack("<HH", 0, 4) + bytes(3) + b"\x01\x00"),
         rec(0x0006, struct.pack("<HH", 1, 0) + bytes(3) + special(0)[:8] + b"\x00\x03" + b"\x1e\x01\x00\x05"),
         rec(0x0007, b"\x02ok"), rec(0x000A)]
write("xls_streams", "cells2.xls", b"".join(struct.pack("<HH", r[0], len(r[1])) + bytes(r[1]) for r in biff2))
biff4 = [rec(0x0409, struct.pack("<HHH", 0x0004, 0x0010, 0)), rec(0x007E, struct.pack("<HHH", 0, 0, 0) + u32(10 << 2 | 2)),
         rec(0x0204, struct.pack("<HHHH", 0, 1, 0, 2) + b"xy"),
         rec(0x0406, struct.pack("<HHH", 1, 0, 0) + f64(20) + u16(0) + u16(4) + b"\x44" + u16(0xC000) + b"\x00"),
         rec(0x0406, struct.pack("<HHH", 1, 1, 0) + special(1, 1) + u16(0) + u16(3) + b"\x1d\x01\x00"), rec(0x000A)]
write("xls_streams", "cells4.xls", b"".join(struct.pack("<HH", r[0], len(r[1])) + bytes(r[1]) for r in biff4))
b5_sheet = [bof(0x0010, 0x0500), cell(0x0204, 0, 0, u16(3) + b"abc"), cell(0x027E, 0, 1, u32(3 << 2 | 2)),
            formula(1, 0, f64(1), exp(1, 0), options=8),
            rec(0x04BC, struct.pack("<HHBBBB", 1, 2, 0, 0, 0, 2) + u16(4) + b"\x2c" + u16(0xC000) + b"\x01"),
            formula(2, 0, f64(2), exp(1, 0), options=8), rec(0x000A)]
b5 = [bof(0x0005, 0x0500), rec(0x0042, u16(1252)), rec(0x0085, u32(0) + b"\x00\x00\x02B5"), rec(0x000A)] + b5_sheet
write_xls("cells5.xls", b5)


def globals_of(version, names):
    """The workbook globals listing the worksheets `names`, in BIFF8 (version
    0x0600) or BIFF5; make_mutants.serialize fills in their offsets."""
    if version == 0x0600:
        return globals8([(n, 0) for n in names])
    return [bof(0x0005, 0x0500), rec(0x0042, u16(1252))] + \
        [rec(0x0085, u32(0) + bytes([0, 0, len(n)]) + n.encode()) for n in names] + [rec(0x000A)]


# A worksheet without its EOF first, in the middle and last, in BIFF8 and
# BIFF5 (the sheet list pointing at each BOF), the last also before the zeros
# that pad a compound file's stream, and one whose next sheet's BOF is
# damaged; a BIFF2, BIFF3 and BIFF4 sheet without its EOF. Each sheet ends
# where the next listed sheet starts or where the records end.
for version in (0x0600, 0x0500):
    for pos in range(3):
        names = ["First", "Middle", "Last"]
        subs = []
        for i in range(3):
            body = [bof(0x0010, version), cell(0x0203, i, 0, f64(i)), cell(0x0203, i + 1, 1, f64(i + 1))]
            subs.append(body if i == pos else body + [rec(0x000A)])
        head = globals_of(version, names)
        recs = head + [r for sub in subs for r in sub]
        stream = make_mutants.serialize(recs, [r for r in recs if r[0] == 0x0809])
        tag = "sheet_no_eof%d_biff%d" % (pos, 8 if version == 0x0600 else 5)
        write("xls_streams", tag + ".xls", stream)
        if pos == 2:
            write("xls_streams", tag + "_padded.xls", stream + bytes(-len(stream) % 512 or 512))
        if pos == 0:
            damaged_bof = bytearray(stream)
            second = len(make_mutants.serialize(head + subs[0], []))
            assert struct.unpack_from("<H", damaged_bof, second)[0] == 0x0809
            struct.pack_into("<H", damaged_bof, second, 0x0808)
            write("xls_streams", tag + "_next_bof_damaged.xls", bytes(damaged_bof))
# A sheet's BOF damaged where the sheet list places it (another id, a chart's
# substream type), in BIFF8 and BIFF5; a worksheet and the chart inside it
# both without their EOF before the next sheet. Each sheet is read from where
# the list places it.
for version in (0x0600, 0x0500):
    names = ["First", "Second"]
    subs = [[bof(0x0010, version), cell(0x0203, i, 0, f64(i)), rec(0x000A)] for i in range(2)]
    head = globals_of(version, names)
    recs = head + [r for sub in subs for r in sub]
    starts = [r for r in recs if r[0] == 0x0809]
    tag = "biff%d" % (8 if version == 0x0600 else 5)
    for which, sub in enumerate(subs):
        sub[0][0] = 0x0808
        write("xls_streams", "sheet%d_bof_id_damaged_%s.xls" % (which, tag), make_mutants.serialize(recs, starts))
        sub[0][0] = 0x0809
    subs[0][0][1][2:4] = u16(0x0020)
    write("xls_streams", "sheet0_bof_says_chart_%s.xls" % tag, make_mutants.serialize(recs, starts))
    # Two damages at once: with the second sheet's BOF id damaged too.
    subs[1][0][0] = 0x0808
    write("xls_streams", "sheet0_bof_says_chart_sheet1_bof_id_damaged_%s.xls" % tag,
          make_mutants.serialize(recs, starts))
    subs[0][0][1][2:4] = u16(0x0010)
    subs[0][0][0] = 0x0808
    write("xls_streams", "sheets_bof_ids_damaged_%s.xls" % tag, make_mutants.serialize(recs, starts))
    subs[1][0][0] = 0x0809
    # The first sheet's BOF id damaged and its EOF gone.
    cut = [r for r in recs if r is not subs[0][-1]]
    write("xls_streams", "sheet0_bof_id_damaged_no_eof_%s.xls" % tag, make_mutants.serialize(cut, starts))
    subs[0][0][0] = 0x0809
    subs[1][0][1][2:4] = u16(0x0005)
    write("xls_streams", "sheet1_bof_says_globals_%s.xls" % tag, make_mutants.serialize(recs, starts))
sheets = [sheet8(data_cells[:3] + chart_no_eof + data_cells[3:])[:-1], sheet8([cell(0x0203, 0, 0, f64(7))])]
recs = globals8([("Data", 0), ("More", 0)]) + [r for sub in sheets for r in sub]
write("xls_streams", "chart_in_sheet_and_sheet_no_eof.xls",
      make_mutants.serialize(recs, [recs[0], sheets[0][0], sheets[1][0]]))

for tag, records in (("2", biff2), ("3", [rec(0x0209, r[1]) if r[0] == 0x0409 else r for r in biff4]), ("4", biff4)):
    write("xls_streams", "sheet_no_eof_biff%s.xls" % tag,
          b"".join(struct.pack("<HH", r[0], len(r[1])) + bytes(r[1]) for r in records[:-1]))

# Shared formulas whose references carry a sheet (Sheet2!B1*2+SUM(Sheet2!C:C)+B1
# over A1:B3) or a range of sheets (SUM(Sheet2:Sheet3!A1:B2)+SUM(Sheet2:Sheet3!1:1)
# over D1:E2), as BIFF8 records, as the tokens alone and in an xlsx package.
SHEET3D = b"\x5a" + u16(0) + u16(0) + u16(0xC001) + b"\x1e" + u16(2) + b"\x05" + \
    b"\x3b" + u16(0) + struct.pack("<HHHH", 0, 0xFFFF, 0xC002, 0xC002) + b"\x42\x01" + u16(4) + b"\x03" + \
    b"\x4c" + u16(0) + u16(0xC001) + b"\x03"
RANGE3D = b"\x3b" + u16(1) + struct.pack("<HHHH", 0, 1, 0xC0FD, 0xC0FE) + b"\x42\x01" + u16(4) + \
    b"\x3b" + u16(1) + struct.pack("<HHHH", 0, 0, 0xC000, 0xC0FF) + b"\x42\x01" + u16(4) + b"\x03"
write("biff_formula", "shared_sheet3d", SHEET3D)
write("biff_formula", "shared_range3d", RANGE3D)
cells3d = []
for r in range(3):
    for c in range(2):
        cells3d.append(formula(r, c, f64(0), exp(0, 0), options=8))
        if (r, c) == (0, 0):
            cells3d.append(rec(0x04BC, struct.pack("<HHBBBB", 0, 2, 0, 1, 0, 6) + u16(len(SHEET3D)) + SHEET3D))
for r in range(2):
    for c in range(3, 5):
        cells3d.append(formula(r, c, f64(0), exp(0, 3), options=8))
        if (r, c) == (0, 3):
            cells3d.append(rec(0x04BC, struct.pack("<HHBBBB", 0, 1, 3, 4, 0, 4) + u16(len(RANGE3D)) + RANGE3D))
recs = globals8([("Data", 0), ("Sheet2", 0), ("Sheet3", 0)])[:-1] + \
    [rec(0x01AE, u16(3) + u16(0x0401)), rec(0x0017, u16(2) + struct.pack("<HHHHHH", 0, 1, 1, 0, 1, 2)), rec(0x000A)] + \
    sheet8(cells3d) + sheet8([]) + sheet8([])
write_xls("shared_formulas3d.xls", recs)

# BIFF8 formula tokens behind their 0xFE marker with array constants and a
# memory area's rectangles.
for i, (tokens, extra) in enumerate([
        (PTG_ARRAY, constant([[1.0, 2.0]])),
        (b"\x24" + u16(0) + u16(0xC000) + PTG_ARRAY + b"\x05", constant([["a", True], ["#DIV/0!", None]])),
        (b"\x26" + bytes(4) + u16(9) + area(0, 1, 0, 1) + b"\x24" + u16(0) + u16(0xC000) + b"\x0f" + PTG_ARRAY + b"\x03",
         u16(1) + struct.pack("<HHHH", 0, 1, 0, 1) + constant([[3.0]])),
]):
    write("biff_formula", "array_constant%d" % i, b"\xfe" + u16(len(extra)) + tokens + extra)

# Shared-formula areas that stand for whole columns and whole rows, relative
# and absolute, and a mixed one that does not.
for i, words in enumerate([(0, 0xFFFF, 0xC001, 0xC001), (0, 0, 0xC000, 0xC0FF), (0, 0xFFFF, 0x0001, 0x0003),
                           (0, 0xFFFF, 0x4001, 0xC001)]):
    write("biff_formula", "whole_area%d" % i, b"\x2d" + struct.pack("<HHHH", *words) + b"\x42\x01" + u16(4))
