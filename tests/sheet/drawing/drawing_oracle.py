#!/usr/bin/python3
"""ElementTree walk of the drawing parts of an xlsx, printed as the drawing
document's dump (tests/sheet/drawing/DrawingDump.h) prints it.

Usage: drawing_oracle.py dump FILE.xlsx   -> per drawing part: "== part", the
         dump, then "count NAME N" for every element name (mc:AlternateContent
         read through its Fallback, as the reader does)
       drawing_oracle.py files CORPUS     -> the corpus xlsx files outside
         robustness/ that have a drawing part
       drawing_oracle.py app FILE.xlsx    -> docProps/app.xml as the extended-
         properties binding keeps it (texts, numbers, vectors)
       drawing_oracle.py images FILE.xlsx -> per worksheet as openpyxl reads it
         (ws._images, python3-pil): "sheet NAME", then "image COL ROW" per picture
"""
import os
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PR = "http://schemas.openxmlformats.org/package/2006/relationships"
PREFIX = {A: "a", XDR: "xdr", C: "c"}
SHAPES = ["rect"]  # replaced below by the generated list's order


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


def find(el, uri, local):
    for ch in children(el):
        if split(ch.tag) == (uri, local):
            return ch
    return None


def num(text):
    try:
        return str(int(text.strip()))
    except (AttributeError, ValueError):
        return "-"


def marker(m):
    if m is None:
        return "-,-,-,-"
    vals = []
    for n in ("col", "colOff", "row", "rowOff"):
        e = find(m, XDR, n)
        vals.append(num(e.text) if e is not None else "-")
    return ",".join(vals)


def cnvpr(nv):
    p = find(nv, XDR, "cNvPr") if nv is not None else None
    if p is None:
        return " id=- name= descr="
    return " id=%s name=%s descr=%s" % (p.get("id", "-"), p.get("name", ""), p.get("descr", ""))


def xfrm(out, ind, x):
    if x is None:
        return
    off, ext = find(x, A, "off"), find(x, A, "ext")
    o = "%s,%s" % (off.get("x"), off.get("y")) if off is not None else "-"
    e = "%s,%s" % (ext.get("cx"), ext.get("cy")) if ext is not None else "-"
    out.append("%sxfrm off=%s ext=%s" % (ind, o, e))


def sppr(out, ind, sp):
    if sp is None:
        return
    g = find(sp, A, "prstGeom")
    if g is not None:
        out.append("%sprst=%s" % (ind, g.get("prst")))
    xfrm(out, ind, find(sp, A, "xfrm"))


def texts(out, ind, body):
    if body is None:
        return
    for p in children(body):
        if split(p.tag) != (A, "p"):
            continue
        for r in children(p):
            if split(r.tag) in ((A, "r"), (A, "fld")):
                t = find(r, A, "t")
                out.append("%st=%s" % (ind, (t.text or "") if t is not None else ""))


def shape(out, ind, s):
    nv = find(s, XDR, "nvSpPr")
    c = find(nv, XDR, "cNvSpPr") if nv is not None else None
    tx = c is not None and c.get("txBox", "0") in ("1", "true")
    out.append("%ssp%s txBox=%s" % (ind, cnvpr(nv), "1" if tx else "0"))
    sppr(out, ind + " ", find(s, XDR, "spPr"))
    texts(out, ind + " ", find(s, XDR, "txBody"))


def pic(out, ind, p, rels):
    nv = find(p, XDR, "nvPicPr")
    bf = find(p, XDR, "blipFill")
    b = find(bf, A, "blip") if bf is not None else None
    image = "-"
    if b is not None and b.get("{%s}embed" % R):
        image = rels.get(b.get("{%s}embed" % R), "?")
    out.append("%spic%s image=%s" % (ind, cnvpr(nv), image))
    sppr(out, ind + " ", find(p, XDR, "spPr"))


def frame(out, ind, f):
    nv = find(f, XDR, "nvGraphicFramePr")
    chart = "-"
    g = find(f, A, "graphic")
    gd = find(g, A, "graphicData") if g is not None else None
    if gd is not None:
        c = find(gd, C, "chart")
        if c is not None and c.get("{%s}id" % R):
            chart = c.get("{%s}id" % R)
    out.append("%sgraphicFrame%s chart=%s" % (ind, cnvpr(nv), chart))
    xfrm(out, ind + " ", find(f, XDR, "xfrm"))


def connector(out, ind, c):
    out.append("%scxnSp%s" % (ind, cnvpr(find(c, XDR, "nvCxnSpPr"))))
    sppr(out, ind + " ", find(c, XDR, "spPr"))


def group(out, ind, g, rels):
    out.append("%sgrpSp%s" % (ind, cnvpr(find(g, XDR, "nvGrpSpPr"))))
    kids = list(children(g))
    for kind, fn in (("sp", shape), ("grpSp", None), ("graphicFrame", frame), ("cxnSp", connector), ("pic", None)):
        for k in kids:
            if split(k.tag) != (XDR, kind):
                continue
            if kind == "grpSp":
                group(out, ind + " ", k, rels)
            elif kind == "pic":
                pic(out, ind + " ", k, rels)
            else:
                fn(out, ind + " ", k)


