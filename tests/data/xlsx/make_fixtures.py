#!/usr/bin/python3
"""Writes the small xlsx fixtures of the reader tests into this folder.

Producers: XlsxWriter (shared strings; constant_memory inline strings; rich
strings), openpyxl (iso_dates), and hand-written packages for the robustness
cases. LibreOffice, when installed, converts the XlsxWriter file once more
(lo_roundtrip.xlsx); the committed copy is used by the tests.
Run: /usr/bin/python3 tests/data/xlsx/make_fixtures.py
(--robust-only: the hand-written packages; --anycase-only: anycase.xlsx)
"""
import datetime
import os
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def common_cells(ws, wb, date_fmt):
    ws.write_string(0, 0, "text")
    ws.write_number(0, 1, 1.5)
    ws.write_number(0, 2, 0.1 + 0.2)
    ws.write_boolean(0, 3, True)
    ws.write_datetime(1, 0, datetime.datetime(2024, 2, 29, 12, 30), date_fmt)
    ws.write_number(1, 1, 0.25, wb.add_format({"num_format": "0%"}))
    ws.write_string(1, 2, "line1\nline2 & <x>")
    ws.write_formula(1, 3, "=B1*2", None, 3)
    ws.write_string(2, 0, "tab\there _x000D_ literal")


def xlsxwriter_files():
    import xlsxwriter
    for name, opts in (("xw_shared.xlsx", {}), ("xw_inline.xlsx", {"constant_memory": True})):
        wb = xlsxwriter.Workbook(os.path.join(HERE, name), opts)
        ws = wb.add_worksheet("Data")
        common_cells(ws, wb, wb.add_format({"num_format": "yyyy-mm-dd hh:mm"}))
        bold = wb.add_format({"bold": True})
        red = wb.add_format({"font_color": "red", "italic": True})
        ws.write_rich_string(3, 0, "plain ", bold, "bold", " and ", red, "red")
        ws.write_array_formula(4, 0, 5, 0, "{=B1:B2*2}", None, 3)
        wb.add_worksheet("Empty")
        wb.close()


def openpyxl_file():
    import openpyxl
    wb = openpyxl.Workbook(iso_dates=True)
    ws = wb.active
    ws.title = "Iso"
    ws["A1"] = datetime.datetime(2020, 1, 2, 3, 4, 5)
    ws["A2"] = datetime.date(1900, 1, 1)
    ws["A3"] = "x"
    ws["A4"] = 42
    wb.save(os.path.join(HERE, "opx_isodates.xlsx"))


