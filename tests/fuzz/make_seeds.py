#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz targets into corpus/<target>/.

The seeds are committed; rerun after changing the lists below. The xlsx_load
and zip_archive seeds are small workbooks copied from tests/data/xlsx, the
session seed the session fixture of tests/data/session. corpus/xls_streams
holds small BIFF streams that the xls targets' .seeds files list.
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
write_xls("chart_sheet.xls", globals8([("Data", 0), ("Chart", 2)]) +
          sheet8([cell(0x0203, r, c, f64(r + c)) for r in range(3) for c in range(2)]) + chart)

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

# BIFF8 formula tokens behind their 0xFE marker with array constants and a
# memory area's rectangles.
for i, (tokens, extra) in enumerate([
        (PTG_ARRAY, constant([[1.0, 2.0]])),
        (b"\x24" + u16(0) + u16(0xC000) + PTG_ARRAY + b"\x05", constant([["a", True], ["#DIV/0!", None]])),
        (b"\x26" + bytes(4) + u16(9) + area(0, 1, 0, 1) + b"\x24" + u16(0) + u16(0xC000) + b"\x0f" + PTG_ARRAY + b"\x03",
         u16(1) + struct.pack("<HHHH", 0, 1, 0, 1) + constant([[3.0]])),
]):
    write("biff_formula", "array_constant%d" % i, b"\xfe" + u16(len(extra)) + tokens + extra)
