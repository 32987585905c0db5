#!/usr/bin/python3
"""Reference answers for the xlsx part tests (notes, tables, external links,
pivot tables, pictures), from openpyxl, ElementTree and `file`.

  dom <xml>...      a canonical dump of each XML file as expat reads it
  parts <file>...   one line per fact, tab-separated, in a fixed order per kind:
    note  sheet cell author text            openpyxl cell.comment
    shape sheet cell fill a1,...,a8          the VML note shapes, ElementTree
    table sheet name ref header totals shown style first last rows cols
    tcol  table id name function label calculated-formula totals-formula
    xbook link target sheet-names            openpyxl wb._external_links
    xname link name refersTo sheetId
    xcell link sheetId cell kind value       kind b/n/e/s/d/-
    pivot sheet cacheId
    image name width height                  `file -b` of every media part
Texts have \\, tab and line breaks escaped.
"""
import io
import os
import posixpath
import re
import subprocess
import sys
import tempfile
import warnings
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

NS_VML = "urn:schemas-microsoft-com:vml"
NS_X = "urn:schemas-microsoft-com:office:excel"
NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PR = "http://schemas.openxmlformats.org/package/2006/relationships"


def esc(s):
    if s is None:
        return ""
    return str(s).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def rels(z, part):
    d, b = posixpath.split(part)
    name = posixpath.join(d, "_rels", b + ".rels")
    out = {}
    if name not in z.namelist():
        return out
    for r in ET.fromstring(z.read(name)).iter("{%s}Relationship" % NS_PR):
        t = r.get("Target")
        full = t[1:] if t.startswith("/") else posixpath.normpath(posixpath.join(d, t))
        out[r.get("Id")] = (r.get("Type").rsplit("/", 1)[-1], full, r.get("TargetMode"))
    return out


def sheet_parts(z):
    """(name, part) of every worksheet in workbook order."""
    root = rels(z, "")
    wbpart = [v[1] for v in root.values() if v[0] == "officeDocument"][0]
    wr = rels(z, wbpart)
    wb = ET.fromstring(z.read(wbpart))
    out = []
    for s in wb.iter("{%s}sheet" % NS_MAIN):
        rid = s.get("{%s}id" % NS_R)
        if rid in wr and wr[rid][0] == "worksheet":
            out.append((s.get("name"), wr[rid][1]))
    return out


def vml_color(s):
    if not s:
        return 0xFFFFE1  # the note keeps its default background
    if s.startswith("#"):
        h = s[1:]
        if 0 < len(h) <= 8 and re.fullmatch(r"[0-9A-Fa-f]+", h):
            return int(h, 16)
        return 0xFFFFE1
    try:
        v = int(s.strip())
        return v if v >= 0 else 0xFFFFE1
    except ValueError:
        return 0xFFFFE1


def shapes(z, out, noted):
    for name, part in sheet_parts(z):
        root = ET.fromstring(z.read(part))
        ld = root.find("{%s}legacyDrawing" % NS_MAIN)
        if ld is None:
            continue
        target = rels(z, part).get(ld.get("{%s}id" % NS_R))
        if not target or target[1] not in z.namelist():
            continue
        try:
            vml = ET.fromstring(z.read(target[1]))
        except ET.ParseError:
            continue
        for sh in vml:
            if sh.tag != "{%s}shape" % NS_VML:
                continue
            cd = sh.find("{%s}ClientData" % NS_X)
            if cd is None or cd.find("{%s}Row" % NS_X) is None or cd.find("{%s}Column" % NS_X) is None:
                continue
            try:
                row = int(cd.find("{%s}Row" % NS_X).text.strip())
                col = int(cd.find("{%s}Column" % NS_X).text.strip())
            except (ValueError, AttributeError):
                continue
            if (name, "%s%d" % (col_name(col), row + 1)) not in noted:
                continue  # a shape without a note stays in the drawing
            fill = vml_color(sh.get("fillcolor"))
            defaults = [col + 1, 15, max(row - 1, 0), 10, col + 3, 31, row + 3, 9]
            a = cd.find("{%s}Anchor" % NS_X)
            items = (a.text or "").split(",") if a is not None else []
            anchor = []
            for k in range(8):
                try:
                    anchor.append(int(items[k].strip()))
                except (IndexError, ValueError):
                    anchor.append(defaults[k])
            out.append("shape\t%s\t%s%d\t%06X\t%s" % (esc(name), col_name(col), row + 1, fill,
                                                 ",".join(map(str, anchor))))


def num(v):
    return "%.15g" % float(v)