def objects(out, anchor, rels):
    # One object of each kind (a second of a kind is read into the first).
    kids = list(children(anchor))
    for kind in ("sp", "grpSp", "graphicFrame", "cxnSp", "pic"):
        ks = [k for k in kids if split(k.tag) == (XDR, kind)]
        if not ks:
            continue
        k = ks[-1]
        if kind == "sp":
            shape(out, " ", k)
        elif kind == "grpSp":
            group(out, " ", k, rels)
        elif kind == "graphicFrame":
            frame(out, " ", k)
        elif kind == "cxnSp":
            connector(out, " ", k)
        else:
            pic(out, " ", k, rels)


def count(el, counts):
    uri, local = split(el.tag)
    key = (PREFIX.get(uri, "?") + ":" if uri else "") + local
    counts[key] = counts.get(key, 0) + 1
    for ch in children(el):
        count(ch, counts)


def dump_part(z, name):
    root = ET.fromstring(z.read(name))
    rels = {}
    relname = posixpath.join(posixpath.dirname(name), "_rels", posixpath.basename(name) + ".rels")
    if relname in z.namelist():
        for r in ET.fromstring(z.read(relname)):
            rels[r.get("Id")] = r.get("Target")
    out = []
    kids = list(children(root))
    for a in kids:
        if split(a.tag) == (XDR, "twoCellAnchor"):
            out.append("twoCellAnchor editAs=%s from=%s to=%s" % (a.get("editAs", "twoCell"), marker(find(a, XDR, "from")),
                                                                  marker(find(a, XDR, "to"))))
            objects(out, a, rels)
    for a in kids:
        if split(a.tag) == (XDR, "oneCellAnchor"):
            e = find(a, XDR, "ext")
            out.append("oneCellAnchor from=%s ext=%s,%s" % (marker(find(a, XDR, "from")), e.get("cx"), e.get("cy")))
            objects(out, a, rels)
    for a in kids:
        if split(a.tag) == (XDR, "absoluteAnchor"):
            p, e = find(a, XDR, "pos"), find(a, XDR, "ext")
            out.append("absoluteAnchor pos=%s,%s ext=%s,%s" % (p.get("x"), p.get("y"), e.get("cx"), e.get("cy")))
            objects(out, a, rels)
    counts = {}
    count(root, counts)
    return out, counts


def drawing_parts(z):
    return sorted(n for n in z.namelist() if re.match(r"xl/drawings/[^/]*\.xml$", n))


def main():
    if sys.argv[1] == "files":
        base = sys.argv[2]
        for dirpath, _, files in sorted(os.walk(base)):
            for f in sorted(files):
                rel = os.path.relpath(os.path.join(dirpath, f), base)
                if not f.endswith(".xlsx") or rel.startswith("robustness"):
                    continue
                try:
                    with zipfile.ZipFile(os.path.join(base, rel)) as z:
                        if drawing_parts(z):
                            print(rel)
                except zipfile.BadZipFile:
                    pass
        return
    if sys.argv[1] == "app":
        EP = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"
        VT = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"
        with zipfile.ZipFile(sys.argv[2]) as z:
            if "docProps/app.xml" not in z.namelist():
                return
            root = ET.fromstring(z.read("docProps/app.xml"))
        if split(root.tag) != (EP, "Properties"):
            return
        for n in ("Application", "AppVersion", "Company", "Manager", "Template", "HyperlinkBase"):
            e = root.find("{%s}%s" % (EP, n))
            print("%s=%s" % (n, (e.text or "") if e is not None else ""))
        for n in ("DocSecurity", "Pages", "Words", "Characters", "Lines", "Paragraphs", "TotalTime", "CharactersWithSpaces"):
            e = root.find("{%s}%s" % (EP, n))
            print("%s=%s" % (n, num(e.text) if e is not None else "0"))
        for n in ("TitlesOfParts", "HeadingPairs"):
            v = root.find("{%s}%s/{%s}vector" % (EP, n, VT))
            items = []
            if v is not None:
                for ch in v.iter():
                    uri, local = split(ch.tag)
                    if uri == VT and local in ("lpstr", "lpwstr", "i4"):
                        items.append("%s:%s" % (local, ch.text or ""))
            print("%s=%s" % (n, "|".join(items)))
        return
    if sys.argv[1] == "images":
        import warnings
        warnings.simplefilter("ignore")
        import openpyxl
        try:
            wb = openpyxl.load_workbook(sys.argv[2])
        except Exception:
            print("unreadable")
            return
        for ws in wb.worksheets:
            print("sheet " + ws.title)
            for img in getattr(ws, "_images", []):
                m = img.anchor._from
                print("image %d %d" % (m.col, m.row))
        return
    with zipfile.ZipFile(sys.argv[2]) as z:
        for name in drawing_parts(z):
            out, counts = dump_part(z, name)
            print("== " + name)
            for line in out:
                print(line)
            for k in sorted(counts):
                print("count %s %d" % (k, counts[k]))


if __name__ == "__main__":
    main()
