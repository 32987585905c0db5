#!/usr/bin/python3
"""Writes drawing.xlsx (notes, a picture, a bar chart) with openpyxl, then lets
LibreOffice convert it to drawing97.xls (Excel 97 filter) and drawing95.xls
(Excel 95 filter). Run by hand; the outputs are committed, CI needs neither."""
import os
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image

here = os.path.dirname(os.path.abspath(__file__))
wb = Workbook()
ws = wb.active
ws.title = "Data"
for r in range(1, 6):
    ws.cell(row=r, column=1, value="item %d" % r)
    ws.cell(row=r, column=2, value=r * 10)
ws["A1"].comment = Comment("plain note", "Ann")
ws["B2"].comment = Comment("Grüße – ünïcode ✓ note", "Bob")
ws["C3"].comment = Comment("long " + "x" * 300 + " end", "Ann")
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=False)
chart.set_categories(Reference(ws, min_col=1, min_row=1, max_row=5))
ws.add_chart(chart, "E2")
png = os.path.join(here, "pixel.png")
try:
    ws.add_image(Image(png), "E20")
except Exception as e:  # noqa: BLE001 - no PIL: the fixture keeps notes and chart
    print("no picture:", e, file=sys.stderr)
ws2 = wb.create_sheet("Second")
ws2["A1"] = 1
ws2["A1"].comment = Comment("second sheet", "Cy")
# LibreOffice's Excel 95 filter refuses these workbooks; Gnumeric's BIFF7
# writer makes the Excel 95 file of cells and notes.
plain = Workbook()
p = plain.active
p.title = "Notes"
p["A1"] = "x"
p["A1"].comment = Comment("short note", "Ann")
p["B3"] = 2
p["B3"].comment = Comment("a note of " + "many words " * 40 + "end", "Bob")
with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "notes.xlsx")
    plain.save(src)
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", src, os.path.join(here, "notes95.xls")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for book, filt, name in ((wb, "MS Excel 97", "drawing97.xls"),):
        src = os.path.join(tmp, "drawing.xlsx")
        book.save(src)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + tmp + "/profile", "--headless",
                        "--convert-to", "xls:" + filt, "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL)
        os.replace(os.path.join(tmp, "drawing.xls"), os.path.join(here, name))