def libreoffice_file():
    lo = shutil.which("soffice")
    if not lo:
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_roundtrip.xlsx")
        shutil.copy(os.path.join(HERE, "xw_shared.xlsx"), src)
        out = os.path.join(tmp, "out")
        subprocess.run([lo, "--headless", "-env:UserInstallation=file://" + tmp + "/profile", "--convert-to",
                        "xlsx:Calc MS Excel 2007 XML", "--outdir", out, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        shutil.copy(os.path.join(out, "lo_roundtrip.xlsx"), os.path.join(HERE, "lo_roundtrip.xlsx"))


NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')


def rels(items):
    s = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    for rid, typ, target in items:
        s += '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (rid, REL, typ, target)
    return s + "</Relationships>"


def package(name, parts):
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for pname, data in parts:
            z.writestr(pname, data)


def robustness_file():
    """One package with the awkward cases a reader must survive."""
    styles = ('<styleSheet %s><fills count="1"><fill><patternFill patternType="solid"/></fill></fills>'
              '<cellXfs count="3"><xf/><xf numFmtId="57"/><xf numFmtId="14"/></cellXfs>'
              '<colors><indexedColors>%s</indexedColors></colors></styleSheet>'
              % (NS, "".join('<rgbColor rgb="FF%06X"/>' % (i * 0x010101) for i in range(70))))
    sst = ('<sst %s count="3"><si><t>zero</t></si><si><r><t>ru</t></r><r><rPr><b/><sz val="99"/><rFont val="Nowhere"/></rPr>'
           '<t>n_x0041_s</t></r></si><si><t>a_x005F_x0041_b</t></si></sst>' % NS)
    workbook = ('<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                '<x:workbookPr date1904="0"/><x:sheets><x:sheet name="Cells" sheetId="1" r:id="rId1"/>'
                '<x:sheet name="Dialog" sheetId="2" r:id="rId2"/><x:sheet name="Last" sheetId="3" r:id="rId3"/>'
                '</x:sheets><x:definedNames><x:definedName name="Two" localSheetId="0">Cells!$A$1</x:definedName>'
                '</x:definedNames></x:workbook>')
    sheet1 = ('<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
              '<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>2</x:v></x:c>'
              '<x:c t="s"><x:v>7</x:v></x:c></x:row>'
              '<x:row><x:c t="d"><x:v>2024-02-29T12:00:00</x:v></x:c><x:c t="d" s="2"><x:v>1900-01-01</x:v></x:c>'
              '<x:c t="d"><x:v>not a date</x:v></x:c><x:c t="e"><x:v>#SPILL!</x:v></x:c>'
              '<x:c t="e"><x:f>1/0</x:f><x:v>#CALC!</x:v></x:c><x:c t="e"><x:v>#N/A</x:v></x:c></x:row>'
              '<x:row r="5"><x:c r="A5" s="1"><x:v>3.25</x:v></x:c><x:c r="B5" t="inlineStr"><x:is><x:r><x:t>in</x:t></x:r>'
              '<x:r><x:t>line</x:t></x:r></x:is></x:c><x:c r="C5" t="str"><x:f>"x"</x:f><x:v>c_x000D_r</x:v></x:c>'
              '<x:c r="ZZZZ5"><x:v>9</x:v></x:c><x:c r="D5" t="b"><x:v>TRUE</x:v></x:c></x:row>'
              '<x:row r="6"><x:c r="A6"><x:f t="shared" ref="A6:A7" si="4000000000">B6+1</x:f><x:v>2</x:v></x:c>'
              '<x:c r="B6"><x:f t="array" ref="B6:B7">C6:C7*2</x:f><x:v>10</x:v></x:c></x:row>'
              '<x:row r="7"><x:c r="A7"><x:f t="shared" si="4000000000"/><x:v>3</x:v></x:c><x:c r="B7"><x:v>12</x:v></x:c>'
              '</x:row></x:sheetData></x:worksheet>')
    dialog = ('<dialogsheet %s><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></dialogsheet>' % NS)
    last = ('<worksheet %s><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
            '<mc:Choice Requires="x14"><sheetData><row r="1"><c r="A1"><v>111</v></c></row></sheetData></mc:Choice>'
            '<mc:Fallback><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></mc:Fallback>'
            '</mc:AlternateContent></worksheet>' % NS)
    package("robust.xlsx", [
        ("[Content_Types].xml", CT),
        ("_rels/.rels", rels([("rId1", "officeDocument", "/xl/workbook.xml")])),
        ("xl/_rels/workbook.xml.rels", rels([("rId1", "worksheet", "/xl/worksheets/sheet1.xml"),
                                              ("rId2", "dialogsheet", "dialogsheets/d1.xml"),
                                              ("rId3", "worksheet", "../xl/worksheets/last.xml"),
                                              ("rId8", "styles", "styles.xml"),
                                              ("rId9", "sharedStrings", "/xl/sharedStrings.xml")])),
        ("xl/workbook.xml", workbook),
        ("xl/styles.xml", styles),
        ("xl/sharedStrings.xml", sst),
        ("xl/worksheets/sheet1.xml", sheet1),
        ("xl/dialogsheets/d1.xml", dialog),
        ("xl/worksheets/last.xml", last),
    ])
    # A 1904 workbook with a date cell.
    package("date1904.xlsx", [
        ("[Content_Types].xml", CT),
        ("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")])),
        ("xl/_rels/workbook.xml.rels", rels([("rId1", "worksheet", "s.xml")])),
        ("xl/workbook.xml", '<workbook %s><workbookPr date1904="1"/><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
                            '</sheets></workbook>' % NS),
        ("xl/s.xml", '<worksheet %s><sheetData><row r="1"><c r="A1" t="d"><v>1904-01-02</v></c><c r="B1"><v>1</v></c>'
                     '</row></sheetData></worksheet>' % NS),
    ])


