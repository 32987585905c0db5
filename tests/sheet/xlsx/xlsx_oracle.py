#!/usr/bin/python3
"""Reference answers for the xlsx reader tests, from Python's own zipfile and expat.

  files <corpus_dir>           xlsx files of the corpus (kind xlsx, outside robustness/)
  ziptest <file>...            zipfile's testzip verdict, then of every entry its name,
                               method, size, CRC-32 and bytes (hex)
  zip <file>...                name, size, CRC-32 of every entry: the names as `unzip -Z1`
                               lists them, the bytes as `unzip -p` writes them (Python's
                               zipfile when unzip is not installed)
  variants <out_dir> <file>... each file rewritten: streamed (data descriptors),
                               with a long comment, as ZIP64, cut before the directory
  opc <file>...                relationships reachable from the root (resolved) and content types
  opcprefixed <out_dir> <file>... each package with prefixed package XML and absolute targets
  cells <file>...              every non-empty cell of every worksheet, as openpyxl reads it,
                               with its number format ("?" when openpyxl cannot tell it)
  builtins                     openpyxl's texts of the built-in number formats, by id
  events <file>...             XML events of every XML entry (an element's text: all its
                               own text, around comments, instructions and children,
                               whitespace-only text kept)
"""
import io
import os
import shutil
import subprocess
import sys
import zipfile
import zlib
import xml.parsers.expat


def files(corpus):
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) > 4 and cols[4] == "xlsx" and not cols[0].startswith("robustness/"):
                print(cols[0])


def zip_listing(path):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        contents = [z.read(i) for i in infos]
    names = [i.filename for i in infos]
    if shutil.which("unzip"):
        # The names as unzip lists them; the bytes of all entries as one `unzip -p`
        # writes them in archive order, cut at the entry sizes.
        listed = subprocess.run(["unzip", "-Z1", path], check=True, stdout=subprocess.PIPE).stdout
        names = [n.decode("utf-8") for n in listed.split(b"\n") if n]
        raw = subprocess.run(["unzip", "-p", path], check=True, stdout=subprocess.PIPE).stdout
        if len(names) != len(infos) or len(raw) != sum(len(c) for c in contents):
            raise SystemExit("unzip and zipfile disagree on " + path)
        pos = 0
        for k, c in enumerate(contents):
            contents[k] = raw[pos:pos + len(c)]
            pos += len(c)
    for name, data in zip(names, contents):
        print("%s\t%d\t%08x" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF))


def zip_test(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        print("testzip\t%s" % ("ok" if bad is None else "bad " + bad))
        for i in z.infolist():
            print("%s\t%d\t%d\t%08x\t%s" % (i.filename, i.compress_type, i.file_size, i.CRC, z.read(i).hex()))


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def variants(path, out):
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i)) for i in z.infolist() if not i.is_dir()]  # folders carry no bytes
    base = os.path.basename(path)
    # Streamed: an unseekable target makes zipfile write data descriptors.
    pipe = Unseekable()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as w:
        for info, data in entries:
            w.writestr(info.filename, data)
    with open(os.path.join(out, base + ".stream.zip"), "wb") as f:
        f.write(pipe.buf)
    # Cut before the central directory: only the local headers remain.
    cut = bytes(pipe.buf)
    first_cd = cut.find(b"PK\x01\x02")
    with open(os.path.join(out, base + ".cut.zip"), "wb") as f:
        f.write(cut[:first_cd])
    for name, kw in (("comment", {}), ("zip64", {"force_zip64": True})):
        with zipfile.ZipFile(os.path.join(out, base + "." + name + ".zip"), "w", zipfile.ZIP_DEFLATED) as w:
            for info, data in entries:
                with w.open(info.filename, "w", **kw) as e:
                    e.write(data)
            if name == "comment":
                w.comment = b"c" * 65000


