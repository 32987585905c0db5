#!/usr/bin/python3
"""Writes shared_off_sheet.xls (a plain BIFF8 stream, records written by hand):
shared formulas whose range takes a reference off the sheet in some of their
cells. Sheet "Data", each group anchored at its first formula:

- B65536 over A65535:A65536 (ptgRefN, one row and one column on): A65536 would
  refer to row 65537;
- Sheet2!D65536 over C65535:C65536 (ptgRef3d of this workbook);
- [other.xls]Prices!A65536 over E65535:E65536 (ptgRef3d into another
  workbook, its SUPBOOK naming the file and its sheet);
- SUM(Sheet2!IV1:IV2) over IU1:IV1 (ptgArea3d, one column on): IV1 would
  refer to column 257;
- A1 in G2 over G1:G2, anchored at G2 (ptgRefN one row up, 0xFFFF): G1 would
  refer to row 0, never to row 65536;
- H60001 over H1:H2 (ptgRefN 60000 rows down, more than a signed 16-bit
  offset holds): H60002 in H2, both on the sheet.

Stdlib only; the output is committed. Run: make_shared_off_sheet.py (from any folder).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "drawing"))
import make_mutants  # noqa: E402


# The record helpers of the formula-text workbook's writer.
from make_formula_texts import bof, exp, formula, rec, style_globals, u16  # noqa: E402


def ustr(text):
    # XLUnicodeString: 16-bit count, flags (8-bit characters), the characters.
    return u16(len(text)) + b"\x00" + text.encode("latin-1")


def shrfmla(row1, row2, col1, col2, tokens, uses):
    return rec(0x04BC, struct.pack("<HHBBBB", row1, row2, col1, col2, 0, uses) + u16(len(tokens)) + tokens)


# Relative row and column: bits 15 and 14 of the column word; N forms keep offsets.
REL = 0xC000
SUM = b"\x42\x01" + u16(4)  # SUM with one argument
REF_N_DOWN_RIGHT = b"\x2c" + u16(1) + u16(REL | 1)
REF_3D_SHEET2 = b"\x3a" + u16(0) + u16(1) + u16(REL | 1)  # EXTERNSHEET 0: Sheet2
REF_3D_OTHER = b"\x3a" + u16(1) + u16(1) + u16(REL | 0xFC)  # EXTERNSHEET 1: [other.xls]Prices, 4 columns left
AREA_3D_RIGHT = b"\x3b" + u16(0) + u16(0) + u16(1) + u16(REL | 1) + u16(REL | 1)
REF_N_UP = b"\x2c" + u16(0xFFFF) + u16(REL)
REF_N_FAR = b"\x2c" + u16(60000) + u16(REL)

def book():
    globals_ = style_globals()
    globals_ += [rec(0x0085, bytes(4) + b"\x00\x00" + bytes([4, 0]) + b"Data"),
                 rec(0x0085, bytes(4) + b"\x00\x00" + bytes([6, 0]) + b"Sheet2"),
                 rec(0x01AE, u16(2) + u16(0x0401)),
                 rec(0x01AE, u16(1) + ustr("\x01other.xls") + ustr("Prices")),
                 rec(0x0017, u16(2) + u16(0) + u16(1) + u16(1) + u16(1) + u16(0) + u16(0)),
                 rec(0x000A)]
    cells = [
        # The anchor G2 first, its SHRFMLA right behind it, then G1.
        formula(1, 6, 0, exp(1, 6), 8), shrfmla(0, 1, 6, 6, REF_N_UP, 2), formula(0, 6, 0, exp(1, 6), 8),
        formula(0, 7, 0, exp(0, 7), 8), shrfmla(0, 1, 7, 7, REF_N_FAR, 2), formula(1, 7, 0, exp(0, 7), 8),
        formula(0, 254, 0, exp(0, 254), 8), shrfmla(0, 0, 254, 255, AREA_3D_RIGHT + SUM, 2),
        formula(0, 255, 0, exp(0, 254), 8),
        formula(65534, 0, 0, exp(65534, 0), 8), shrfmla(65534, 65535, 0, 0, REF_N_DOWN_RIGHT, 2),
        formula(65534, 2, 0, exp(65534, 2), 8), shrfmla(65534, 65535, 2, 2, REF_3D_SHEET2, 2),
        formula(65534, 4, 0, exp(65534, 4), 8), shrfmla(65534, 65535, 4, 4, REF_3D_OTHER, 2),
        formula(65535, 0, 0, exp(65534, 0), 8), formula(65535, 2, 0, exp(65534, 2), 8),
        formula(65535, 4, 0, exp(65534, 4), 8),
    ]
    sheet = [bof(0x0010), rec(0x0200, struct.pack("<IIHHH", 0, 65536, 0, 256, 0))] + cells + [
        rec(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 64, 0, 0, 0, 0)), rec(0x000A)]
    other = [bof(0x0010), rec(0x0200, struct.pack("<IIHHH", 0, 0, 0, 0, 0)), rec(0x000A)]
    return make_mutants.serialize(globals_ + sheet + other)


with open(os.path.join(HERE, "shared_off_sheet.xls"), "wb") as f:
    f.write(book())
