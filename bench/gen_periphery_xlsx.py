#!/usr/bin/python3
"""Deterministic periphery benchmark workbook: one sheet of SCALE x 10,000 merged
ranges, SCALE x 10,000 external hyperlinks (each its own relationship),
SCALE x 1,000 conditional formats and SCALE x 1,000 data validations, with a
value in the first cell of every merged range.

The package is written by hand (zipfile), streamed, so SCALE 10 (100,000 merges
and hyperlinks) needs little memory.

Usage: /usr/bin/python3 bench/gen_periphery_xlsx.py OUT.xlsx [SCALE]   (SCALE default 10)
"""
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def main():
    out = sys.argv[1]
    scale = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    merges, links, cfs, dvs = scale * 10000, scale * 10000, scale * 1000, scale * 1000
    zinfo = lambda name: zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zinfo("[Content_Types].xml"),
                   '<Types xmlns="%s"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
                   'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="'
                   'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="'
                   '/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   '</Types>' % CT)
        z.writestr(zinfo("_rels/.rels"), '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
        z.writestr(zinfo("xl/workbook.xml"), '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Periphery" '
                   'sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, REL))
        z.writestr(zinfo("xl/_rels/workbook.xml.rels"), '<Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/styles" '
                   'Target="styles.xml"/></Relationships>' % (PKG, REL, REL))
        z.writestr(zinfo("xl/styles.xml"), '<styleSheet xmlns="%s"><fonts count="1"><font/></fonts><fills count="1">'
                   '<fill/></fills><borders count="1"><border/></borders><cellXfs count="1"><xf/></cellXfs>'
                   '<dxfs count="2"><dxf><font><b/></font></dxf><dxf><font><i/></font></dxf></dxfs></styleSheet>' % MAIN)
        with z.open(zinfo("xl/worksheets/_rels/sheet1.xml.rels"), "w") as f:
            f.write(('<Relationships xmlns="%s">' % PKG).encode())
            for i in range(links):
                f.write(('<Relationship Id="rId%d" Type="%s/hyperlink" Target="https://example.com/p/%d" '
                         'TargetMode="External"/>' % (i + 1, REL, i)).encode())
            f.write(b"</Relationships>")
        # Merged ranges: 2 x 2 blocks on a grid of 20 columns.
        blocks = [(2 * (i % 20), 2 * (i // 20)) for i in range(merges)]
        with z.open(zinfo("xl/worksheets/sheet1.xml"), "w") as f:
            f.write(('<worksheet xmlns="%s" xmlns:r="%s"><sheetData>' % (MAIN, REL)).encode())
            rows = {}
            for c, r in blocks:
                rows.setdefault(r, []).append(c)
            for r in sorted(rows):
                f.write(('<row r="%d">' % (r + 1)).encode())
                for c in rows[r]:
                    f.write(('<c r="%s%d"><v>%d</v></c>' % (col_name(c), r + 1, r * 100 + c)).encode())
                f.write(b"</row>")
            f.write(('</sheetData><mergeCells count="%d">' % merges).encode())
            for c, r in blocks:
                f.write(('<mergeCell ref="%s%d:%s%d"/>' % (col_name(c), r + 1, col_name(c + 1), r + 2)).encode())
            f.write(b"</mergeCells>")
            for i in range(cfs):
                ref = "AP%d:AP%d" % (i + 1, i + 1)
                f.write(('<conditionalFormatting sqref="%s"><cfRule type="cellIs" dxfId="%d" priority="%d" '
                         'operator="greaterThan"><formula>%d</formula></cfRule></conditionalFormatting>'
                         % (ref, i % 2, i + 1, i)).encode())
            f.write(('<dataValidations count="%d">' % dvs).encode())
            for i in range(dvs):
                f.write(('<dataValidation type="whole" operator="between" allowBlank="1" showErrorMessage="1" '
                         'sqref="AQ%d AR%d:AS%d"><formula1>0</formula1><formula2>%d</formula2></dataValidation>'
                         % (i + 1, i + 1, i + 1, i + 10)).encode())
            f.write(b"</dataValidations><hyperlinks>")
            for i in range(links):
                f.write(('<hyperlink ref="AT%d" r:id="rId%d" tooltip="link %d"/>' % (i + 1, i + 1, i)).encode())
            f.write(b"</hyperlinks></worksheet>")


if __name__ == "__main__":
    main()
