#!/usr/bin/python3
"""Writes the drawing fixtures of tests/sheet/drawing (run from the repository
root; the outputs are committed, so CI needs none of the writers):

- xlsxwriter_pictures.xlsx: XlsxWriter pictures and text boxes on one sheet;
- openpyxl_default_ns.xlsx: openpyxl's drawing (default-namespace wsDr) and
  prefixed_twin.xlsx, the same package with the drawing rewritten with xdr:;
- scripted_shapes.xlsx: a hand-written drawing part with gradients, effects,
  custom paths and a 3-D scene, and a shape with every picture effect, an
  effect container, adjust handles, underline fills and lines, a picture
  bullet and a hyperlink sound.
"""
import io
import re
import struct
import zipfile
import zlib

OUT = "tests/data/drawing/"


def png(w, h):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"\xff\x00\x00" * w for _ in range(h))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def xlsxwriter_fixture():
    import xlsxwriter
    wb = xlsxwriter.Workbook(OUT + "xlsxwriter_pictures.xlsx")
    ws = wb.add_worksheet("Pictures")
    ws.write("A1", 7)
    data = png(4, 3)
    for i in range(3):
        ws.insert_image(2 + 5 * i, 1, "p%d.png" % i, {"image_data": io.BytesIO(data), "description": "picture %d" % i})
    ws.insert_textbox("E2", "Hello\nworld", {"width": 200, "height": 60})
    ws.insert_textbox("E8", "Second box")
    wb.close()


