#!/usr/bin/python3
"""Peer of `xlsdump --drawings`: reads the same .xls bytes with other code and
prints the same JSON lines, so the tests compare them line by line.

  xls_drawing_peer.py notes FILE     the notes as python3-xlrd reads them
  xls_drawing_peer.py drawings FILE  pictures, shapes and chart records from a
                                     walk of the Workbook stream (stdlib struct
                                     over xlrd's compound-file reader)
  xls_drawing_peer.py compare XLSDUMP FILE...   one JSON line per file: how
                                     `xlsdump --drawings` and the peer agree
  xls_drawing_peer.py corpus XLSDUMP CORPUS     the same for every corpus .xls
  xls_drawing_peer.py newshapes KIND[:TEXTID]...  the BIFF records (hex) of an
                                     empty sheet drawing given new shapes of
                                     those kinds, built from the published
                                     tables of new shapes; an embedded chart's
                                     substream is left out

Only what the comparison needs is modelled; an unreadable file prints nothing
and exits 2.
"""
import json
import os
import struct
import sys
import zlib


def jdump(obj):
    return json.dumps(obj)


def notes(path):
    import xlrd
    with open(os.devnull, "w") as devnull:
        book = xlrd.open_workbook(path, logfile=devnull)
    out = []
    # xlrd lists worksheets only; the model numbers every BOUNDSHEET entry.
    position = {x: i for i, x in enumerate(book._all_sheets_map) if x >= 0}
    for si, sheet in enumerate(book.sheets()):
        for (row, col), note in sorted(sheet.cell_note_map.items()):
            out.append(jdump({"kind": "comment", "sheet": position.get(si, si), "row": row, "col": col,
                              "author": note.author, "text": note.text}))
    print("\n".join(out))


# ---------------------------------------------------------------- the stream

def workbook_stream(path):
    from xlrd import compdoc
    data = open(path, "rb").read()
    if data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        return data
    with open(os.devnull, "w") as devnull:
        cd = compdoc.CompDoc(data, logfile=devnull)
        for name in ("Workbook", "Book"):
            mem, base, size = cd.locate_named_stream(name)
            if mem is not None:
                return bytes(mem[base:base + size])
    raise RuntimeError("no workbook stream")


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + length]
        if len(body) < length:
            return
        yield rid, body
        pos += 4 + length


def mso_header(data, pos):
    w, rtype, length = struct.unpack_from("<HHI", data, pos)
    return w & 0xF, w >> 4, rtype, length


# ---------------------------------------------------------------- pictures

SECOND_UID = {0xF01A: 0x3D5, 0xF01B: 0x217, 0xF01C: 0x543, 0xF01D: (0x46B, 0x6E3), 0xF02A: (0x46B, 0x6E3),
              0xF01E: 0x6E1, 0xF01F: 0x7A9, 0xF029: 0x6E5}


def second_uid(rtype, inst):
    v = SECOND_UID.get(rtype)
    return v is not None and (inst in v if isinstance(v, tuple) else inst == v)


def dib_file(data):
    offset = 54
    if len(data) >= 4:
        hs = struct.unpack_from("<I", data, 0)[0]
        if hs == 12 and len(data) >= 12:
            bits = struct.unpack_from("<H", data, 10)[0]
            offset = 14 + 12 + 3 * ((1 << bits) if bits <= 8 else 0)
        elif hs >= 40 and len(data) >= 40:
            bits, comp = struct.unpack_from("<HI", data, 14)
            used = struct.unpack_from("<I", data, 32)[0]
            colors = used if used else ((1 << bits) if bits <= 8 else 0)
            masks = (12 if comp == 3 else 16) if hs == 40 and comp in (3, 6) else 0
            offset = min(14 + hs + masks + 4 * colors, len(data) + 14)
    return b"BM" + struct.pack("<IHHI", len(data) + 14, 0, 0, offset) + data


