#!/usr/bin/python3
"""Writes the workbooks the access-layer tests walk, into this folder.

  access.xlsx               openpyxl: sheets "Other" and "Data"; on "Data" a
                            formatted row 2 and column B, a comment, merged cells,
                            hyperlinks of every kind, a defined name, two
                            validations, a frozen pane, sheet protection and print
                            settings
  access.xlsx.expected.tsv  openpyxl's reading of access.xlsx: what the test
                            compares the access layer with besides the values here
  access.xls                xlwt: the same sheets with the formatted row and
                            column, merged cells, frozen pane, protection and print
                            settings; xlwt writes no hyperlinks, so HLINK records of
                            every kind are put into the "Data" sheet's substream,
                            and the file is the bare BIFF8 workbook stream

Needs openpyxl, xlwt and olefile; the outputs are committed, so the tests need
none of them.

Usage: /usr/bin/python3 tests/data/model/make_access_fixtures.py
"""
import os
import struct

import olefile
import openpyxl
import xlwt
from openpyxl.comments import Comment
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.hyperlink import Hyperlink
from openpyxl.worksheet.pagebreak import Break

HERE = os.path.dirname(os.path.abspath(__file__))

# Cell, address as written, location as written.
LINKS = [
    ("A5", "https://example.com/a b?q=x y&k=v", None),
    ("A6", "mailto:ann@example.com", None),
    ("A7", "C:\\docs\\a b.xls", None),
    ("A8", "\\\\server\\share\\a b.xls", None),
    ("A9", None, "Other!B2"),
]


def xlsx(path):
    wb = openpyxl.Workbook()
    other = wb.active
    other.title = "Other"
    other["B2"] = "target"
    ws = wb.create_sheet("Data")
    for r in range(1, 4):
        ws.cell(r, 1, r * 10)
        ws.cell(r, 2, "t%d" % r)
    ws.row_dimensions[2].font = Font(bold=True)
    ws.row_dimensions[2].fill = PatternFill("solid", fgColor="FFFF00")
    ws.column_dimensions["B"].width = 20
    ws.column_dimensions["B"].font = Font(italic=True)
    ws["B2"].comment = Comment("Check this", "Ann")
    ws.merge_cells("D1:E2")
    for ref, target, location in LINKS:
        ws[ref] = "link"
        if target:
            ws[ref].hyperlink = target
        else:
            ws[ref].hyperlink = Hyperlink(ref=ref, location=location)
    wb.defined_names.append(DefinedName("Amounts", attr_text="Data!$A$1:$A$3"))
    whole = DataValidation(type="whole", operator="between", formula1="1", formula2="10")
    whole.add("F1:F5")
    listed = DataValidation(type="list", formula1='"red,green"')
    listed.add("G1")
    ws.add_data_validation(whole)
    ws.add_data_validation(listed)
    ws.freeze_panes = "B2"
    ws.protection.sheet = True
    ws.protection.password = "secret"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = "landscape"
    ws.oddHeader.center.text = "Head"
    ws.oddFooter.center.text = "Foot"
    ws.row_breaks.append(Break(id=10))
    wb.save(path)


def expected(path, out):
    wb = openpyxl.load_workbook(path)
    ws = wb["Data"]
    lines = []
    for row in ws.iter_rows():
        for c in row:
            if c.hyperlink:
                lines.append("hyperlink\t%s\t%s\t%s" % (c.coordinate, c.hyperlink.target or "", c.hyperlink.location or ""))
    for r in sorted(str(m) for m in ws.merged_cells.ranges):
        lines.append("merged\t%s" % r)
    for n in wb.defined_names.definedName:
        lines.append("name\t%s\t%s" % (n.name, n.attr_text))
    for dv in ws.data_validations.dataValidation:
        lines.append("validation\t%s\t%s\t%s\t%s\t%s" % (dv.sqref, dv.type, dv.operator or "", dv.formula1 or "", dv.formula2 or ""))
    c = ws["B2"].comment
    lines.append("comment\tB2\t%s\t%s" % (c.author, c.text))
    lines.append("pane\t%s" % ws.freeze_panes)
    lines.append("protection\t%d\t%s" % (ws.protection.sheet, ws.protection.password))
    lines.append("paper\t%s\t%s" % (ws.page_setup.paperSize, ws.page_setup.orientation))
    lines.append("header\t%s\t%s" % (ws.oddHeader.center.text, ws.oddFooter.center.text))
    lines.append("rowbreak\t%d" % ws.row_breaks.brk[0].id)
    lines.append("row\t2\t%d" % ws.row_dimensions[2].font.b)
    lines.append("column\tB\t%s\t%d" % (ws.column_dimensions["B"].width, ws.column_dimensions["B"].font.i))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def wide(text):
    return text.encode("utf-16-le")


