#!/usr/bin/python3
"""Writes the xlsx fixtures of the note, table, picture and external-link tests.

XlsxWriter: notes (authors, colours, escapes), a table with a totals row and
calculated columns, pictures (a PNG and a JPEG, one PNG on two sheets).
LibreOffice (only when installed; the committed copies are used by the tests):
the notes file converted once more, and a workbook whose formulas refer to
another file.
Run: /usr/bin/python3 tests/data/xlsx/parts/make_parts_fixtures.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height):
    """A grey PNG of that size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height):
    """A JPEG header (JFIF, quantisation table, baseline frame) of that size."""
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x01\x00\x60\x00\x60\x00\x00"
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes(range(1, 65))
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + app0 + dqt + sof + sos + b"\x00" * 16 + b"\xff\xd9"


def notes(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Notes")
    ws.write("A1", 1)
    ws.write_comment("A1", "plain note")
    ws.write_comment("B2", "by Ann", {"author": "Ann"})
    ws.write_comment("C3", "two\nlines & <tags>", {"author": "Bob", "color": "#C0FFC0", "visible": True})
    ws.write_comment("D10", "wide", {"author": "Ann", "x_scale": 2, "y_scale": 0.5})
    ws.write_comment("AA100", "far away", {"author": "Caf\u00e9 \u00e9"})
    ws2 = wb.add_worksheet("Other")
    ws2.write("A1", "x")
    ws2.write_comment("B1", "on the second sheet", {"author": "Bob"})
    wb.close()


def table(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Sales")
    data = [["North", 10, 2.5], ["South", 20, 3.0], ["East", 15, 1.25]]
    ws.add_table("B2:F6", {
        "name": "SalesTable",
        "style": "Table Style Light 11",
        "total_row": True,
        "banded_columns": True,
        "first_column": True,
        "data": data,
        "columns": [
            {"header": "Region", "total_string": "Totals"},
            {"header": "Units", "total_function": "sum"},
            {"header": "Price", "total_function": "average"},
            {"header": "Amount", "formula": "=[@Units]*[@Price]", "total_function": "max"},
            {"header": "Tax", "formula": "=SalesTable[[#This Row],[Amount]]*0.2", "total_function": "count"},
        ],
    })
    ws.add_table("H2:I4", {"name": "Plain", "header_row": True, "autofilter": False,
                           "columns": [{"header": "K"}, {"header": "V"}], "data": [["a", 1], ["b", 2]]})
    wb.close()


def pictures(path, tmp):
    import xlsxwriter
    logo = os.path.join(tmp, "logo.png")
    photo = os.path.join(tmp, "photo.jpg")
    with open(logo, "wb") as f:
        f.write(png(120, 45))
    with open(photo, "wb") as f:
        f.write(jpeg(640, 480))
    wb = xlsxwriter.Workbook(path)
    ws1 = wb.add_worksheet("First")
    ws1.write("A1", 1)
    ws1.insert_image("B2", logo)
    ws1.insert_image("B10", photo)
    ws2 = wb.add_worksheet("Second")
    ws2.write("A1", 2)
    ws2.insert_image("C3", logo)
    wb.close()


FODS_XLINK = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Main"><table:table-row>
<table:table-cell table:formula="of:=['%(url)s'#$Data.A1]" office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell>
<table:table-cell table:formula="of:=['%(url)s'#$Data.B1]" office:value-type="string"><text:p>hello</text:p></table:table-cell>
</table:table-row></table:table>
<table:table table:name="'%(url)s'#Data" table:print="false">
<table:table-source xlink:type="simple" xlink:href="%(url)s" table:table-name="Data" table:mode="copy-results-only"/>
<table:table-row>
<table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>hello</text:p></table:table-cell>
<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
</table:table-row></table:table></office:spreadsheet></office:body></office:document>
"""

FODS_SOURCE = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Data"><table:table-row>
<table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>hello</text:p></table:table-cell>
</table:table-row></table:table></office:spreadsheet></office:body></office:document>
"""


def libreoffice(tmp):
    soffice = shutil.which("soffice")
    if not soffice:
        print("LibreOffice not installed: the committed lo_*.xlsx files stay")
        return
    profile = "-env:UserInstallation=file://" + os.path.join(tmp, "profile")

    out = os.path.join(tmp, "out")
    os.makedirs(out)

    def convert(src, name):
        subprocess.run([soffice, profile, "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                        "--outdir", out, src], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(out, os.path.splitext(os.path.basename(src))[0] + ".xlsx"), os.path.join(HERE, name))

    src = os.path.join(tmp, "lo_notes_src.xlsx")
    shutil.copy(os.path.join(HERE, "xw_notes.xlsx"), src)
    convert(src, "lo_notes.xlsx")
    source = os.path.join(tmp, "source.fods")
    with open(source, "w", encoding="utf-8") as f:
        f.write(FODS_SOURCE)
    book = os.path.join(tmp, "lo_xlink.fods")
    with open(book, "w", encoding="utf-8") as f:
        f.write(FODS_XLINK % {"url": "file://" + source})
    convert(book, "lo_xlink.xlsx")


def main():
    tmp = tempfile.mkdtemp()
    try:
        notes(os.path.join(HERE, "xw_notes.xlsx"))
        table(os.path.join(HERE, "xw_table.xlsx"))
        pictures(os.path.join(HERE, "xw_pictures.xlsx"), tmp)
        libreoffice(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
