#!/usr/bin/python3
"""ElementTree walk of the chart parts of an xlsx, printed as the chart
document's dump (tests/sheet/drawing/ChartDump.h) prints it.

Usage: chart_oracle.py dump FILE.xlsx     -> per chart part a drawing refers to:
         "== part", the dump, "count NAME N" for every element name
         (mc:AlternateContent read through its Fallback, as the reader does) and
         "styles S C": the node counts of its chart style and colour style
         parts (0 when it has none)
       chart_oracle.py openpyxl FILE.xlsx -> per sheet as openpyxl reads it
         (ws._charts): "sheet NAME", then per chart its type tags and per
         series its tx/cat/val (xVal/yVal/bubbleSize) formulas; "unreadable"
         when openpyxl cannot read the file
"""
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PREFIX = {A: "a", C: "c", R: "r"}
TYPES = ["areaChart", "area3DChart", "lineChart", "line3DChart", "stockChart", "radarChart", "scatterChart", "pieChart",
         "pie3DChart", "doughnutChart", "barChart", "bar3DChart", "ofPieChart", "surfaceChart", "surface3DChart",
         "bubbleChart"]
AXES = ["valAx", "catAx", "dateAx", "serAx"]
# Where each chart type keeps its series' data, in the dump's order.
SOURCES = ["cat", "val", "xVal", "yVal", "bubbleSize"]


def split(tag):
    if tag.startswith("{"):
        uri, local = tag[1:].split("}", 1)
        return uri, local
    return "", tag


def children(el):
    """Children with each mc:AlternateContent replaced by its Fallback's."""
    for ch in el:
        uri, local = split(ch.tag)
        if uri == MC and local == "AlternateContent":
            for fb in ch:
                if split(fb.tag) == (MC, "Fallback"):
                    yield from children(fb)
            continue
        yield ch


def find(el, local):
    """The last child of that name in the chart namespace: a second one is
    read into the object the first made, so its values win."""
    found = None
    if el is None:
        return None
    for ch in children(el):
        if split(ch.tag) == (C, local):
            found = ch
    return found


def find_all(el, local):
    return [ch for ch in children(el) if split(ch.tag) == (C, local)] if el is not None else []


def val(el, default="-"):
    if el is None:
        return default
    v = el.get("val")
    return default if v is None else v


def text(el):
    return "" if el is None or el.text is None else el.text


def rich_texts(rich):
    out = []
    if rich is None:
        return out
    for p in children(rich):
        if split(p.tag) != (A, "p"):
            continue
        for r in children(p):
            if split(r.tag) in ((A, "r"), (A, "fld")):
                t = [x for x in children(r) if split(x.tag) == (A, "t")]
                out.append(text(t[-1]) if t else "")
    return out


def points(out, ind, data):
    for pt in find_all(data, "pt"):
        v = find(pt, "v")
        out.append("%spt %s %s" % (ind, pt.get("idx", "-"), text(v)))


def cache(out, ind, kind, data):
    if data is None:
        return
    out.append("%s%s ptCount=%s n=%d" % (ind, kind, val(find(data, "ptCount")), len(find_all(data, "pt"))))
    points(out, ind + " ", data)


def source(out, ind, name, src):
    if src is None:
        return
    out.append("%s%s" % (ind, name))
    ind2 = ind + " "
    m = find(src, "multiLvlStrRef")
    if m is not None:
        out.append("%smultiLvlStrRef f=%s" % (ind2, text(find(m, "f"))))
        mc = find(m, "multiLvlStrCache")
        if mc is not None:
            out.append("%s lvls ptCount=%s" % (ind2, val(find(mc, "ptCount"))))
            for lvl in find_all(mc, "lvl"):
                out.append("%s  lvl n=%d" % (ind2, len(find_all(lvl, "pt"))))
                points(out, ind2 + "   ", lvl)
    n = find(src, "numRef")
    if n is not None:
        out.append("%snumRef f=%s" % (ind2, text(find(n, "f"))))
        cache(out, ind2 + " ", "numCache", find(n, "numCache"))
    cache(out, ind2, "numLit", find(src, "numLit"))
    s = find(src, "strRef")
    if s is not None:
        out.append("%sstrRef f=%s" % (ind2, text(find(s, "f"))))
        cache(out, ind2 + " ", "strCache", find(s, "strCache"))
    cache(out, ind2, "strLit", find(src, "strLit"))


def series(out, ind, ser):
    tx = find(ser, "tx")
    t = "-"
    if tx is not None:
        sr = find(tx, "strRef")
        t = ("f:" + text(find(sr, "f"))) if sr is not None else ("v:" + text(find(tx, "v")) if find(tx, "v") is not None else "-")
    out.append("%sser idx=%s order=%s tx=%s" % (ind, val(find(ser, "idx")), val(find(ser, "order")), t))
    for name in SOURCES:
        source(out, ind + " ", name, find(ser, name))