def openpyxl_fixture():
    import openpyxl
    from openpyxl.drawing.image import Image
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Pics"
    ws["A1"] = 7
    for i, cell in enumerate(["B3", "D9"]):
        img = Image(io.BytesIO(png(5 + i, 5)))
        ws.add_image(img, cell)
    wb.save(OUT + "openpyxl_default_ns.xlsx")
    # The prefixed twin: the same parts, the drawing's default namespace as xdr:.
    with zipfile.ZipFile(OUT + "openpyxl_default_ns.xlsx") as src, \
            zipfile.ZipFile(OUT + "prefixed_twin.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if re.match(r"xl/drawings/drawing\d+\.xml$", info.filename):
                text = data.decode("utf-8")
                assert 'xmlns="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"' in text
                text = text.replace('xmlns="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"',
                                    'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"')
                text = re.sub(r"<(/?)(?![a-zA-Z]+:)([a-zA-Z]+)", r"<\1xdr:\2", text)
                text = text.replace("<?xdr:", "<?")
                data = text.encode("utf-8")
            dst.writestr(info, data)


SHAPES = """<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
 xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">
<xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>
<xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>
<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="Gradient" descr="gradient, glow, shadow"/><xdr:cNvSpPr/></xdr:nvSpPr>
<xdr:spPr><a:xfrm rot="5400000"><a:off x="100" y="200"/><a:ext cx="3000000" cy="1000000"/></a:xfrm><a:prstGeom prst="roundRect"><a:avLst><a:gd name="adj" fmla="val 16667"/></a:avLst></a:prstGeom>
<a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="accent1"><a:tint val="50000"/><a:satMod val="300000"/></a:schemeClr></a:gs>
<a:gs pos="100000"><a:prstClr val="red"/></a:gs></a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill>
<a:ln w="12700" cap="rnd"><a:solidFill><a:sysClr val="windowText" lastClr="000000"/></a:solidFill><a:prstDash val="dashDot"/><a:round/><a:headEnd type="triangle"/></a:ln>
<a:effectLst><a:glow rad="63500"><a:srgbClr val="00FF00"><a:alpha val="40000"/></a:srgbClr></a:glow><a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw><a:softEdge rad="12700"/></a:effectLst>
<a:scene3d><a:camera prst="perspectiveFront" fov="2700000"><a:rot lat="0" lon="0" rev="60000"/></a:camera><a:lightRig rig="threePt" dir="t"/></a:scene3d>
<a:sp3d extrusionH="76200" prstMaterial="metal"><a:bevelT w="38100" h="38100" prst="angle"/><a:extrusionClr><a:srgbClr val="0000FF"/></a:extrusionClr></a:sp3d></xdr:spPr>
<xdr:txBody><a:bodyPr vertOverflow="clip" wrap="square" anchor="ctr" rtlCol="0"><a:prstTxWarp prst="textArchUp"><a:avLst/></a:prstTxWarp><a:normAutofit fontScale="90000"/></a:bodyPr><a:lstStyle/>
<a:p><a:pPr algn="ctr"><a:buFont typeface="Arial"/><a:buChar char="*"/></a:pPr><a:r><a:rPr lang="en-US" sz="1100" b="1"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="Calibri" panose="020F0502020204030204"/></a:rPr><a:t>Shaded</a:t></a:r><a:br/><a:fld id="{1}" type="slidenum"><a:t>1</a:t></a:fld></a:p></xdr:txBody></xdr:sp>
<xdr:clientData/></xdr:twoCellAnchor>
<xdr:twoCellAnchor><xdr:from><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>
<xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>
<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id="3" name="Group"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/><a:chOff x="0" y="0"/><a:chExt cx="10" cy="10"/></a:xfrm></xdr:grpSpPr>
<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="4" name="Path"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:custGeom><a:avLst/><a:gdLst><a:gd name="g1" fmla="*/ w 1 2"/></a:gdLst><a:rect l="0" t="0" r="r" b="b"/>
<a:pathLst><a:path w="100" h="100" fill="darken"><a:moveTo><a:pt x="0" y="hd2"/></a:moveTo><a:lnTo><a:pt x="g1" y="0"/></a:lnTo><a:arcTo wR="50" hR="50" stAng="0" swAng="cd2"/><a:quadBezTo><a:pt x="1" y="2"/><a:pt x="3" y="4"/></a:quadBezTo><a:cubicBezTo><a:pt x="1" y="1"/><a:pt x="2" y="2"/><a:pt x="3" y="3"/></a:cubicBezTo><a:close/></a:path></a:pathLst></a:custGeom>
<a:pattFill prst="dkDnDiag"><a:fgClr><a:hslClr hue="0" sat="100000" lum="50000"/></a:fgClr><a:bgClr><a:scrgbClr r="0" g="0" b="0"/></a:bgClr></a:pattFill></xdr:spPr></xdr:sp>
<xdr:cxnSp macro=""><xdr:nvCxnSpPr><xdr:cNvPr id="5" name="Connector"/><xdr:cNvCxnSpPr><a:stCxn id="4" idx="1"/></xdr:cNvCxnSpPr></xdr:nvCxnSpPr><xdr:spPr><a:prstGeom prst="straightConnector1"><a:avLst/></a:prstGeom></xdr:spPr></xdr:cxnSp>
<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="6" name="Oval"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom><a:noFill/></xdr:spPr></xdr:sp>
</xdr:grpSp><xdr:clientData/></xdr:twoCellAnchor>
<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>8</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="3000000" cy="800000"/>
<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="7" name="WordArt"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>
<xdr:txBody><a:bodyPr><a:prstTxWarp prst="textPlain"><a:avLst/></a:prstTxWarp><a:scene3d><a:camera prst="orthographicFront"/><a:lightRig rig="balanced" dir="tl"/></a:scene3d><a:sp3d/></a:bodyPr><a:p><a:r><a:t>Word art</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:oneCellAnchor>
<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="1000000" cy="1000000"/>
<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="8" name="Effects"><a:hlinkClick xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id=""><a:snd r:embed="rId9" name="chime.wav" builtIn="1"/></a:hlinkClick></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr>
<xdr:spPr><a:custGeom><a:avLst/><a:gdLst/><a:ahLst><a:ahXY gdRefX="adj1" minX="0" maxX="100000"><a:pos x="0" y="vc"/></a:ahXY><a:ahPolar gdRefAng="adj2" minAng="0" maxAng="21599999"><a:pos x="hc" y="0"/></a:ahPolar><a:ahXY gdRefY="adj3" minY="0" maxY="50000"><a:pos x="r" y="0"/></a:ahXY></a:ahLst>
<a:rect l="0" t="0" r="r" b="b"/><a:pathLst><a:path w="10" h="10"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:close/></a:path></a:pathLst></a:custGeom>
<a:blipFill><a:blip cstate="print"><a:alphaBiLevel thresh="50000"/><a:alphaCeiling/><a:alphaFloor/><a:alphaInv><a:srgbClr val="FF0000"/></a:alphaInv><a:alphaMod><a:cont type="tree" name="m"><a:alphaOutset rad="100"/></a:cont></a:alphaMod><a:alphaModFix amt="50000"/><a:alphaRepl a="25000"/><a:biLevel thresh="10000"/><a:blur rad="5000" grow="0"/>
<a:clrChange useA="0"><a:clrFrom><a:srgbClr val="FFFFFF"/></a:clrFrom><a:clrTo><a:srgbClr val="000000"><a:alpha val="0"/></a:srgbClr></a:clrTo></a:clrChange><a:clrRepl><a:prstClr val="blue"/></a:clrRepl><a:duotone><a:srgbClr val="112233"/><a:prstClr val="black"/></a:duotone>
<a:fillOverlay blend="screen"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:fillOverlay><a:grayscl/><a:hsl hue="60000" sat="10000" lum="-5000"/><a:lum bright="20000" contrast="-10000"/><a:tint hue="120000" amt="50000"/></a:blip><a:stretch><a:fillRect/></a:stretch></a:blipFill>
<a:effectDag type="sib" name="dag"><a:blur rad="100"/><a:outerShdw blurRad="50000" dist="23000" dir="5400000" algn="ctr" rotWithShape="0"><a:srgbClr val="000000"/></a:outerShdw><a:blur rad="200"/><a:cont><a:glow rad="300"><a:schemeClr val="accent2"/></a:glow></a:cont><a:effect ref="fill"/>
<a:blend blend="mult"><a:cont><a:fill><a:solidFill><a:srgbClr val="123456"/></a:solidFill></a:fill></a:cont></a:blend><a:relOff tx="10" ty="20"/><a:xfrm sx="50000" sy="50000" kx="0" ky="0" tx="12700" ty="0"/></a:effectDag></xdr:spPr>
<xdr:txBody><a:bodyPr/><a:p><a:pPr><a:buBlip><a:blip/></a:buBlip></a:pPr><a:r><a:rPr lang="en-US"><a:uLnTx/><a:uFillTx/></a:rPr><a:t>follow</a:t></a:r>
<a:r><a:rPr lang="en-US" u="sng"><a:uLn w="9525"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:uLn><a:uFill><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:uFill></a:rPr><a:t>underlined</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:oneCellAnchor>
</xdr:wsDr>"""


def scripted_fixture():
    sml = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    rels = lambda items: '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + items + "</Relationships>"
    parts = {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "_rels/.rels": rels('<Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.xml"/>' % rel),
        "xl/_rels/workbook.xml.rels": rels('<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>' % rel),
        "xl/workbook.xml": '<workbook %s><sheets><sheet name="Shapes" sheetId="1" r:id="rId1"/></sheets></workbook>' % sml,
        "xl/worksheets/sheet1.xml": '<worksheet %s><sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData><drawing r:id="rId1"/></worksheet>' % sml,
        "xl/worksheets/_rels/sheet1.xml.rels": rels('<Relationship Id="rId1" Type="%sdrawing" Target="../drawings/drawing1.xml"/>' % rel),
        "xl/drawings/drawing1.xml": SHAPES,
    }
    with zipfile.ZipFile(OUT + "scripted_shapes.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), text)




def libreoffice_fixture(corpus):
    """LibreOffice's xlsx of fidelity/poi_drawings.xls (groups, connectors,
    ovals): python3 make_fixtures.py --libreoffice ../shared/corpus"""
    import os
    import shutil
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile", "--convert-to", "xlsx",
                        "--outdir", tmp, os.path.join(corpus, "fidelity/poi_drawings.xls")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "poi_drawings.xlsx"), OUT + "libreoffice_poi_drawings.xlsx")


if __name__ == "__main__":
    import sys
    if len(sys.argv) > 2 and sys.argv[1] == "--libreoffice":
        libreoffice_fixture(sys.argv[2])
    else:
        xlsxwriter_fixture()
        openpyxl_fixture()
        scripted_fixture()
