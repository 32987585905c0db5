#!/usr/bin/python3
"""Writes damaged copies of the chart tests' small workbook into damaged/.

The source is ../chart/hostile_base.xlsx: sheet "Cells" with a header row
(Name, Value) and four data rows (n0..n3 with 0, 1.5, 3, 4.5), a drawing with
a text box and a chart. Each copy changes one part:

- ws_c_end_missing.xlsx: the worksheet lacks the </c> after cell A3.
- ws_row_end_missing.xlsx: the worksheet lacks the </row> of row 2.
- ws_c_end_extra.xlsx: the worksheet has one </c> too many after cell A3.
- ws_c_attr_dash.xlsx: cell A3's t="s" written t-"s".
- ws_c_attr_bare.xlsx: cell A3's t="s" written as a bare t.
- ws_c_quote_lost.xlsx: cell A3's t="s" lacks its closing quote.
- sst_undefined_ref.xlsx: the shared string n1 reads n1&nbsp;x (an entity
  XML does not define).
- ws_inline_undefined_ref.xlsx: row 2 gets C2, an inline string b&nbsp;x.
- chart_rels_cut.xlsx: the chart has a relationships part (naming its style
  part), cut in the middle.
- drawing_rels_cut.xlsx: the drawing's relationships part cut in the middle.
- inline_is_empty.xlsx: row 2 gets C2 <is/> with a value and D2
  <is><t/></is> with a value.
- date_9999.xlsx: row 2 gets C2, a t="d" cell of 9999-12-31T23:59:59.6, and
  D2 one of 9999-12-31T23:59:59 (the last moment a date shows).

Run: /usr/bin/python3 tests/data/xlsx/make_damaged.py (the outputs are committed).
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(HERE, "..", "chart", "hostile_base.xlsx")
OUT = os.path.join(HERE, "damaged")

SHEET = "xl/worksheets/sheet1.xml"
SST = "xl/sharedStrings.xml"
CHART = "xl/charts/chart1.xml"
DRAWING_RELS = "xl/drawings/_rels/drawing1.xml.rels"
CHART_RELS = "xl/charts/_rels/chart1.xml.rels"
ROW2_END = b'<c r="B2"><v>0</v></c></row>'


def rewrite(name, edit):
    """Copies the base workbook with edit(name, bytes) -> bytes (None: left out)
    applied to every entry; edit may return a list of (name, bytes) pairs."""
    src = zipfile.ZipFile(BASE)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            got = edit(info.filename, src.read(info.filename))
            if got is None:
                continue
            for fn, data in got if isinstance(got, list) else [(info.filename, got)]:
                zi = zipfile.ZipInfo(fn, date_time=(2024, 1, 1, 0, 0, 0))
                zi.compress_type = zipfile.ZIP_DEFLATED
                dst.writestr(zi, data)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(out.getvalue())


def sub(target, old, new):
    def edit(fn, data):
        if fn != target:
            return data
        assert data.count(old) == 1, (target, old)
        return data.replace(old, new)
    return edit


def cut(target):
    def edit(fn, data):
        return data[: len(data) // 2] if fn == target else data
    return edit


def chart_rels_cut(fn, data):
    if fn != CHART:
        return data
    rels = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            b'<Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2011/relationships/chartStyle" '
            b'Target="style1.xml"/></Relationships>')
    return [(fn, data), (CHART_RELS, rels[: len(rels) // 2])]


def main():
    os.makedirs(OUT, exist_ok=True)
    a3 = b'<c r="A3" t="s"><v>3</v></c>'
    rewrite("ws_c_end_missing.xlsx", sub(SHEET, a3, a3[:-4]))
    rewrite("ws_row_end_missing.xlsx", sub(SHEET, ROW2_END, ROW2_END[:-6]))
    rewrite("ws_c_end_extra.xlsx", sub(SHEET, a3, a3 + b"</c>"))
    rewrite("ws_c_attr_dash.xlsx", sub(SHEET, a3, a3.replace(b't="s"', b't-"s"')))
    rewrite("ws_c_attr_bare.xlsx", sub(SHEET, a3, a3.replace(b't="s"', b't')))
    rewrite("ws_c_quote_lost.xlsx", sub(SHEET, a3, a3.replace(b't="s"', b't="s')))
    rewrite("sst_undefined_ref.xlsx", sub(SST, b"<t>n1</t>", b"<t>n1&nbsp;x</t>"))
    rewrite("ws_inline_undefined_ref.xlsx",
            sub(SHEET, ROW2_END, ROW2_END[:-6] + b'<c r="C2" t="inlineStr"><is><t>b&nbsp;x</t></is></c></row>'))
    rewrite("chart_rels_cut.xlsx", chart_rels_cut)
    rewrite("drawing_rels_cut.xlsx", cut(DRAWING_RELS))
    rewrite("inline_is_empty.xlsx",
            sub(SHEET, ROW2_END, ROW2_END[:-6] + b'<c r="C2" t="inlineStr"><is/><v>kept</v></c>'
                                 b'<c r="D2" t="inlineStr"><is><t/></is><v>kept too</v></c></row>'))
    rewrite("date_9999.xlsx",
            sub(SHEET, ROW2_END, ROW2_END[:-6] + b'<c r="C2" t="d"><v>9999-12-31T23:59:59.6</v></c>'
                                 b'<c r="D2" t="d"><v>9999-12-31T23:59:59</v></c></row>'))


if __name__ == "__main__":
    main()
