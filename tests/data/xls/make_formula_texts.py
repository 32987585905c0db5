#!/usr/bin/python3
"""Writes formula_texts.xls (a plain BIFF8 stream, records written by hand) and
../xlsx/formula_texts.xlsx (xw_shared.xlsx with its first sheet and workbook
part replaced), the workbooks whose formula texts the reader tests check:

- a shared formula SUM(B:B)+SUM(1:1) over A1:B2: the whole column keeps its
  rows and the whole row its columns in every cell that copies it;
- a shared formula over D1:E2 whose anchor is E1, inside its range but not
  its top-left corner: B1*2 in E1, A2*2 in D2, B2*2 in E2;
- a defined name K holding the array constant {1,2,3}.

Stdlib only; the outputs are committed. Run: make_formula_texts.py (from any folder).
"""
import io
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "drawing"))
import make_mutants  # noqa: E402


def rec(rid, body=b""):
    return [rid, bytearray(body)]


def u16(v):
    return struct.pack("<H", v)


def f64(v):
    return struct.pack("<d", v)


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def formula(row, col, result, tokens, options=0):
    return rec(0x0006, struct.pack("<HHH", row, col, 15) + f64(result) + u16(options) + bytes(4) + u16(len(tokens)) +
               tokens)


def exp(row, col):
    return b"\x01" + u16(row) + u16(col)


def shrfmla(row1, row2, col1, col2, tokens, uses):
    return rec(0x04BC, struct.pack("<HHBBBB", row1, row2, col1, col2, 0, uses) + u16(len(tokens)) + tokens)


def name(text, tokens, extra):
    return rec(0x0018, struct.pack("<HBBHHHBBBB", 0, 0, len(text), len(tokens), 0, 0, 0, 0, 0, 0) + b"\x00" +
               text.encode("latin-1") + tokens + extra)


SUM = b"\x42\x01" + u16(4)  # SUM with one argument
# Relative N-form areas as a shared formula anchored in column A, row 1 holds them:
# B:B (rows 0 and 65535 as offsets 0 and -1, column +1), 1:1 (columns 0 and 255
# as offsets 0 and -1, row +0).
WHOLE_COLUMN = b"\x2d" + u16(0) + u16(0xFFFF) + u16(0xC001) + u16(0xC001)
WHOLE_ROW = b"\x2d" + u16(0) + u16(0) + u16(0xC000) + u16(0xC0FF)
# B1*2 seen from E1: the cell three columns to the left, times 2.
LEFT_THREE = b"\x2c" + u16(0) + u16(0xC0FD) + b"\x1e" + u16(2) + b"\x05"
# {1,2,3}: ptgArray (array class), then one row of three numbers in the data behind the tokens.
ARRAY = b"\x60" + bytes(7)
ONE_TWO_THREE = bytes([2]) + u16(0) + b"".join(b"\x01" + f64(v) for v in (1, 2, 3))

XF = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
CELL_XF = struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)


def style_globals():
    # The globals' BOF, code page, one font and the XFs: 15 style XFs, then the cells' XF 15.
    return [bof(0x0005), rec(0x0042, u16(1200)),
            rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 5) + b"\x00Arial")] + \
        [rec(0x00E0, XF) for _ in range(15)] + [rec(0x00E0, CELL_XF)]


def book():
    globals_ = style_globals()
    globals_ += [name("K", ARRAY, ONE_TWO_THREE),
                 rec(0x0085, bytes(4) + b"\x00\x00" + bytes([4, 0]) + b"Data"), rec(0x000A)]
    cells = [
        formula(0, 0, 0, exp(0, 0), 8), shrfmla(0, 1, 0, 1, WHOLE_COLUMN + SUM + WHOLE_ROW + SUM + b"\x03", 4),
        formula(0, 1, 0, exp(0, 0), 8),
        rec(0x0203, struct.pack("<HHH", 0, 3, 15) + f64(7)),
        formula(0, 4, 0, exp(0, 4), 8), shrfmla(0, 1, 3, 4, LEFT_THREE, 3),
        formula(1, 0, 0, exp(0, 0), 8), formula(1, 1, 0, exp(0, 0), 8),
        formula(1, 3, 0, exp(0, 4), 8), formula(1, 4, 0, exp(0, 4), 8),
    ]
    sheet = [bof(0x0010), rec(0x0200, struct.pack("<IIHHH", 0, 2, 0, 5, 0))] + cells + [
        rec(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 64, 0, 0, 0, 0)), rec(0x000A)]
    return make_mutants.serialize(globals_ + sheet)


SHEET = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
         '<dimension ref="A1:E2"/><sheetData>'
         '<row r="1"><c r="A1"><f t="shared" ref="A1:B2" si="0">SUM(B:B)+SUM(1:1)</f><v>0</v></c>'
         '<c r="B1"><f t="shared" si="0"/><v>0</v></c><c r="D1"><v>7</v></c>'
         '<c r="E1"><f t="shared" ref="D1:E2" si="1">B1*2</f><v>0</v></c></row>'
         '<row r="2"><c r="A2"><f t="shared" si="0"/><v>0</v></c><c r="B2"><f t="shared" si="0"/><v>0</v></c>'
         '<c r="D2"><f t="shared" si="1"/><v>0</v></c><c r="E2"><f t="shared" si="1"/><v>0</v></c></row>'
         '</sheetData></worksheet>')


def package():
    src = zipfile.ZipFile(os.path.join(HERE, "..", "xlsx", "xw_shared.xlsx"))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "xl/worksheets/sheet1.xml":
                data = SHEET.encode()
            elif info.filename == "xl/workbook.xml":
                # No recalculation asked: the stored results stand.
                data = data.replace(b"</sheets>", b'</sheets><definedNames><definedName name="K">{1,2,3}'
                                    b"</definedName></definedNames>").replace(b' fullCalcOnLoad="1"', b"")
            zi = zipfile.ZipInfo(info.filename, date_time=(2020, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(zi, data)
    return out.getvalue()


if __name__ == "__main__":
    with open(os.path.join(HERE, "formula_texts.xls"), "wb") as f:
        f.write(book())
    with open(os.path.join(HERE, "..", "xlsx", "formula_texts.xlsx"), "wb") as f:
        f.write(package())