def counted(text):
    return struct.pack("<I", len(text) + 1) + wide(text + "\0")


STD_LINK = bytes.fromhex("D0C9EA79F9BACE118C8200AA004BA90B")
URL_MONIKER = bytes.fromhex("E0C9EA79F9BACE118C8200AA004BA90B")
FILE_MONIKER = bytes.fromhex("0303000000000000C000000000000046")


def hlink(cell, flags, rest):
    col = ord(cell[0]) - ord("A")
    row = int(cell[1:]) - 1
    return rec(0x01B8, struct.pack("<HHHH", row, row, col, col) + STD_LINK + struct.pack("<II", 2, flags) + rest)


def hlinks():
    url = LINKS[0][1]
    mail = LINKS[1][1]
    path = LINKS[2][1]
    unc = LINKS[3][1]
    out = b""
    # URL monikers (absolute, with a moniker).
    for cell, target in (("A5", url), ("A6", mail)):
        data = wide(target + "\0")
        out += hlink(cell, 0x03, URL_MONIKER + struct.pack("<I", len(data)) + data)
    # A file moniker with the 8-bit and the Unicode path.
    upath = wide(path)
    ansi = path.encode("ascii") + b"\0"
    out += hlink("A7", 0x03, FILE_MONIKER + struct.pack("<HI", 0, len(ansi)) + ansi + struct.pack("<HH", 0xFFFF, 0xDEAD) +
                 b"\0" * 20 + struct.pack("<IIH", 6 + len(upath), len(upath), 3) + upath)
    # A network path (UNC) and a place in the workbook.
    out += hlink("A8", 0x103, counted(unc))
    out += hlink("A9", 0x08, counted(LINKS[4][2]))
    return out


def xls(path):
    wb = xlwt.Workbook()
    other = wb.add_sheet("Other")
    other.write(1, 1, "target")
    ws = wb.add_sheet("Data")
    for r in range(3):
        ws.write(r, 0, (r + 1) * 10)
        ws.write(r, 1, "t%d" % (r + 1))
    bold = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour yellow")
    ws.row(1).set_style(bold)
    ws.col(1).width = 20 * 256
    ws.col(1).set_style(xlwt.easyxf("font: italic on"))
    ws.write_merge(0, 1, 3, 4, "merged")
    for ref, _, _ in LINKS:
        ws.write(int(ref[1:]) - 1, 0, "link")
    ws.panes_frozen = True
    ws.horz_split_pos = 1
    ws.vert_split_pos = 1
    ws.protect = True
    ws.password = "secret"
    ws.paper_size_code = 9
    ws.portrait = False
    ws.header_str = b"&CHead"
    ws.footer_str = b"&CFoot"
    tmp = path + ".cfb"
    wb.save(tmp)
    stream = olefile.OleFileIO(tmp).openstream("Workbook").read()
    os.remove(tmp)
    # The stream up to the last sheet's EOF (xlwt pads it); the hyperlinks go
    # right before that EOF, so no sheet offset moves.
    pos, eofs, last_eof = 0, 0, 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack("<HH", stream[pos:pos + 4])
        if rid == 0x000A:
            eofs += 1
            last_eof = pos
            if eofs == 3:
                break
        pos += 4 + length
    stream = stream[:last_eof] + hlinks() + stream[last_eof:last_eof + 4]
    with open(path, "wb") as f:
        f.write(stream)


def main():
    xlsx(os.path.join(HERE, "access.xlsx"))
    expected(os.path.join(HERE, "access.xlsx"), os.path.join(HERE, "access.xlsx.expected.tsv"))
    xls(os.path.join(HERE, "access.xls"))


if __name__ == "__main__":
    main()
