#!/usr/bin/python3
"""Writes .xls workbooks (plain BIFF8 streams) for the drawing benchmark by
replicating the records of a small LibreOffice drawing (tests/data/xls/drawing/
base.xls: notes, a picture, an embedded chart on its first sheet).

  gen_drawing_xls.py OUT NOTES PICTURES CHARTS [--no-drawing] [--picture-kib N]

The first sheet gets NOTES notes (each with its NOTE record), PICTURES
pictures of the one stored PNG and CHARTS embedded charts, plus one number
cell per note; --no-drawing writes the same cells without any drawing record,
for the cells-only comparison; --picture-kib pads the stored picture (bytes behind
its end) to about N KiB. Stdlib only."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(here, "..", "tests", "data", "xls", "drawing", "base.xls")

FAMILY = (0x00EC, 0x005D, 0x01B6, 0x003C, 0x007F)


def parse(stream):
    recs, pos = [], 0
    while pos + 4 <= len(stream):
        rid, ln = struct.unpack_from("<HH", stream, pos)
        recs.append([rid, bytearray(stream[pos + 4:pos + 4 + ln])])
        pos += 4 + ln
    return recs


def serialize(recs):
    out, bofs = bytearray(), []
    for rid, body in recs:
        if rid == 0x0809:
            bofs.append(len(out))
        # A body past a record's 8,224 bytes goes on in CONTINUE records.
        for k in range(0, max(len(body), 1), 8224):
            out += struct.pack("<HH", rid if k == 0 else 0x003C, len(body[k:k + 8224])) + body[k:k + 8224]
    k, pos = 1, 0
    for rid, body in recs:
        if rid == 0x0085:
            struct.pack_into("<I", out, pos + 4, bofs[k] if k < len(bofs) else 0)
            k += 1
        pos += 4 + len(body)
    return bytes(out)


def mso(data, pos):
    w, t, ln = struct.unpack_from("<HHI", data, pos)
    return w & 15, w >> 4, t, ln


def units(recs, start):
    """The first sheet's drawing: its head (DgContainer, FDG, group and
    patriarch headers) and one unit per shape: the shape container's bytes
    and the records after it (OBJ, text, chart substream); the index after
    the family."""
    i = start
    head = None
    out = []
    while i < len(recs) and (recs[i][0] in FAMILY or recs[i][0] == 0x0809):
        rid, body = recs[i]
        if rid == 0x00EC and head is None:
            # DgContainer(8) FDG(8+8) SpgrContainer(8) patriarch SpContainer
            p = 8 + 16
            _, _, _, glen = mso(body, p)
            p += 8
            _, _, _, plen = mso(body, p)
            p += 8 + plen
            head = bytearray(body[:p])
            out.append({"sp": bytearray(body[p:]), "after": []})
            i += 1
        elif rid == 0x00EC and len(body) > 8:
            out.append({"sp": bytearray(body), "after": []})
            i += 1
        elif rid == 0x0809:
            j = i
            while recs[j][0] != 0x000A:
                j += 1
            out[-1]["after"] += recs[i:j + 1]
            i = j + 1
        else:
            out[-1]["after"].append(recs[i])
            i += 1
    return head, out, i


def kind(unit):
    # by the OBJ's ftCmo object type
    for rid, body in unit["after"]:
        if rid == 0x005D:
            return struct.unpack_from("<H", body, 4)[0]
    return 0


def clone(unit, spid, objid):
    sp = bytearray(unit["sp"])
    # SpContainer(8), FSP header(8), spid
    struct.pack_into("<I", sp, 16, spid)
    after = []
    for rid, body in unit["after"]:
        body = bytearray(body)
        if rid == 0x005D and not after:
            struct.pack_into("<H", body, 6, objid)
        after.append([rid, body])
    return sp, after


def main():
    out, notes, pictures, charts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    bare = "--no-drawing" in sys.argv
    recs = parse(open(BASE, "rb").read())
    bof = [k for k, r in enumerate(recs) if r[0] == 0x0809][1]
    first = next(k for k in range(bof, len(recs)) if recs[k][0] == 0x00EC)
    head, shapes, end = units(recs, first)
    note = next(u for u in shapes if kind(u) == 0x19)
    picture = next(u for u in shapes if kind(u) == 0x08)
    chart = next(u for u in shapes if kind(u) == 0x05)
    note_rec = next(r for r in recs[end:] if r[0] == 0x001C)
    eof = next(k for k in range(end, len(recs)) if recs[k][0] == 0x000A)
    tail = [r for r in recs[end:eof + 1] if r[0] != 0x001C]
    cells = [[0x0203, bytearray(struct.pack("<HHHd", 10 + r, 1, 15, float(r)))] for r in range(notes)]
    if bare:
        recs[first:eof + 1] = cells + tail
        open(out, "wb").write(serialize(recs))
        return
    spid, objid = 1025, 1
    body, after, size, notes_out = [], [], 0, []
    plan = [(note, notes), (picture, pictures), (chart, charts)]
    first_shape = True
    drawing = []
    for unit, n in plan:
        for k in range(n):
            sp, rest = clone(unit, spid, objid)
            size += len(sp) + (8 if unit is note else 0)
            if first_shape:
                sp = head + sp
                first_shape = False
            drawing.append([0x00EC, sp])
            drawing += rest
            if unit is note:
                nr = bytearray(note_rec[1])
                struct.pack_into("<HHHH", nr, 0, 10 + k, 0, 0, objid)
                notes_out.append([0x001C, nr])
            spid += 1
            objid += 1
    # Group and drawing lengths, shape count and next id.
    v, i, t, plen = mso(head, 32)
    group = 8 + plen + size
    struct.pack_into("<I", head, 28, group)
    struct.pack_into("<I", head, 4, 16 + 8 + group)
    struct.pack_into("<II", head, 16, spid - 1024, spid)
    drawing[0][1][:len(head)] = head
    # The picture store's one BSE counts its uses.
    g = next(r for r in recs if r[0] == 0x00EB)[1]
    p = 8
    pad = 0
    if "--picture-kib" in sys.argv:
        pad = int(sys.argv[sys.argv.index("--picture-kib") + 1]) * 1024
    while p + 8 <= len(g):
        ver, inst, typ, ln = mso(g, p)
        if typ == 0xF001 and pad:  # the store container: its length and its parent's
            struct.pack_into("<I", g, 4, struct.unpack_from("<I", g, 4)[0] + pad)
            struct.pack_into("<I", g, p + 4, ln + pad)
        if typ == 0xF007:
            struct.pack_into("<I", g, p + 8 + 24, max(1, pictures))
            if pad:  # BSE length, its picture size, the blip's length, the bytes
                struct.pack_into("<I", g, p + 4, ln + pad)
                struct.pack_into("<I", g, p + 8 + 20, struct.unpack_from("<I", g, p + 8 + 20)[0] + pad)
                b = p + 8 + 36
                struct.pack_into("<I", g, b + 4, struct.unpack_from("<I", g, b + 4)[0] + pad)
                g[p + 8 + ln:p + 8 + ln] = b"\0" * pad
            break
        p += 8 if ver == 15 else 8 + ln
    recs[first:eof + 1] = cells + drawing + tail[:-1] + notes_out + tail[-1:]
    open(out, "wb").write(serialize(recs))


if __name__ == "__main__":
    main()
