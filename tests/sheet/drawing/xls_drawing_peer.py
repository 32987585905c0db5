#!/usr/bin/python3
"""Peer of `xlsdump --drawings`: reads the same .xls bytes with other code and
prints the same JSON lines, so the tests compare them line by line.

  xls_drawing_peer.py notes FILE     the notes as python3-xlrd reads them
  xls_drawing_peer.py drawings FILE  pictures, shapes and chart records from a
                                     walk of the Workbook stream (stdlib struct
                                     over xlrd's compound-file reader)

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
    for si, sheet in enumerate(book.sheets()):
        for (row, col), note in sorted(sheet.cell_note_map.items()):
            out.append(jdump({"kind": "comment", "sheet": si, "row": row, "col": col,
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


class SheetDrawing:
    """The shapes of one drawing: its drawing data (the MSODRAWING bodies
    joined) with the OBJ records, TXO records and charts in file order."""

    def __init__(self):
        self.data = b""
        self.objs = []   # (OBJ body, [following text records], chart records or None)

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
        elif rid == 0x003C and last == "draw":
            drawing.data += body
            i += 1
        elif rid == 0x005D:
            drawing.objs.append((body, [], None))
            last = "obj"
            i += 1
        elif rid == 0x01B6:
            drawing.objs[-1][1].append(body)
            last = "txo"
            i += 1
        elif rid == 0x003C and last == "txo":
            drawing.objs[-1][1].append(body)
            i += 1
        elif rid in (0x0809,) and drawing.objs:
            tree, i, sub = chart_records(recs, i)
            body0, texts, _ = drawing.objs[-1]
            drawing.objs[-1] = (body0, texts, tree)
            drawing.subcharts = getattr(drawing, "subcharts", []) + ([sub] if sub else [])
            last = "chart"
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
                name_len = sheets[sheet][6] if sheet < len(sheets) else 0
                out.append({"kind": "chartsheet", "sheet": sheet, "records": tree})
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
    for o in out:
        print(jdump(o))


if __name__ == "__main__":
    try:
        {"notes": notes, "drawings": drawings}[sys.argv[1]](sys.argv[2])
    except Exception as e:  # noqa: BLE001 - a file the peer cannot read
        print("peer: %s" % e, file=sys.stderr)
        sys.exit(2)
