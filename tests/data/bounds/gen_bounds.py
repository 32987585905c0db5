#!/usr/bin/python3
"""Writes the workbooks of the bounded-memory tests: small files that ask the
reader for far more memory than they take on disk. Stdlib only.

  gen_bounds.py core-bomb OUT [BYTES]          docProps/core.xml inflates to BYTES (1,500,000,000)
  gen_bounds.py chart-frames OUT FRAMES POINTS  FRAMES graphic frames naming one chart of POINTS points
  gen_bounds.py long-string OUT ROWS BYTES      ROWS rows whose one cell shows one shared string of BYTES
"""
import sys
import zipfile

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = "application/vnd.openxmlformats-officedocument."
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rels(items):
    return HEAD + '<Relationships xmlns="%s">%s</Relationships>' % (NS_PKG_R, "".join(
        '<Relationship Id="%s" Type="%s" Target="%s"/>' % item for item in items))


def write_package(path, sheet_body, parts=None, overrides=(), root_rels=(), workbook_rels=(), sheet_rels=()):
    """A one-sheet package. `parts` maps further part names to their text (or to
    a callable that writes the part to a binary file object)."""
    types = ''.join('<Override PartName="%s" ContentType="%s"/>' % o for o in
                    [("/xl/workbook.xml", CT + "spreadsheetml.sheet.main+xml"),
                     ("/xl/worksheets/sheet1.xml", CT + "spreadsheetml.worksheet+xml")] + list(overrides))
    files = {
        "[Content_Types].xml": HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>' + types + '</Types>',
        "_rels/.rels": rels([("rId1", REL + "officeDocument", "xl/workbook.xml")] + list(root_rels)),
        "xl/workbook.xml": HEAD + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
        '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS_MAIN, NS_R),
        "xl/_rels/workbook.xml.rels": rels([("rId1", REL + "worksheet", "worksheets/sheet1.xml")] + list(workbook_rels)),
        "xl/worksheets/sheet1.xml": HEAD + '<worksheet xmlns="%s" xmlns:r="%s">%s</worksheet>' % (NS_MAIN, NS_R, sheet_body),
    }
    if sheet_rels:
        files["xl/worksheets/_rels/sheet1.xml.rels"] = rels(sheet_rels)
    files.update(parts or {})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, text in files.items():
            if callable(text):
                with z.open(name, "w") as f:
                    text(f)
            else:
                z.writestr(name, text)


def core_bomb(out, size=1500000000):
    head = (HEAD + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>').encode()
    tail = b'</dc:title></cp:coreProperties>'

    def write(f):
        f.write(head)
        left = size - len(head) - len(tail)
        block = b"A" * (1 << 20)
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
        f.write(tail)

    write_package(out, '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>',
                  parts={"docProps/core.xml": write},
                  overrides=[("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml")],
                  root_rels=[("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                              "docProps/core.xml")])


def chart_frames(out, frames, points):
    pts = "".join('<c:pt idx="%d"><c:v>%d</c:v></c:pt>' % (i, i) for i in range(points))
    chart = (HEAD + '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
             'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><c:chart><c:plotArea>'
             '<c:lineChart><c:grouping val="standard"/><c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef>'
             '<c:f>Sheet1!$A$1:$A$%d</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="%d"/>%s'
             '</c:numCache></c:numRef></c:val></c:ser><c:axId val="1"/><c:axId val="2"/></c:lineChart>'
             '</c:plotArea></c:chart></c:chartSpace>' % (NS_R, points, points, pts))
    anchor = ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
              '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
              '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro="">'
              '<xdr:nvGraphicFramePr><xdr:cNvPr id="%d" name="Chart %d"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>'
              '<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
              '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
              '<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId1"/>'
              '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>')
    drawing = (HEAD + '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
               'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s">%s</xdr:wsDr>'
               % (NS_R, "".join(anchor % (k % 100, k // 100 * 10, k % 100 + 5, k // 100 * 10 + 9, k + 2, k + 1)
                                for k in range(frames))))
    write_package(out, '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><drawing r:id="rId1"/>',
                  parts={"xl/drawings/drawing1.xml": drawing, "xl/charts/chart1.xml": chart,
                         "xl/drawings/_rels/drawing1.xml.rels": rels([("rId1", REL + "chart", "../charts/chart1.xml")])},
                  overrides=[("/xl/drawings/drawing1.xml", CT + "drawing+xml"),
                             ("/xl/charts/chart1.xml", CT + "drawingml.chart+xml")],
                  sheet_rels=[("rId1", REL + "drawing", "../drawings/drawing1.xml")])


def long_string(out, rows, size):
    sst = (HEAD + '<sst xmlns="%s" count="%d" uniqueCount="1"><si><t>' % (NS_MAIN, rows) + "x" * size + '</t></si></sst>')
    data = "".join('<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r) for r in range(1, rows + 1))
    write_package(out, '<sheetData>%s</sheetData>' % data, parts={"xl/sharedStrings.xml": sst},
                  overrides=[("/xl/sharedStrings.xml", CT + "spreadsheetml.sharedStrings+xml")],
                  workbook_rels=[("rId2", REL + "sharedStrings", "sharedStrings.xml")])


def main():
    kind, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 2 else (None, [])
    if kind == "core-bomb" and len(args) in (1, 2):
        core_bomb(args[0], *map(int, args[1:]))
    elif kind == "chart-frames" and len(args) == 3:
        chart_frames(args[0], int(args[1]), int(args[2]))
    elif kind == "long-string" and len(args) == 3:
        long_string(args[0], int(args[1]), int(args[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