def dump_chart(root):
    out = []
    cs = root if split(root.tag) == (C, "chartSpace") else None
    out.append("style=%s" % val(find(cs, "style")))
    chart = find(cs, "chart")
    title = find(chart, "title")
    if title is None:
        out.append("title=-")
    else:
        tx = find(title, "tx")
        sr = find(tx, "strRef")
        out.append("title f=%s t=%s" % (text(find(sr, "f")) if sr is not None else "-",
                                        "|".join(rich_texts(find(tx, "rich")) if tx is not None else [])))
    pa = find(chart, "plotArea")
    for t in TYPES:
        groups = find_all(pa, t)
        if not groups:
            continue
        out.append("%s n=%d" % (t, len(groups)))
        for g in groups:
            ids = ",".join(val(a) for a in find_all(g, "axId"))
            out.append(" group axIds=%s" % ids)
            for ser in find_all(g, "ser"):
                series(out, "  ", ser)
    for a in AXES:
        for ax in find_all(pa, a):
            out.append("%s id=%s crossAx=%s pos=%s" % (a, val(find(ax, "axId")), val(find(ax, "crossAx")),
                                                      val(find(ax, "axPos"))))
    legend = find(chart, "legend")
    out.append("legend=%s" % ("-" if legend is None else val(find(legend, "legendPos"))))
    return out


def count(el, counts):
    uri, local = split(el.tag)
    if uri == MC and local == "AlternateContent":
        for ch in children_of_alt(el):
            count(ch, counts)
        return
    key = (PREFIX.get(uri, "?") + ":" if uri else "") + local
    counts[key] = counts.get(key, 0) + 1
    for ch in el:
        count(ch, counts)


def children_of_alt(alt):
    for fb in alt:
        if split(fb.tag) == (MC, "Fallback"):
            yield from fb


def nodes(el):
    return 1 + sum(nodes(ch) for ch in el)


def rels_of(z, name):
    relname = posixpath.join(posixpath.dirname(name), "_rels", posixpath.basename(name) + ".rels")
    out = []
    if relname in z.namelist():
        for r in ET.fromstring(z.read(relname)):
            if r.get("TargetMode") == "External":
                continue
            target = r.get("Target")
            path = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(posixpath.dirname(name), target))
            out.append((r.get("Id"), r.get("Type"), path))
    return out


def chart_parts(z):
    """The chart parts the drawings refer to, in name order."""
    names = set(z.namelist())
    found = set()
    for n in names:
        if n.startswith("xl/drawings/") and n.endswith(".xml") and "/_rels/" not in n:
            for _id, typ, path in rels_of(z, n):
                if typ.endswith("/chart") and path in names:
                    found.add(path)
    return sorted(found)


def dump(path):
    with zipfile.ZipFile(path) as z:
        for name in chart_parts(z):
            root = ET.fromstring(z.read(name))
            print("== " + name)
            for line in dump_chart(root):
                print(line)
            counts = {}
            count(root, counts)
            for k in sorted(counts):
                print("count %s %d" % (k, counts[k]))
            style = colors = 0
            for _id, typ, p in rels_of(z, name):
                if typ.endswith("/chartStyle") and p in z.namelist():
                    style = nodes(ET.fromstring(z.read(p)))
                elif typ.endswith("/chartColorStyle") and p in z.namelist():
                    colors = nodes(ET.fromstring(z.read(p)))
            print("styles %d %d" % (style, colors))


def ref(ds):
    if ds is None:
        return "-"
    for k in ("numRef", "strRef", "multiLvlStrRef"):
        r = getattr(ds, k, None)
        if r is not None and r.f:
            return r.f
    return "-"


def peer(path):
    import warnings
    warnings.simplefilter("ignore")
    try:
        import openpyxl
        wb = openpyxl.load_workbook(path)
    except Exception:
        print("unreadable")
        return
    for ws in wb._sheets:  # worksheets and chart sheets in workbook order
        print("sheet " + ws.title)
        for ch in ws._charts:
            # The chart types of its plot area (sorted: the part's order between
            # types is not kept) and the series of all of them, sorted likewise.
            groups = getattr(ch, "_charts", None) or [ch]
            print(" chart " + " ".join(sorted({g.tagname for g in groups})))
            lines = []
            for g in groups:
                for s in g.series:
                    tx = s.tx.strRef.f if s.tx is not None and s.tx.strRef is not None else "-"
                    parts = ["tx=" + tx]
                    for name in SOURCES:
                        if hasattr(s, name) and getattr(s, name) is not None:
                            parts.append("%s=%s" % (name, ref(getattr(s, name))))
                    lines.append("  ser " + " ".join(parts))
            for line in sorted(lines):
                print(line)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "openpyxl":
        peer(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
