#!/usr/bin/python3
"""Writes lo_layout.xls and its conversion lo_layout.xls.xlsx (outputs committed).

openpyxl writes a source workbook with hyperlinks (a URL with a tooltip, a relative
file one level up, a place in the document), merged areas, row heights, hidden rows,
column widths, hidden columns, page setup and margins on two sheets; LibreOffice saves
it as BIFF8 (lo_layout.xls) and converts that .xls back to xlsx (lo_layout.xls.xlsx),
so that openpyxl's reading of the conversion is what the xls reader must find.
Needs LibreOffice (soffice) and python3-openpyxl; CI only reads the committed files.
Run: /usr/bin/python3 tests/data/xls/make_layout.py
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.worksheet.hyperlink import Hyperlink

HERE = os.path.dirname(os.path.abspath(__file__))


def source(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Links"
    ws["A1"] = "web"
    ws["A1"].hyperlink = Hyperlink(ref="A1", target="https://example.com/a?b=1", tooltip="Open the site")
    ws["A2"] = "file"
    ws["A2"].hyperlink = "../other.xls"
    ws["A3"] = "inside"
    ws["A3"].hyperlink = Hyperlink(ref="A3", location="'Second'!B2", display="inside")
    ws["A4"] = "mail"
    ws["A4"].hyperlink = "mailto:someone@example.com"
    ws.merge_cells("A6:C7")
    ws.merge_cells("E1:F1")
    ws["E1"] = "merged"
    ws.row_dimensions[2].height = 30
    ws.row_dimensions[9].hidden = True
    ws["A9"] = "hidden row"
    ws.column_dimensions["B"].width = 20
    ws.column_dimensions["D"].hidden = True
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = 9
    ws.page_setup.scale = 80
    ws.page_margins.left = 1.0
    ws.page_margins.right = 0.5
    ws.page_margins.top = 1.2
    ws.page_margins.bottom = 0.9
    ws.page_margins.header = 0.4
    ws.page_margins.footer = 0.35
    ws.oddHeader.center.text = "Layout"
    second = wb.create_sheet("Second")
    second["B2"] = "target"
    second.page_setup.orientation = "portrait"
    second.page_setup.paperSize = 1
    second.page_setup.fitToWidth = 1
    second.page_setup.fitToHeight = 2
    second.sheet_properties.pageSetUpPr.fitToPage = True
    second.merge_cells("B4:D4")
    wb.save(path)


def convert(src, fmt, outdir, profile):
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                    "--convert-to", fmt, "--outdir", outdir, src], check=True, capture_output=True)


def main():
    if not shutil.which("soffice"):
        raise SystemExit("soffice is needed")
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        src, out = os.path.join(tmp, "src"), os.path.join(tmp, "out")
        os.mkdir(src)
        os.mkdir(out)
        source(os.path.join(src, "lo_layout.xlsx"))
        convert(os.path.join(src, "lo_layout.xlsx"), "xls:MS Excel 97", out, profile)
        xls = os.path.join(out, "lo_layout.xls")
        shutil.copy(xls, os.path.join(HERE, "lo_layout.xls"))
        # In the same folder, so that the relative link stays the same.
        convert(xls, "xlsx:Calc MS Excel 2007 XML", out, profile)
        shutil.copy(os.path.join(out, "lo_layout.xlsx"), os.path.join(HERE, "lo_layout.xls.xlsx"))

if __name__ == "__main__":
    main()