def anycase_file():
    """Enumeration values written in other letter cases than the schema's:
    cell types, sheet states, a pattern type and a sheet view type. Fixed
    entry times keep the file byte for byte the same on every run."""
    def fixed(pname):
        return zipfile.ZipInfo(pname, date_time=(2024, 1, 1, 0, 0, 0))
    workbook = ('<workbook %s><sheets><sheet name="Cells" sheetId="1" r:id="rId1"/>'
                '<sheet name="Deep" sheetId="2" state="VeryHidden" r:id="rId2"/>'
                '<sheet name="Away" sheetId="3" state="HIDDEN" r:id="rId3"/></sheets></workbook>' % NS)
    styles = ('<styleSheet %s><fills count="2"><fill><patternFill patternType="None"/></fill>'
              '<fill><patternFill patternType="SOLID"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>'
              '<cellXfs count="2"><xf/><xf fillId="1" applyFill="1"/></cellXfs></styleSheet>' % NS)
    sst = '<sst %s count="2"><si><t>alpha</t></si><si><t>beta</t></si></sst>' % NS
    cells = ('<worksheet %s><sheetViews><sheetView workbookViewId="0" view="PAGELAYOUT"/></sheetViews><sheetData>'
             '<row r="1"><c r="A1" t="S"><v>0</v></c><c r="B1" t="B"><v>1</v></c><c r="C1" t="s"><v>1</v></c>'
             '<c r="D1" t="b"><v>0</v></c><c r="E1" t="Str"><f>"t"&amp;"x"</f><v>tx</v></c>'
             '<c r="F1" t="E"><v>#N/A</v></c><c r="G1" t="N" s="1"><v>2.5</v></c>'
             '<c r="H1" t="InlineStr"><is><t>inline</t></is></c><c r="I1" t="D"><v>2024-02-29</v></c></row>'
             '</sheetData></worksheet>' % NS)
    one = '<worksheet %s><sheetData><row r="1"><c r="A1" t="S"><v>1</v></c></row></sheetData></worksheet>' % NS
    parts = [
        ("[Content_Types].xml", CT),
        ("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")])),
        ("xl/_rels/workbook.xml.rels", rels([("rId1", "worksheet", "worksheets/sheet1.xml"),
                                              ("rId2", "worksheet", "worksheets/sheet2.xml"),
                                              ("rId3", "worksheet", "worksheets/sheet3.xml"),
                                              ("rId8", "styles", "styles.xml"),
                                              ("rId9", "sharedStrings", "sharedStrings.xml")])),
        ("xl/workbook.xml", workbook),
        ("xl/styles.xml", styles),
        ("xl/sharedStrings.xml", sst),
        ("xl/worksheets/sheet1.xml", cells),
        ("xl/worksheets/sheet2.xml", one),
        ("xl/worksheets/sheet3.xml", one),
    ]
    with zipfile.ZipFile(os.path.join(HERE, "anycase.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for pname, data in parts:
            z.writestr(fixed(pname), data, zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    import sys
    if "--anycase-only" in sys.argv:
        anycase_file()
        sys.exit(0)
    if "--robust-only" not in sys.argv:
        xlsxwriter_files()
        openpyxl_file()
        libreoffice_file()
    robustness_file()
    anycase_file()