def pictures(group):
    out = []
    pos = 8
    end = 8 + mso_header(group, 0)[3]
    while pos + 8 <= end:
        ver, inst, rtype, length = mso_header(group, pos)
        if rtype == 0xF001:
            store_end = pos + 8 + length
            p = pos + 8
            index = 0
            while p + 8 <= store_end:
                _, binst, btype, blen = mso_header(group, p)
                if btype != 0xF007:
                    p += 8 + blen
                    continue
                fbse = group[p + 8:p + 8 + 36]
                bt = fbse[0]
                cref = struct.unpack_from("<I", fbse, 24)[0]
                cbname = fbse[33]
                name = group[p + 44:p + 44 + cbname].decode("utf-16-le", "replace").rstrip("\0")
                q = p + 44 + cbname
                left = blen - 36 - cbname
                if 0 < cref < 0x80000000 and left >= 8:
                    _, linst, ltype, llen = mso_header(group, q)
                    d = q + 8 + 16 + (16 if second_uid(ltype, linst) else 0)
                    if 0xF01A <= ltype <= 0xF01C:
                        cbsize = struct.unpack_from("<I", group, d)[0]
                        cbsave = struct.unpack_from("<I", group, d + 28)[0]
                        comp = group[d + 32]
                        raw = group[d + 34:d + 34 + cbsave]
                        data = zlib.decompress(raw) if comp == 0 else raw
                    else:
                        data = group[d + 1:q + 8 + llen]
                    if bt != 0:
                        if bt == 7:
                            data = dib_file(data)
                        out.append({"kind": "picture", "index": len(out), "id": index, "type": bt, "cref": cref,
                                    "name": name, "size": len(data), "crc": zlib.crc32(data)})
                index += 1
                p += 8 + blen
            pos = store_end
        elif ver == 15:
            pos += 8
        else:
            pos += 8 + length
    return out


# ---------------------------------------------------------------- shapes

CONTROLS = {0x07, 0x0B, 0x0C, 0x11, 0x12, 0x14}
IFACE = {0x05: "chart", 0x07: "button", 0x0B: "checkbox", 0x0C: "radio", 0x11: "scrollbar", 0x12: "listbox",
         0x14: "combobox", 0x19: "note"}


def obj_subs(body):
    fts, ot, objid = [], 0, 0
    at = 0
    while len(body) - at >= 4:
        ft, cb = struct.unpack_from("<HH", body, at)
        at += 4
        if ft == 0x13:
            fts.append(ft)
            if ot in (0x12, 0x14):
                fts.append(0)
            break
        if ft == 0:
            fts.append(0)
            break
        if ft < 4 or ft > 0x15 or cb > len(body) - at:
            fts.append(ft)
            break
        if ft == 0x15 and cb >= 4:
            ot, objid = struct.unpack_from("<HH", body, at)
        fts.append(ft)
        at += cb
    return fts, ot, objid


