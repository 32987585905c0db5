#!/usr/bin/python3
"""Writes two small .xls workbooks whose layout writers rarely produce.

sheet_offsets.xls: a BIFF8 workbook whose sheet list names "A" then "B", while
the substreams come in the other order: the list's offsets point "A" at the
second substream and "B" at the first. Each sheet holds ID, V and rows whose
V names the sheet ("a1", "a2", "a3" in A; "b1", "b2" in B).

biff2_dates.xls: a BIFF2 worksheet (a plain stream, as BIFF2 files are) whose
date cells name their number format in their attribute bytes only; the one
cell format of the file shows General. Rows: ID 1 to 3, D the dates
2023-03-15 (yyyy-mm-dd), 2023-03-16 (yyyy-mm-dd) and 2023-03-17 (d/m/yyyy).

Needs gsf (libgsf-bin) for the compound file; run with python3 in this folder.
The outputs are committed.
"""
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def label8(row, col, text):
    # BIFF8 LABEL: row, column, XF, character count, option byte (8-bit), characters.
    data = text.encode("latin-1")
    return rec(0x0204, struct.pack("<HHHHB", row, col, 0, len(data), 0) + data)


def number8(row, col, value):
    return rec(0x0203, struct.pack("<HHHd", row, col, 0, value))


def sheet8(name_prefix, count):
    body = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x0006))
    body += label8(0, 0, "ID") + label8(0, 1, "V")
    for i in range(1, count + 1):
        body += number8(i, 0, i) + label8(i, 1, "%s%d" % (name_prefix, i))
    return body + rec(0x000A)


def boundsheet(offset, name):
    data = name.encode("latin-1")
    return rec(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(data), 0) + data)


def sheet_offsets_stream():
    head = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x0006))
    head += rec(0x0042, struct.pack("<H", 1200))
    first = sheet8("b", 2)   # B's rows come first in the stream
    second = sheet8("a", 3)  # A's rows second
    start = len(head) + len(boundsheet(0, "A")) + len(boundsheet(0, "B")) + len(rec(0x000A))
    globals_ = head + boundsheet(start + len(first), "A") + boundsheet(start, "B") + rec(0x000A)
    return globals_ + first + second


def biff2_dates_stream():
    def fmt(text):
        return rec(0x001E, bytes([len(text)]) + text.encode("latin-1"))

    def attrs(fmt_index):
        # XF 0, the format in the low six bits of the second byte, no alignment.
        return bytes([0, fmt_index, 0])

    def label2(row, col, text):
        data = text.encode("latin-1")
        return rec(0x0004, struct.pack("<HH", row, col) + attrs(0) + bytes([len(data)]) + data)

    def integer2(row, col, value):
        return rec(0x0002, struct.pack("<HH", row, col) + attrs(0) + struct.pack("<H", value))

    def number2(row, col, fmt_index, value):
        return rec(0x0003, struct.pack("<HH", row, col) + attrs(fmt_index) + struct.pack("<d", value))

    s = rec(0x0009, struct.pack("<HH", 0x0002, 0x0010))
    s += fmt("General") + fmt("0") + fmt("yyyy-mm-dd") + fmt("d/m/yyyy")
    s += rec(0x0031, struct.pack("<HHB", 200, 0, 5) + b"Arial")  # font 0: height in twips, options, name
    s += rec(0x0043, bytes([0, 0, 0, 0]))  # the one cell format: font 0, General
    s += label2(0, 0, "ID") + label2(0, 1, "D")
    for row, (fmt_index, serial) in enumerate(((2, 45000), (2, 45001), (3, 45002)), start=1):
        s += integer2(row, 0, row) + number2(row, 1, fmt_index, serial)
    return s + rec(0x000A)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        workbook = os.path.join(tmp, "Workbook")
        with open(workbook, "wb") as f:
            f.write(sheet_offsets_stream())
        target = os.path.join(HERE, "sheet_offsets.xls")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run([shutil.which("gsf") or "gsf", "createole", target, workbook], check=True,
                       stdout=subprocess.DEVNULL)
    with open(os.path.join(HERE, "biff2_dates.xls"), "wb") as f:
        f.write(biff2_dates_stream())


if __name__ == "__main__":
    main()
