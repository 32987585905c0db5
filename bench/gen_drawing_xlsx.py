#!/usr/bin/python3
"""An XlsxWriter workbook with N pictures and N text boxes on one sheet.

Usage: gen_drawing_xlsx.py OUT.xlsx N"""
import io
import struct
import sys
import zlib

import xlsxwriter


def png(w, h):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\x00\x80\xff" * w for _ in range(h))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    wb = xlsxwriter.Workbook(out)
    ws = wb.add_worksheet("Drawing")
    data = png(8, 8)
    for i in range(n):
        ws.write(i, 0, i)
        ws.insert_image(i, 2, "p.png", {"image_data": io.BytesIO(data)})
        ws.insert_textbox(i, 5, "box %d" % i, {"width": 80, "height": 18})
    wb.close()


if __name__ == "__main__":
    main()