def parts(path):
    out = []
    noted = set()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        if not hasattr(ws, "iter_rows"):
            continue
        for row in ws.iter_rows():
            for c in row:
                if c.comment is not None:
                    noted.add((ws.title, c.coordinate))
                    # openpyxl turns an empty author into the text "None".
                    author = c.comment.author
                    author = "" if author in (None, "None") else author
                    out.append("note\t%s\t%s\t%s\t%s" % (esc(ws.title), c.coordinate, esc(author),
                                                        esc(c.comment.text)))
        for t in ws.tables.values():
            si = t.tableStyleInfo
            out.append("table\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d" % (
                esc(ws.title), esc(t.name), t.ref, t.headerRowCount if t.headerRowCount is not None else 1,
                t.totalsRowCount or 0, int(t.totalsRowShown is not False), esc(si.name if si else ""),
                int(bool(si and si.showFirstColumn)), int(bool(si and si.showLastColumn)),
                int(bool(si and si.showRowStripes)), int(bool(si and si.showColumnStripes))))
            for col in t.tableColumns:
                calc = col.calculatedColumnFormula
                tot = col.totalsRowFormula
                out.append("tcol\t%s\t%d\t%s\t%s\t%s\t%s\t%s" % (
                    esc(t.name), col.id, esc(col.name), col.totalsRowFunction or "none", esc(col.totalsRowLabel),
                    esc(calc.attr_text if calc is not None else ""), esc(tot.attr_text if tot is not None else "")))
        for p in ws._pivots:
            out.append("pivot\t%s\t%d" % (esc(ws.title), p.cacheId))
    for k, link in enumerate(wb._external_links):
        book = link.externalBook
        target = link.file_link.Target if link.file_link is not None else ""
        if book is None:
            continue
        names = [s if isinstance(s, str) else s.val for s in book.sheetNames.sheetName] if book.sheetNames is not None else []
        out.append("xbook\t%d\t%s\t%s" % (k, esc(target), esc("|".join(names))))
        dn = book.definedNames
        if dn is not None:
            for n in (dn if isinstance(dn, list) else dn.definedName):
                out.append("xname\t%d\t%s\t%s\t%s" % (k, esc(n.name), esc(n.refersTo),
                                                      "" if n.sheetId is None else n.sheetId))
        ds = book.sheetDataSet
        if ds is not None:
            for sd in (ds if isinstance(ds, list) else ds.sheetData):
                for r in sd.row:
                    for c in r.cell:
                        t = c.t or "n"
                        v = c.v
                        if v is None:
                            kind, val = "-", ""
                        elif t == "n":
                            kind, val = "n", num(v)
                        elif t == "b":
                            kind, val = "b", "1" if str(v).lower() in ("1", "true", "t") else "0"
                        elif t == "e":
                            kind, val = "e", v
                        elif t == "str":
                            kind, val = "s", v
                        else:
                            kind, val = "-", ""
                        out.append("xcell\t%d\t%d\t%s\t%s\t%s" % (k, sd.sheetId, c.r, kind, esc(val)))
    with zipfile.ZipFile(path) as z:
        shapes(z, out, noted)
        for name in z.namelist():
            if not re.match(r"xl/media/[^/]+\.(png|jpe?g)$", name, re.I):
                continue
            with tempfile.NamedTemporaryFile() as f:
                f.write(z.read(name))
                f.flush()
                desc = subprocess.run(["file", "-b", f.name], check=True, stdout=subprocess.PIPE).stdout.decode()
            m = re.search(r"(\d+) x (\d+)", desc) or re.search(r"precision \d+, (\d+)x(\d+)", desc)
            if m:
                out.append("image\t%s\t%s\t%s" % (posixpath.basename(name), m.group(1), m.group(2)))
    return out


def dom(path):
    """A canonical dump of an XML file as expat reads it: names with their
    namespace, sorted attributes, text (all the element's own text, around
    its children) trimmed."""
    out = []
    stack = [(ET.parse(path).getroot(), 0)]
    while stack:
        e, depth = stack.pop()
        attrs = " ".join("%s=%s" % (k, esc(v)) for k, v in sorted(e.attrib.items()))
        text = (e.text or "") + "".join(c.tail or "" for c in e)
        out.append("%d %s [%s] %s" % (depth, e.tag, attrs, esc(text.strip())))
        for child in reversed(list(e)):
            stack.append((child, depth + 1))
    return out


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "dom":
        for path in sys.argv[2:]:
            print("file\t" + path)
            for line in dom(path):
                print(line)
        return
    if len(sys.argv) < 3 or sys.argv[1] != "parts":
        raise SystemExit(__doc__)
    for path in sys.argv[2:]:
        print("file\t" + path)
        try:
            lines = parts(path)
        except Exception as e:  # openpyxl cannot read every file
            lines = ["unreadable\t" + esc(repr(e))]
        for line in lines:
            print(line)


if __name__ == "__main__":
    main()