def events(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            name = info.filename
            if not (name.endswith(".xml") or name.endswith(".rels") or name.endswith(".vml")):
                continue
            data = z.read(info)
            try:
                text = entry_events(data)
            except xml.parsers.expat.ExpatError:
                continue  # not well-formed: no reference answer
            sys.stdout.write("## " + name + "\n" + text)


# How far behind an element's first child the reader looks for the element's
# end (UXpgReadXML.cpp's kMixedWindow) when the element's text does not go on
# behind that child: past it, only the text before the first child is the
# element's. A text that goes on (text before the first child, or right behind
# it when it ends within the window) is the element's whole, at any length and
# depth of its children.
MIXED_WINDOW = 65536
SPACE = " \t\r\n"


def entry_events(data):
    out = []
    # Per open element: [index of its line in out, text before its first
    # child, text after it, byte index of that child or None, text right
    # behind the first child, 0 before it ended / 1 while that text runs /
    # 2 after it, the first child ended within the window]
    stack = []

    def markup():
        # Any markup ends the text right behind a first child.
        if stack and stack[-1][5] == 1:
            stack[-1][5] = 2

    def start(name, attrs):
        markup()
        if stack and stack[-1][3] is None:
            stack[-1][3] = p.CurrentByteIndex
        out.append("S " + name)
        for i in range(0, len(attrs), 2):
            out.append("A " + attrs[i] + "=" + esc(attrs[i + 1]))
        stack.append([len(out), "", "", None, "", 0, False])

    def end(name):
        markup()
        at, lead, tail, child, follow, _, firstNear = stack.pop()
        close = data.find(b">", p.CurrentByteIndex) + 1
        if stack and stack[-1][5] == 0:
            # The element was its parent's first child.
            stack[-1][5] = 1
            stack[-1][6] = close - stack[-1][3] <= MIXED_WINDOW
        text = lead
        goes_on = lead.strip(SPACE) != "" or (firstNear and follow.strip(SPACE) != "")
        if child is not None and (goes_on or close - child <= MIXED_WINDOW):
            text += tail
        if text != "":
            out.insert(at, "T " + esc(text))
        out.append("E " + name)

    def chars(text):
        if stack:
            if stack[-1][3] is None:
                stack[-1][1] += text
            else:
                stack[-1][2] += text
                if stack[-1][5] == 1:
                    stack[-1][4] += text

    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.CommentHandler = lambda text: markup()
    p.ProcessingInstructionHandler = lambda target, text: markup()
    p.StartCdataSectionHandler = markup
    p.Parse(data, True)
    return "".join(line + "\n" for line in out)


PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"


def resolve(source, target):
    target = target.replace("\\", "/")
    if target.startswith("/"):
        base, target = "", target[1:]
    else:
        base = source.rsplit("/", 1)[0] if "/" in source else ""
    segs = []
    for seg in (base + "/" + target).split("/"):
        if seg == "..":
            if segs:
                segs.pop()
        elif seg and seg != ".":
            segs.append(seg)
    return "/".join(segs)


def rels_path(part):
    if part == "":
        return "_rels/.rels"
    folder, _, name = part.rpartition("/")
    return (folder + "/" if folder else "") + "_rels/" + name + ".rels"


def opc(path):
    """Relationships reachable from the package root and the content types."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        # Case-blind names; backslashes written as folder separators count as slashes.
        names = {n.lower().replace("\\", "/"): n for n in z.namelist()}
        out = []
        seen = set()
        todo = [""]
        while todo:
            part = todo.pop()
            rp = rels_path(part)
            if rp.lower() in seen or rp.lower() not in names:
                continue
            seen.add(rp.lower())
            root = ET.fromstring(z.read(names[rp.lower()]))
            for r in root.iter(PKG_REL + "Relationship"):
                mode = "0" if r.get("TargetMode") == "External" else "1"
                full = resolve(part, r.get("Target", "")) if mode == "1" else r.get("Target", "")
                out.append("R %s %s %s %s %s" % (rp, r.get("Id", ""), r.get("Type", ""), mode, full))
                if mode == "1":
                    todo.append(full)
        out.sort()
        if "[content_types].xml" in names:
            root = ET.fromstring(z.read(names["[content_types].xml"]))
            seen = set()
            for d in root.findall(CT + "Default"):
                if d.get("Extension", "") not in seen:
                    seen.add(d.get("Extension", ""))
                    out.append("D %s %s" % (d.get("Extension", ""), d.get("ContentType", "")))
            seen = set()
            for o in root.findall(CT + "Override"):
                pn = o.get("PartName", "")
                pn = pn if pn.startswith("/") else "/" + pn
                if pn not in seen:
                    seen.add(pn)
                    out.append("O %s %s" % (pn, o.get("ContentType", "")))
    sys.stdout.write("".join(l + "\n" for l in out))


def opc_prefixed(path, out_path):
    """The package with prefixed package elements and absolute internal targets."""
    import re
    with zipfile.ZipFile(path) as z, zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as w:
        for info in z.infolist():
            data = z.read(info)
            name = info.filename.replace("\\", "/")
            if name.endswith(".rels") or name == "[Content_Types].xml":
                text = data.decode("utf-8")
                text = re.sub(r'xmlns="', 'xmlns:p="', text, count=1)
                text = re.sub(r"<(/?)(Relationships|Relationship|Types|Default|Override)\b", r"<\1p:\2", text)
                if name.endswith(".rels"):
                    folder = name.rsplit("_rels/", 1)[0]
                    source = folder + name.rsplit("_rels/", 1)[1][:-5] if "/" in name else ""
                    source = "" if name == "_rels/.rels" else source

                    def absolute(m):
                        tag = m.group(0)
                        if 'TargetMode="External"' in tag:
                            return tag
                        return re.sub(r'Target="([^"]*)"', lambda t: 'Target="/' + resolve(source, t.group(1)) + '"', tag)
                    text = re.sub(r"<p:Relationship\b[^>]*>", absolute, text)
                data = text.encode("utf-8")
            w.writestr(name, data)


def cells(path):
    """Every non-empty cell of every worksheet as openpyxl sees it (cached values)."""
    sys.stdout.write(cells_text(path))


def cells_text(path):
    import datetime
    import re
    import warnings
    import openpyxl
    from openpyxl.utils.datetime import to_excel
    warnings.simplefilter("ignore")
    try:
        with zipfile.ZipFile(path) as z:
            backslashes = any("\\" in n for n in z.namelist())
        if backslashes:
            # openpyxl looks parts up by exact slash names only: read a copy whose
            # entries carry the names the content types and relationships use.
            copy = io.BytesIO()
            with zipfile.ZipFile(path) as z, zipfile.ZipFile(copy, "w") as w:
                data = {i.filename.replace("\\", "/"): z.read(i) for i in z.infolist()}
                proper = {"[content_types].xml": "[Content_Types].xml"}
                for text in data.values():
                    for ref in re.findall(rb'(?:PartName|Target)="/?([^"]+)"', text):
                        ref = ref.decode("utf-8", "replace")
                        proper.setdefault(ref.lower(), ref)
                for name, content in data.items():
                    w.writestr(proper.get(name.lower(), name), content)
            path = copy
        wb = openpyxl.load_workbook(path, data_only=True)
        out = ["#book\tdate1904=%d" % (1 if wb.epoch.year == 1904 else 0)]
        for ws in wb.worksheets:
            out.append("== " + ws.title)
            out.append("#state\t" + ws.sheet_state)
            merged = sorted(str(r) for r in ws.merged_cells.ranges)
            if merged:
                out.append("#merged\t" + " ".join(merged))
            for row in ws.iter_rows():
                for c in row:
                    v = getattr(c, "value", None)
                    if v is None or not hasattr(c, "coordinate"):
                        continue
                    if isinstance(v, bool):
                        kind, text = "b", "1" if v else "0"
                    elif isinstance(v, (int, float)):
                        kind, text = "n", repr(float(v))
                    elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                        kind, text = "d", repr(float(to_excel(v, wb.epoch)))
                    elif c.data_type == "e":
                        kind, text = "e", str(v)
                    else:
                        # openpyxl leaves _xHHHH_ escapes as they are, except _x005F_ in shared
                        # strings, which it turns into "_": a literal "_x005F_x000D_" there
                        # comes out like an escape (the fixtures check that case by hand).
                        v = re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), str(v))
                        if v == "":
                            continue
                        kind, text = "s", v
                    try:
                        fmt = c.number_format
                    except Exception:  # a format id the file does not define
                        fmt = "?"
                    out.append("%s\t%s\t%s\t%s" % (c.coordinate, kind, esc(text), esc(fmt)))
        wb.close()
        return "".join(l + "\n" for l in out)
    except Exception as e:  # openpyxl cannot read it: no reference answer
        return "FAIL %s\n" % esc(str(e))[:200]


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "files":
        files(sys.argv[2])
    elif cmd == "zip":
        for path in sys.argv[2:]:
            sys.stdout.write("#### " + path + "\n")
            sys.stdout.flush()
            zip_listing(path)
            sys.stdout.flush()
    elif cmd == "ziptest":
        for path in sys.argv[2:]:
            zip_test(path)
    elif cmd == "opc":
        for path in sys.argv[2:]:
            sys.stdout.write("#### " + path + "\n")
            opc(path)
    elif cmd == "cells":
        from concurrent.futures import ProcessPoolExecutor
        with ProcessPoolExecutor() as pool:  # openpyxl is slow; files are independent
            for path, text in zip(sys.argv[2:], pool.map(cells_text, sys.argv[2:])):
                sys.stdout.write("#### " + path + "\n" + text)
    elif cmd == "opcprefixed":
        for path in sys.argv[3:]:
            opc_prefixed(path, os.path.join(sys.argv[2], os.path.basename(path) + ".prefixed.xlsx"))
    elif cmd == "variants":
        for path in sys.argv[3:]:
            variants(path, sys.argv[2])
    elif cmd == "builtins":
        from openpyxl.styles.numbers import BUILTIN_FORMATS
        for i, text in sorted(BUILTIN_FORMATS.items()):
            sys.stdout.write("%d\t%s\n" % (i, text))
    elif cmd == "events":
        for path in sys.argv[2:]:
            sys.stdout.write("#### " + path + "\n")
            events(path)
