#!/usr/bin/python3
"""Writes the chart fixtures of tests/sheet/drawing (run from the repository
root; the outputs are committed, so CI needs none of the writers):

- xlsxwriter_charts.xlsx: XlsxWriter, one chart per type (area, bar, column,
  line, pie, doughnut, scatter, stock, radar) with stacked, combined,
  secondary-axis, trendline, error-bar, data-label and data-table variants,
  and a chart sheet;
- openpyxl_charts.xlsx: openpyxl charts and a chart sheet (its chart parts use
  the chart namespace as the default namespace) and prefixed_charts.xlsx, the
  same package with those parts rewritten with c: and a: prefixes;
- hostile_*.xlsx: a small workbook (cells, a text box, a chart) with one
  damage each: a chart relationship that is missing or of another type, a
  chart part that is malformed (a quote never closed) or truncated, an unknown enumeration value, a chart
  style relationship whose part is missing, a frame with two c:chart tags and
  a chart part whose bytes no longer match their CRC.
"""
import io
import re
import zipfile
import xml.etree.ElementTree as ET

OUT = "tests/data/chart/"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def xlsxwriter_fixture():
    import xlsxwriter
    wb = xlsxwriter.Workbook(OUT + "xlsxwriter_charts.xlsx")
    ws = wb.add_worksheet("Data")
    ws.write_row("A1", ["Cat", "One", "Two", "Three"])
    for r in range(6):
        ws.write_row(r + 1, 0, ["c%d" % r, r + 1, (r + 2) * 3, 10 - r])
    ref = lambda col: "=Data!$%s$2:$%s$7" % (col, col)

    def add(kind, sub=None, **opts):
        c = wb.add_chart({"type": kind, "subtype": sub} if sub else {"type": kind})
        for col, name in (("B", "One"), ("C", "Two"), ("D", "Three")):
            s = {"name": "=Data!$%s$1" % col, "categories": ref("A"), "values": ref(col)}
            s.update(opts.get("series", {}))
            if kind in ("pie", "doughnut") and col != "B":
                continue
            c.add_series(s)
        return c

    charts = [add("area"), add("area", "stacked"), add("bar"), add("bar", "percent_stacked"), add("column"),
              add("line"), add("pie"), add("doughnut"), add("scatter"), add("scatter", "smooth_with_markers"),
              add("radar"), add("radar", "filled")]
    stock = wb.add_chart({"type": "stock"})
    for col in "BCD":
        stock.add_series({"categories": ref("A"), "values": ref(col)})
    charts.append(stock)
    combo = add("column")
    line = wb.add_chart({"type": "line"})
    line.add_series({"name": "=Data!$D$1", "categories": ref("A"), "values": ref("D"), "y2_axis": True})
    combo.combine(line)
    charts.append(combo)
    charts.append(add("line", series={"trendline": {"type": "polynomial", "order": 3},
                                      "y_error_bars": {"type": "standard_error"},
                                      "data_labels": {"value": True, "position": "above"}}))
    tbl = add("column")
    tbl.set_table({"show_keys": True})
    tbl.set_title({"name": "With a data table"})
    tbl.set_legend({"position": "top"})
    charts.append(tbl)
    for i, c in enumerate(charts):
        ws.insert_chart(10 + (i // 4) * 16, (i % 4) * 8, c)
    cs = wb.add_chartsheet("Chart sheet")
    pie = add("pie")
    pie.set_title({"name": "=Data!$B$1"})
    cs.set_chart(pie)
    wb.close()


def openpyxl_fixture():
    import openpyxl
    from openpyxl.chart import AreaChart, BarChart, BubbleChart, LineChart, PieChart, Reference, ScatterChart, Series
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Cat", "One", "Two"])
    for r in range(5):
        ws.append(["c%d" % r, r + 1, (r + 1) * 2])
    cats = Reference(ws, min_col=1, min_row=2, max_row=6)
    data = Reference(ws, min_col=2, min_row=1, max_col=3, max_row=6)
    for i, cls in enumerate([BarChart, LineChart, PieChart, AreaChart]):
        ch = cls()
        ch.add_data(data, titles_from_data=True)
        ch.set_categories(cats)
        ch.title = cls.__name__
        ws.add_chart(ch, "E%d" % (2 + 16 * i))
    sc = ScatterChart()
    sc.series.append(Series(Reference(ws, min_col=3, min_row=2, max_row=6), Reference(ws, min_col=2, min_row=2, max_row=6),
                            title="Scatter"))
    ws.add_chart(sc, "N2")
    bub = BubbleChart()
    bub.series.append(Series(values=Reference(ws, min_col=3, min_row=2, max_row=6),
                             xvalues=Reference(ws, min_col=2, min_row=2, max_row=6),
                             zvalues=Reference(ws, min_col=2, min_row=2, max_row=6), title="Bubbles"))
    ws.add_chart(bub, "N18")
    cs = wb.create_chartsheet("Chart sheet")
    ch = BarChart()
    ch.add_data(data, titles_from_data=True)
    cs.add_chart(ch)
    wb.save(OUT + "openpyxl_charts.xlsx")
    # The prefixed twin: every chart part re-serialized with c: and a: prefixes.
    ET.register_namespace("c", C)
    ET.register_namespace("a", A)
    ET.register_namespace("r", R)
    with zipfile.ZipFile(OUT + "openpyxl_charts.xlsx") as src, \
            zipfile.ZipFile(OUT + "prefixed_charts.xlsx", "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if re.match(r"xl/charts/chart\d+\.xml$", info.filename):
                assert b'xmlns="%s"' % C.encode() in data
                data = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + ET.tostring(ET.fromstring(data))
                assert b"<c:chartSpace" in data
            dst.writestr(info, data)


def base_fixture():
    import xlsxwriter
    buf = io.BytesIO()
    wb = xlsxwriter.Workbook(buf)
    ws = wb.add_worksheet("Cells")
    ws.write_row("A1", ["Name", "Value"])
    for r in range(4):
        ws.write_row(r + 1, 0, ["n%d" % r, r * 1.5])
    c = wb.add_chart({"type": "column"})
    c.add_series({"name": "=Cells!$B$1", "categories": "=Cells!$A$2:$A$5", "values": "=Cells!$B$2:$B$5"})
    c.set_legend({"position": "right"})
    ws.insert_chart("D2", c)
    ws.insert_textbox("D20", "Beside the chart")
    wb.close()
    return buf.getvalue()


def rewrite(base, name, edit, stored=None):
    """The base package with edit(filename, bytes) -> bytes applied to every part."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(base)) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = edit(info.filename, src.read(info.filename))
            if data is None:
                continue
            if isinstance(data, list):  # extra parts
                for fn, d in data:
                    dst.writestr(fn, d)
                continue
            dst.writestr(info.filename, data, zipfile.ZIP_STORED if info.filename == stored else zipfile.ZIP_DEFLATED)
    raw = out.getvalue()
    with open(OUT + name, "wb") as f:
        f.write(raw)
    return raw


def hostile_fixtures():
    base = base_fixture()
    with open(OUT + "hostile_base.xlsx", "wb") as f:
        f.write(base)
    chart = "xl/charts/chart1.xml"
    drawing = "xl/drawings/drawing1.xml"
    drels = "xl/drawings/_rels/drawing1.xml.rels"

    def sub(target, old, new):
        def edit(fn, data):
            if fn != target:
                return data
            assert old in data, (target, old)
            return data.replace(old, new, 1)
        return edit

    rewrite(base, "hostile_missing_rel.xlsx", sub(drawing, b'<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId1"',
                                                     b'<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId99"'))
    rewrite(base, "hostile_wrong_rel_type.xlsx", sub(drels, b"relationships/chart\"", b"relationships/image\""))
    # An attribute value whose quote never closes: the reader meets the end of
    # the part inside a tag.
    def malformed(fn, data):
        if fn != chart:
            return data
        at = data.index(b"<c:plotArea>")
        return data[:at] + b'<c:plotArea><c:layout x="1/></c:plotArea></c:chart></c:chartSpace>'
    rewrite(base, "hostile_malformed.xlsx", malformed)

    def truncate(fn, data):
        return data[: len(data) // 2] if fn == chart else data
    rewrite(base, "hostile_truncated.xlsx", truncate)
    rewrite(base, "hostile_unknown_enum.xlsx", sub(chart, b'<c:legendPos val="r"/>', b'<c:legendPos val="middle"/>'))

    def style_rel(fn, data):
        if fn == "[Content_Types].xml":
            return data
        if fn == chart:
            return [(fn, data), ("xl/charts/_rels/chart1.xml.rels",
                                 b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                 b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                 b'<Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2011/relationships/chartStyle" Target="style99.xml"/>'
                                 b'</Relationships>')]
        return data
    rewrite(base, "hostile_missing_style.xlsx", style_rel)

    def two_charts(fn, data):
        if fn != drawing:
            return data
        m = re.search(rb'<c:chart [^>]*/>', data)
        assert m
        return data[: m.end()] + m.group(0).replace(b'r:id="rId1"', b'r:id="rId7"') + data[m.end():]
    rewrite(base, "hostile_two_charts.xlsx", two_charts)
    # A stored chart part with one byte changed after its CRC was taken.
    raw = bytearray(rewrite(base, "hostile_bad_crc.xlsx", lambda fn, d: d, stored=chart))
    at = raw.find(b"<c:plotArea>")
    assert at > 0
    raw[at + 3] = ord("X")
    with open(OUT + "hostile_bad_crc.xlsx", "wb") as f:
        f.write(raw)


if __name__ == "__main__":
    xlsxwriter_fixture()
    openpyxl_fixture()
    hostile_fixtures()