def txo_text(txo, conts):
    cch = struct.unpack_from("<H", txo, 10)[0]
    text, have = "", 0
    for c in conts:
        if have >= cch or not c:
            break
        wide = c[0] & 1
        n = min((len(c) - 1) // 2 if wide else len(c) - 1, cch - have)
        part = c[1:1 + 2 * n] if wide else c[1:1 + n]
        text += part.decode("utf-16-le", "replace") if wide else part.decode("latin-1")
        have += n
    return text


def opt_entries(data, count):
    entries = []
    pos = 0
    n = len(data) // 6
    extra_at = 0
    raw = []
    for i in range(n):
        if pos + 6 > len(data):
            break
        opid, op = struct.unpack_from("<HI", data, pos)
        pos += 6
        raw.append((opid, op))
        if (opid & 0x8000) and op:
            if len(raw) * 6 + sum(o for i_, o in raw if (i_ & 0x8000) and o) >= len(data):
                break
    # A faithful walk: entries until the length is used up by entries and their extra data.
    entries, pos, left, complex_sizes = [], 0, len(data), []
    while left > 0:
        opid, op = struct.unpack_from("<HI", data, pos)
        pos += 6
        left -= 6
        cx = bool(opid & 0x8000) and op != 0
        if cx:
            left -= op
        entries.append([opid, op, cx])
    at = pos
    result = []
    for opid, op, cx in entries:
        extra = b""
        if cx:
            extra = data[at:at + op]
            at += op
        result.append([opid, op, extra.hex()])
    return result[:count]


NAMES = []  # the workbook's defined names in NAME record order (macros name them)


def col_name(c):
    s = ""
    c += 1
    while c > 0:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def ref(col, row):
    return "$%s$%d" % (col_name(col), row + 1)


def control_facts(kind, obj, texts):
    subs = {}
    at = 0
    flags = 0
    while len(obj) - at >= 4:
        ft, cb = struct.unpack_from("<HH", obj, at)
        at += 4
        if ft == 0x13:
            subs[ft] = obj[at:]
            break
        if ft == 0 or cb > len(obj) - at:
            break
        subs.setdefault(ft, obj[at:at + cb])
        if ft == 0x15:
            flags = struct.unpack_from("<H", obj, at + 4)[0]
        at += cb
    facts = {}
    if kind in ("listbox", "combobox"):
        src = "No source area assigned"
        lbs = subs.get(0x13, b"")
        if len(lbs) >= 2 and struct.unpack_from("<H", lbs, 0)[0]:
            t = struct.unpack_from("<H", lbs, 2)[0]
            f = lbs[8:8 + t]
            if len(f) == 9 and f[0] in (0x25, 0x45, 0x65):
                r1, r2, c1, c2 = struct.unpack_from("<HHHH", f, 1)
                src = ref(c1 & 0x3FFF, r1) + ":" + ref(c2 & 0x3FFF, r2)
            elif len(f) == 11 and f[0] in (0x3B, 0x5B, 0x7B):
                r1, r2, c1, c2 = struct.unpack_from("<HHHH", f, 3)
                src = ref(c1 & 0x3FFF, r1) + ":" + ref(c2 & 0x3FFF, r2)
            else:
                src = "Unknown LBS formula."
        dest = "Unknown SBS formula."
        sbs = subs.get(0x0E, b"")
        if not (flags & 0x100) and len(sbs) >= 12 and struct.unpack_from("<H", sbs, 0)[0] == 5 and sbs[6] == 0x24:
            r, c = struct.unpack_from("<HH", sbs, 7)
            dest = ref(c & 0x3FFF, r)
        facts = {"source": src, "dest": dest}
    else:
        macro = ""
        m = subs.get(0x04, b"")
        if len(m) >= 11 and m[6] == 0x39:
            k = struct.unpack_from("<H", m, 9)[0]
            if 0 < k <= len(NAMES):
                macro = NAMES[k - 1]
        facts = {"text": txo_text(texts[0], texts[1:]) if texts else "", "macro": macro}
        f = subs.get(0x14, b"")
        if kind == "checkbox" and len(f) >= 11 and (f[6] & 0x1F) == 0x04:
            r, c = struct.unpack_from("<HH", f, 7)
            facts["linked"] = [r, c & 0x3FFF]
    return facts


class SheetDrawing:
    """The shapes of one drawing: its drawing data (the MSODRAWING bodies
    joined) with the OBJ records, TXO records and charts in file order."""

    def __init__(self):
        self.data = b""
        self.objs = []   # (OBJ body, [following text records], chart records or None)
        self.controls = []  # (kind, facts) of the top-level form controls, in file order

    def shapes(self, sheet, where, out, depth0=0):
        data = self.data
        objs = iter(self.objs)
        _, _, t, dglen = mso_header(data, 0)
        pos = 8

        def walk(pos, end, depth):
            while pos + 8 <= end:
                ver, inst, rtype, length = mso_header(data, pos)
                if rtype == 0xF003:
                    # the group's own shape container, then its children
                    pos = shape(pos + 8, depth)
                    walk_end = pos
                    continue
                if rtype == 0xF004:
                    pos = shape(pos, depth)
                    continue
                pos += 8 + (0 if ver == 15 else length)
            return pos

        def shape(pos, depth):
            ver, inst, rtype, length = mso_header(data, pos)
            group_end = None
            if rtype != 0xF004:
                return pos + 8 + length
            end = pos + 8 + length
            p = pos + 8
            rec = {"kind": "shape", "where": where, "sheet": sheet, "depth": depth}
            opt = []
            anchor = None
            has_data = False
            while p + 8 <= end:
                v, i, rt, ln = mso_header(data, p)
                body = data[p + 8:p + 8 + ln]
                if rt == 0xF00A:
                    rec["spid"], rec["type"], rec["flags"] = struct.unpack_from("<I", body, 0)[0], i, struct.unpack_from("<I", body, 4)[0]
                elif rt == 0xF00B:
                    opt = opt_entries(body, i)
                elif rt == 0xF010:
                    anchor = list(struct.unpack_from("<9H", body, 0))
                elif rt == 0xF011:
                    has_data = True
                p += 8 + ln
            rec.setdefault("spid", 0)
            if anchor is not None and not (rec.get("flags", 0) & 2):
                rec["anchor"] = anchor[1:]
            rec["opt"] = opt
            out.append(rec)
            if has_data:
                obj, texts, chart = next(objs)
                fts, ot, objid = obj_subs(obj)
                textid = any((e[0] & 0x3FFF) == 0x80 and e[1] for e in opt)
                iface = IFACE.get(ot)
                if iface is None and (textid or texts):
                    iface = "text"
                if ot == 0x06 and not textid:
                    iface = "text" if texts else None
                rec["obj"] = [] if ot in CONTROLS else fts
                rec["interface"] = iface or "none"
                if iface:
                    rec["objid"] = objid
                if iface in ("text", "note", "button", "checkbox", "radio") and texts:
                    rec["text"] = txo_text(texts[0], texts[1:])
                elif iface in ("text", "note", "button", "checkbox", "radio"):
                    rec["text"] = ""
                if chart is not None:
                    rec["chart"] = chart
                if iface in ("listbox", "combobox", "button", "checkbox") and rec.get("type") == 201 and where == "sheet" \
                        and depth == 0:
                    self.controls.append((iface, control_facts(iface, obj, texts)))
            else:
                rec["obj"] = []
                rec["interface"] = "none"
            return end

        # DgContainer: FDG, [FRegroupItems], SpgrContainer(patriarch)
        p = 8
        while p + 8 <= len(data):
            v, i, rt, ln = mso_header(data, p)
            if rt == 0xF003:
                break
            p += 8 + (0 if v == 15 else ln)
        _, _, _, glen = mso_header(data, p)
        gend = p + 8 + glen
        p += 8
        # the patriarch's own container
        _, _, _, plen = mso_header(data, p)
        p += 8 + plen
        self._walk_group(p, gend, depth0, shape)

    def _walk_group(self, pos, end, depth, shape):
        data = self.data
        end = min(end, len(data))  # a group may claim more than its drawing holds
        while pos + 8 <= end:
            ver, inst, rtype, length = mso_header(data, pos)
            if rtype == 0xF003:
                gend = pos + 8 + length
                p = shape(pos + 8, depth)
                self._walk_group(p, gend, depth + 1, shape)
                pos = gend
            elif rtype == 0xF004:
                pos = shape(pos, depth)
            else:
                pos += 8 + length


def chart_records(recs, i):
    """The chart substream from the BOF at recs[i] as [depth, id] pairs; the
    index after its EOF; the drawing it holds (a SheetDrawing or None)."""
    tree = []
    depth = 0
    last_depth = None
    drawing = None
    bid, body = recs[i]
    tree.append([0, bid])
    i += 1
    while i < len(recs):
        rid, body = recs[i]
        if rid == 0x1033:
            depth += 1
            i += 1
            continue
        if rid == 0x1034:
            depth -= 1
            i += 1
            continue
        if rid == 0x00EC:
            if len(body) <= 80:
                i += 1
                continue
            tree.append([depth, rid])
            drawing = SheetDrawing()
            i = read_drawing(recs, i, drawing)
            continue
        if rid == 0x1066:
            tree.append([depth, rid])
            i += 1
            while i < len(recs) and recs[i][0] in (0x1066, 0x003C):
                i += 1
            continue
        tree.append([depth, rid])
        i += 1
        if rid == 0x000A:
            break
    return tree, i, drawing


def read_drawing(recs, i, drawing):
    """The drawing family from recs[i] (an MSODRAWING): drawing data joined,
    OBJ records with their texts and charts. Returns the index after it."""
    last = None
    while i < len(recs):
        rid, body = recs[i]
        if rid == 0x00EC:
            drawing.data += body
            last = "draw"
            i += 1
        elif rid == 0x003C and last in ("draw", "obj"):
            drawing.data += body
            i += 1
        elif rid == 0x005D:
            drawing.objs.append((body, [], None))
            last = "obj"
            i += 1
        elif rid == 0x01B6:
            # the text's CONTINUE records: characters until cchText, then runs
            drawing.objs[-1][1].append(body)
            i += 1
            cch, cbruns = struct.unpack_from("<HH", body, 10) if len(body) >= 14 else (0, 0)
            have = 0
            while cch and have < cch and i < len(recs) and recs[i][0] == 0x003C:
                c = recs[i][1]
                drawing.objs[-1][1].append(c)
                if c:
                    have += (len(c) - 1) // 2 if c[0] & 1 else len(c) - 1
                i += 1
            got = 0
            while cbruns and got < cbruns and i < len(recs) and recs[i][0] == 0x003C:
                got += len(recs[i][1])
                i += 1
            last = "draw"
        elif rid in (0x0809,) and drawing.objs:
            tree, i, sub = chart_records(recs, i)
            body0, texts, _ = drawing.objs[-1]
            drawing.objs[-1] = (body0, texts, tree)
            drawing.subcharts = getattr(drawing, "subcharts", []) + ([sub] if sub else [])
            last = "obj"  # drawing data may go on in a CONTINUE after the EOF
        elif rid == 0x007F:
            i += 1
            while i < len(recs) and recs[i][0] in (0x003C, 0x007F):
                i += 1
        else:
            break
        # the ClientTextbox MSODRAWING after an OBJ belongs to the data, the
        # following TXO to that OBJ
    return i


def drawings(path):
    stream = workbook_stream(path)
    recs = list(records(stream))
    out = []
    try:
        import xlrd
        with open(os.devnull, "w") as devnull:
            book = xlrd.open_workbook(path, logfile=devnull, on_demand=True)
        NAMES[:] = [n.name for n in book.name_obj_list]
    except Exception:  # noqa: BLE001 - no names: macros read as empty
        NAMES[:] = []
    group = b""
    i = 0
    sheets = []
    while i < len(recs) and recs[i][0] != 0x000A:
        rid, body = recs[i]
        if rid == 0x0085:
            sheets.append(body)
        if rid == 0x00EB:
            group += body
            i += 1
            while i < len(recs) and recs[i][0] in (0x003C, 0x00EB):
                group += recs[i][1]
                i += 1
            continue
        i += 1
    if group:
        out.extend(pictures(group))
    i += 1
    sheet = -1
    lines_after = []
    while i < len(recs):
        rid, body = recs[i]
        if rid == 0x0809:
            sheet += 1
            stype = struct.unpack_from("<H", body, 2)[0]
            if stype == 0x20:
                tree, i, d = chart_records(recs, i)
                out.append({"kind": "chartsheet", "sheet": sheet, "records": tree})
                if d is not None:
                    d.shapes(sheet, "chartsheet", out)
                continue
            # a worksheet: up to its EOF, its drawing read from its first MSODRAWING
            i += 1
            done = False
            while i < len(recs):
                rid, body = recs[i]
                if rid == 0x00EC and not done:
                    d = SheetDrawing()
                    i = read_drawing(recs, i, d)
                    d.shapes(sheet, "sheet", out)
                    for sub in getattr(d, "subcharts", []):
                        sub.shapes(sheet, "chart", out, 1)
                    for kind in ("listbox", "combobox", "button", "checkbox"):
                        n = 0
                        for k, facts in d.controls:
                            if k == kind:
                                out.append(dict({"kind": kind, "sheet": sheet, "index": n}, **facts))
                                n += 1
                    done = True
                    continue
                if rid == 0x0809:
                    # an embedded chart outside any drawing
                    _, i, _ = chart_records(recs, i)
                    continue
                i += 1
                if rid == 0x000A:
                    break
            continue
        i += 1
    # Picture references name BSE positions; the store keeps non-empty
    # entries only, so they become positions in the store (a dropped one 0).
    kept = {o["id"]: n for n, o in enumerate(x for x in out if x["kind"] == "picture")}
    for o in out:
        if o["kind"] != "shape":
            continue
        for e in o["opt"]:
            if (e[0] & 0xC000) == 0x4000 and e[1] > 0:
                e[1] = kept[e[1] - 1] + 1 if (e[1] - 1) in kept else 0
    for o in out:
        print(jdump(o))




def compare(xlsdump, path, password=None):
    """One JSON line: how `xlsdump --drawings` and this peer agree on a file."""
    import subprocess
    cmd = [xlsdump, "--drawings"] + (["--password", password] if password else []) + [path]
    try:
        run = subprocess.run(cmd, capture_output=True, timeout=600)
    except subprocess.TimeoutExpired:
        return {"file": path, "ours_rc": "timeout"}
    res = {"file": path, "ours_rc": run.returncode}
    # The sheets and cells read with the drawing library are those read without.
    pw = ["--password", password] if password else []
    plain = [subprocess.run([xlsdump, m] + pw + [path], capture_output=True).stdout for m in ("--sheets", "--cells")]
    drawn = [subprocess.run([xlsdump, "--with-drawings", m] + pw + [path], capture_output=True).stdout
             for m in ("--sheets", "--cells")]
    res["cells"] = "same" if plain == drawn else "differ"
    if run.returncode != 0:
        res["ours"] = run.stderr.decode("utf-8", "replace").strip().splitlines()[-1:]
        return res
    ours = [json.loads(l) for l in run.stdout.decode().splitlines() if l.strip()]
    res["warnings"] = sum(1 for l in run.stderr.decode("utf-8", "replace").splitlines() if "warning" in l)
    by = lambda items, kind: [o for o in items if o["kind"] == kind]
    # notes: xlrd
    import io
    import contextlib
    buf = io.StringIO()
    try:
        if password:
            raise RuntimeError("encrypted")
        with contextlib.redirect_stdout(buf):
            notes(path)
        theirs = [json.loads(l) for l in buf.getvalue().splitlines() if l.strip()]
        mine = sorted(by(ours, "comment"), key=lambda o: (o["sheet"], o["row"], o["col"]))
        res["notes"] = "same" if mine == theirs else {"ours": mine[:3], "peer": theirs[:3], "n": [len(mine), len(theirs)]}
        res["note_count"] = len(theirs)
    except Exception as e:  # noqa: BLE001
        res["notes_peer"] = str(e)[:80]
    buf = io.StringIO()
    try:
        if password:
            raise RuntimeError("encrypted")
        with contextlib.redirect_stdout(buf):
            drawings(path)
        theirs = [json.loads(l) for l in buf.getvalue().splitlines() if l.strip()]
    except Exception as e:  # noqa: BLE001
        res["peer"] = str(e)[:80]
        return res
    for kind, keys in (("picture", ("id", "type", "cref", "name", "size", "crc")),
                       ("shape", ("where", "sheet", "depth", "spid", "type", "flags", "anchor", "opt", "obj",
                                  "interface", "text", "chart")),
                       ("chartsheet", ("sheet", "records")),
                       ("listbox", ("sheet", "index", "source", "dest")),
                       ("combobox", ("sheet", "index", "source", "dest")),
                       ("button", ("sheet", "index", "text", "macro")),
                       ("checkbox", ("sheet", "index", "text", "macro", "linked"))):
        a = [{k: o.get(k) for k in keys} for o in by(ours, kind)]
        b = [{k: o.get(k) for k in keys} for o in by(theirs, kind)]
        if a == b:
            res[kind + "s"] = "same" if a else "none"
        else:
            diff = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            res[kind + "s"] = {"n": [len(a), len(b)], "at": diff,
                               "ours": a[diff] if diff < len(a) else None, "peer": b[diff] if diff < len(b) else None}
    return res


def corpus(xlsdump, root):
    import glob
    pw = {}
    man = os.path.join(root, "manifest.tsv")
    if os.path.exists(man):
        for line in open(man, encoding="utf-8"):
            cols = line.rstrip("\n").split("\t")
            if len(cols) > 5 and cols[5]:
                pw[cols[0]] = cols[5]
    for path in sorted(glob.glob(os.path.join(root, "*", "*.xls"))):
        rel = os.path.relpath(path, root)
        print(jdump(compare(xlsdump, path, pw.get(rel))), flush=True)


def xlsx_series(path):
    """The chart series of an xlsx workbook as openpyxl reads them."""
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = []
    ref = lambda r: (r.numRef.f if r.numRef is not None else (r.strRef.f if getattr(r, "strRef", None) is not None else None)) if r is not None else None
    for si, ws in enumerate(wb.worksheets):
        for ci, ch in enumerate(ws._charts):
            for k, ser in enumerate(ch.series):
                name = None
                if ser.tx is not None:
                    name = ser.tx.strRef.f if ser.tx.strRef is not None else ser.tx.v
                out.append({"sheet": si, "chart": ci, "index": k, "name": name,
                            "values": ref(ser.val) or ref(getattr(ser, "yVal", None)),
                            "category": ref(ser.cat) or ref(getattr(ser, "xVal", None))})
    return out


def chart_compare(xlsdump, xls, xlsx):
    """Series links of `xlsdump --drawings` against openpyxl on LibreOffice's
    xlsx conversion, ignoring quotes and $; a link the conversion lost (None)
    or gave to a series that has none in the .xls (shared categories) is not
    compared."""
    import subprocess
    run = subprocess.run([xlsdump, "--drawings", xls], capture_output=True)
    ours = {(o["sheet"], o["chart"], o["index"]): o for o in map(json.loads, run.stdout.decode().splitlines())
            if o["kind"] == "chartseries"}
    norm = lambda t: None if t is None else t.replace("$", "").replace("'", "").replace('"', "")
    compared, diffs = 0, []
    for t in xlsx_series(xlsx):
        o = ours.get((t["sheet"], t["chart"], t["index"]))
        if o is None:
            diffs.append({"missing": t})
            continue
        for key in ("name", "values", "category"):
            if t[key] is None or (key != "values" and not o[key]):
                continue
            compared += 1
            if norm(o[key]) != norm(t[key]):
                diffs.append({"key": key, "ours": o[key], "peer": t[key]})
    return {"file": xls, "series": len(ours), "compared": compared, "diffs": diffs}


# ---------------------------------------------------------------- new shapes

# Per kind: shape type, anchor (col1, row1, col2, row2), properties (id, value;
# "text" a text id given on the command line, "pib" a picture reference of 0,
# "name" the string "[???]"), the OBJ record the shape keeps (ot, flags,
# further sub-records) or the control whose OBJ record its interface writes,
# and the text its interface starts with (None: no text).
LISTBOX_OPT = [(0x007F, 0x01040104), (0x00BF, 0x00080008), (0x01C0, 0x08000040), (0x01FF, 0x00100010)]
RADIO_OPT = [(0x007F, 0x01000100), (0x0080, "text"), (0x0085, 1), (0x008B, 2), (0x00BF, 0x001A0008),
             (0x017F, 0x00290029), (0x0181, 0x08000041), (0x01BF, 0x00100000), (0x01C0, 0x08000040),
             (0x01FF, 0x00080000)]
NEW_SHAPES = {
    "textbox": (202, (1, 1, 3, 5), [(0x0080, "text"), (0x008B, 2), (0x00BF, 0x00080008), (0x0181, 0x08000041),
                                     (0x01C0, 0x08000040)], ("obj", 0x06, 0x6011, []), ""),
    "basic": (20, (1, 1, 3, 5), [(0x00BF, 0x00080008), (0x0144, 4), (0x017F, 0x00010000), (0x01BF, 0x00100000),
                                 (0x01C0, 0x08000040), (0x01FF, 0x00100010)], ("obj", 0x01, 0x6011, []), None),
    "listbox": (201, (3, 1, 5, 5), LISTBOX_OPT, ("control", "listbox"), None),
    "combobox": (201, (3, 1, 5, 2), LISTBOX_OPT, ("control", "combobox"), None),
    "autofilter": (201, (3, 1, 5, 2), LISTBOX_OPT, ("control", "autofilter"), None),
    "button": (201, (3, 1, 4, 2), [(0x007F, 0x01040104), (0x0080, "text"), (0x0085, 1), (0x008B, 2),
                                   (0x00BF, 0x001A0008), (0x0181, 0x08000043), (0x0183, 0x08000043),
                                   (0x01BF, 0x00110011), (0x01C0, 0x08000040), (0x03BF, 0x00080008)],
               ("control", "button"), "Button"),
    "note": (202, (1, 1, 3, 5), [(0x0080, "text"), (0x008B, 2), (0x00BF, 0x00080008), (0x0158, 0),
                                 (0x0181, 0x08000050), (0x0183, 0x08000050), (0x0185, 0x100000F4),
                                 (0x01BF, 0x00100010), (0x01C3, 0x100000F4), (0x0201, 0), (0x0203, 0x100000F4),
                                 (0x023F, 0x00030003), (0x03BF, 0x00020002)],
             ("obj", 0x19, 0x4011, [(0x0D, bytes(22))]), ""),
    "autoshape": (183, (1, 1, 2, 5), [(0x00BF, 0x00080008), (0x0181, 0x08000041), (0x01C0, 0x08000040)],
                  ("obj", 0x1E, 0x6011, []), None),
    "picture": (75, (1, 1, 3, 7), [(0x0104, "pib"), (0x0105, "name")],
                ("obj", 0x08, 0x6011, [(0x07, b"\xff\xff"), (0x08, b"\x00\x00")]), None),
    "radio": (201, (3, 1, 4, 2), RADIO_OPT, ("control", "radio"), "RadioButton"),
    "chart": (201, (2, 1, 8, 16), [(0x007F, 0x01040104), (0x00BF, 0x00080008), (0x0181, 0x0800004E),
                                   (0x0183, 0x0800004D), (0x01BF, 0x00100010), (0x01C0, 0x0800004D),
                                   (0x01FF, 0x00100010), (0x023F, 0x00020000)], ("obj", 0x05, 0x6011, []), None),
    "checkbox": (201, (3, 1, 4, 2), RADIO_OPT, ("control", "checkbox"), "CheckBox"),
}


def mso(ver, inst, rtype, length):
    return struct.pack("<HHI", ver | (inst << 4), rtype, length)


def biff(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def sub(ft, data):
    return struct.pack("<HH", ft, len(data)) + data


def cmo(ot, oid, flags):
    return sub(0x15, struct.pack("<HHH", ot, oid, flags) + bytes(12))


def control_obj(control, oid):
    """The OBJ record body a new control writes (its data as created)."""
    if control in ("listbox", "combobox", "autofilter"):
        combo = control != "listbox"
        flags, lflags, style, link = 0x2011, 8, 0, b"\x24\x01\x00\x01\x00\x00"
        if control == "autofilter":
            flags, lflags, style, link = 0x2101, 0x0301, 8, b""
        body = cmo(0x14 if combo else 0x12, oid, flags)
        body += sub(0x0C, struct.pack("<IHHHHHHHH", 0, 0, 0, 4, 1, 5, 0, 16, 1))
        if link:
            body += sub(0x0E, struct.pack("<H", len(link) - 1) + bytes(4) + link)
        lbs = struct.pack("<HHHHH", 0, 10, 1, lflags, 0)
        if combo:
            lbs += struct.pack("<HHH", style, 10, 0)
        body += struct.pack("<HH", 0x13, 0x1FEE) + lbs
        if combo:
            body += bytes(4)
        return body
    if control == "button":
        return cmo(0x07, oid, 0x4011) + sub(0, b"")
    if control == "checkbox":
        return cmo(0x0B, oid, 0x0011) + sub(0x0A, bytes(12)) + sub(0, b"")
    return cmo(0x0C, oid, 0x0011) + sub(0x0A, bytes(12)) + sub(0, b"")


def text_records(text):
    """ClientTextbox, TXO, the text (UTF-16) and the two runs of a new text."""
    out = biff(0xEC, mso(0, 0, 0xF00D, 0))
    units = text.encode("utf-16-le")
    out += biff(0x1B6, struct.pack("<HH6sHHHH", 0x0212, 0, bytes(6), len(units) // 2, 16, 0, 0))
    if units:
        out += biff(0x3C, b"\x01" + units)
    out += biff(0x3C, struct.pack("<HHI", 0, 0, 0) + struct.pack("<HHI", len(units) // 2, 0, 0))
    return out


def newshapes(args):
    spid, oid = 1024, 0
    root = spid
    spid += 1
    shapes = []
    for arg in args:
        kind, _, textid = arg.partition(":")
        stype, anchor, props, obj, text = NEW_SHAPES[kind]
        if text is not None or obj[0] == "control" or kind == "chart":
            oid += 1                       # the interface's object id
        iface = oid
        entries, extra = b"", b""
        for pid, value in props:
            if value == "text":
                entries += struct.pack("<HI", pid, int(textid))
            elif value == "pib":
                entries += struct.pack("<HI", pid | 0x4000, 0)
            elif value == "name":
                # A string property as the property table's writer adds it:
                # both flag bits set.
                name = "[???]".encode("utf-16-le") + b"\0\0"
                entries += struct.pack("<HI", pid | 0xC000, len(name))
                extra += name
            else:
                entries += struct.pack("<HI", pid, value)
        opt = mso(3, len(props), 0xF00B, len(entries) + len(extra)) + entries + extra
        body = mso(2, stype, 0xF00A, 8) + struct.pack("<II", spid, 0x0A00) + opt
        body += mso(0, 0, 0xF010, 18) + struct.pack("<9H", 0, anchor[0], 0, anchor[1], 0, anchor[2], 0, anchor[3], 0)
        body += mso(0, 0, 0xF011, 0)
        texted = text is not None
        container = mso(15, 0, 0xF004, len(body) + (8 if texted else 0)) + body
        if obj[0] == "obj":
            oid += 1
            objbody = cmo(obj[1], oid, obj[2]) + b"".join(sub(ft, d) for ft, d in obj[3]) + sub(0, b"")
        else:
            objbody = control_obj(obj[1], iface)
        after = biff(0x5D, objbody)
        if texted:
            after += text_records(text)
        if kind == "chart":
            after += b"CHART"
        shapes.append((container, after, kind == "note", oid))
        spid += 1
    total = sum(len(c) + (8 if NEW_SHAPES[a.partition(":")[0]][4] is not None else 0)
                for (c, _, _, _), a in zip(shapes, args))
    head = mso(15, 0, 0xF002, 72 + total)
    head += mso(0, 1, 0xF008, 8) + struct.pack("<II", len(shapes) + 1, spid)
    head += mso(15, 0, 0xF003, 48 + total) + mso(15, 0, 0xF004, 40)
    head += mso(1, 0, 0xF009, 16) + bytes(16) + mso(2, 0, 0xF00A, 8) + struct.pack("<II", root, 5)
    out = b""
    for i, (container, after, _, _) in enumerate(shapes):
        out += biff(0xEC, (head if i == 0 else b"") + container) + after
    if not shapes:
        out += biff(0xEC, head)
    for container, after, note, noid in shapes:
        if note:
            out += biff(0x1C, struct.pack("<HHHHH", 0, 0, 0, noid, 0) + b"\0")
    return out.hex().replace(b"CHART".hex(), "|chart|")


if __name__ == "__main__":
    if sys.argv[1] == "newshapes":
        print(newshapes(sys.argv[2:]))
        sys.exit(0)
    if sys.argv[1] == "charts":
        print(jdump(chart_compare(sys.argv[2], sys.argv[3], sys.argv[4])))
        sys.exit(0)
    if sys.argv[1] == "corpus":
        corpus(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if sys.argv[1] == "compare":
        for f in sys.argv[3:]:
            print(jdump(compare(sys.argv[2], f)))
        sys.exit(0)
    try:
        {"notes": notes, "drawings": drawings}[sys.argv[1]](sys.argv[2])
    except Exception as e:  # noqa: BLE001 - a file the peer cannot read
        print("peer: %s" % e, file=sys.stderr)
        sys.exit(2)
