#!/usr/bin/python3
"""Deterministic benchmark workbook: ROWS x 10 cells with shared strings and the
usual number, date and percent formats.

The styles, theme and package parts come from a small XlsxWriter workbook (so
the formats are a real producer's); the sheet and shared-string parts are
streamed in its layout, so a million rows need no more memory than a few.

Usage: /usr/bin/python3 bench/gen_bigxlsx.py OUT.xlsx [ROWS] [--shared]   (ROWS default 1000000)

With --shared column J holds a shared formula instead of its number (a master
per 1,000 rows, the number kept as cached value), for the shared-formula load
benchmark.
"""
import datetime
import io
import os
import sys
import tempfile
import zipfile

import xlsxwriter

FIXED_TIME = (2024, 1, 1, 0, 0, 0)
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def template(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"created": datetime.datetime(2024, 1, 1)})
    ws = wb.add_worksheet("Data")
    formats = [wb.add_format({"num_format": f}) for f in ("0.00", "yyyy-mm-dd", "0%", "#,##0", "yyyy-mm-dd hh:mm:ss")]
    for col, f in enumerate(formats):
        ws.write_number(0, col, 1, f)  # makes XlsxWriter emit each format's xf
    ws.write_string(1, 0, "x")
    wb.close()


def main():
    args = [a for a in sys.argv[1:] if a != "--shared"]
    shared = "--shared" in sys.argv[1:]
    out = args[0]
    rows = int(args[1]) if len(args) > 1 else 1000000
    pool = ["%s %s %d" % (WORDS[i % 10], WORDS[(i // 10) % 10], i) for i in range(5000)]
    with tempfile.TemporaryDirectory() as tmp:
        tpl = os.path.join(tmp, "t.xlsx")
        template(tpl)
        with zipfile.ZipFile(tpl) as t, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for info in t.infolist():
                if info.filename in ("xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"):
                    continue
                zi = zipfile.ZipInfo(info.filename, FIXED_TIME)
                zi.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(zi, t.read(info))
            zi = zipfile.ZipInfo("xl/sharedStrings.xml", FIXED_TIME)
            zi.compress_type = zipfile.ZIP_DEFLATED
            head = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns='
                    '"http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
                    % (rows * 2, len(pool)))
            z.writestr(zi, head + "".join("<si><t>%s</t></si>" % s for s in pool) + "</sst>")
            zi = zipfile.ZipInfo("xl/worksheets/sheet1.xml", FIXED_TIME)
            zi.compress_type = zipfile.ZIP_DEFLATED
            with z.open(zi, "w", force_zip64=True) as f:
                w = io.TextIOWrapper(f, encoding="utf-8")
                w.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns='
                        '"http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r='
                        '"http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                        '<dimension ref="A1:J%d"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/>'
                        '</sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData>' % rows)
                base = 45292  # 2024-01-01

                def formula(r):
                    if not shared:
                        return ""
                    si = (r - 1) // 1000
                    if (r - 1) % 1000 == 0:
                        last = min(r + 999, rows)
                        return '<f t="shared" ref="J%d:J%d" si="%d">A%d*2+B%d/$C$1</f>' % (r, last, si, r, r)
                    return '<f t="shared" si="%d"/>' % si
                for r in range(1, rows + 1):
                    i = r * 7919
                    w.write(
                        '<row r="%d" spans="1:10"><c r="A%d"><v>%d</v></c><c r="B%d" s="1"><v>%d.%02d</v></c>'
                        '<c r="C%d" s="2"><v>%d</v></c><c r="D%d" s="3"><v>0.%02d</v></c><c r="E%d" t="s"><v>%d</v></c>'
                        '<c r="F%d" t="s"><v>%d</v></c><c r="G%d" t="b"><v>%d</v></c><c r="H%d" s="4"><v>%d</v></c>'
                        '<c r="I%d" s="5"><v>%d.%d</v></c><c r="J%d">%s<v>%s</v></c></row>'
                        % (r, r, r, r, i % 100000, i % 100, r, base + i % 3650, r, i % 100, r, i % len(pool),
                           r, (i // 7) % len(pool), r, i % 2, r, i * 1013 % 10000000, r, base + i % 3650, i % 99991,
                           r, formula(r), repr((i % 1000003) / 7.0)))
                w.write('</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" '
                        'footer="0.3"/></worksheet>')
                w.flush()
                w.detach()


if __name__ == "__main__":
    main()
