#!/usr/bin/python3
"""Byte patcher: writes hostile twins of base.xls (the Workbook stream of
drawing97.xls as a plain BIFF8 stream), each with one fault in its drawing
records, and an RC4-encrypted twin (password VelvetSweatshop). Stdlib only;
the outputs are committed and replayed by the drawing tests and the fuzz
target; and two sound twins: tall_rows.xls, whose picture stands in a tall
row, and blip_after_bse.xls, whose first picture is stored after its BSE.
Run: make_mutants.py (from any folder)."""
import hashlib
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def base_stream():
    path = os.path.join(here, "base.xls")
    if not os.path.exists(path):
        import sys
        sys.path.insert(0, os.path.join(here, "..", "..", "..", "sheet", "drawing"))
        import xls_drawing_peer
        open(path, "wb").write(xls_drawing_peer.workbook_stream(os.path.join(here, "drawing97.xls")))
    return open(path, "rb").read()


def parse(stream):
    recs, pos = [], 0
    while pos + 4 <= len(stream):
        rid, ln = struct.unpack_from("<HH", stream, pos)
        recs.append([rid, bytearray(stream[pos + 4:pos + 4 + ln])])
        pos += 4 + ln
    return recs


def sheet_starts(recs):
    """The BOF records that start sheets: those outside any other substream (an
    embedded chart's BOF starts none). Taken before a mutation removes an EOF."""
    tops, depth = [], 0
    for r in recs:
        if r[0] == 0x0809:
            if depth == 0:
                tops.append(r)
            depth += 1
        elif r[0] == 0x000A:
            depth = max(depth - 1, 0)
    return tops


def serialize(recs, tops=None):
    # BOUNDSHEET positions follow the substreams where they now stand: the
    # positions of the BOF records `tops` (by default sheet_starts(recs)).
    tops = {id(r) for r in (sheet_starts(recs) if tops is None else tops)}
    out, bofs = bytearray(), []
    for r in recs:
        if id(r) in tops:
            bofs.append(len(out))
        out += struct.pack("<HH", r[0], len(r[1])) + r[1]
    k = 1
    pos = 0
    for rid, body in recs:
        if rid == 0x0085:
            struct.pack_into("<I", out, pos + 4, bofs[k] if k < len(bofs) else 0)
            k += 1
        pos += 4 + len(body)
    return bytes(out)


def twins(build=None, damage=None):
    """base.xls rebuilt by `build` (sheets added, moved or dropped) and its twin
    damaged by `damage`: both with the sheet list of the rebuilt workbook."""
    recs = parse(base_stream())
    if build:
        build(recs)
    tops = sheet_starts(recs)
    intact = serialize(recs, tops)
    if damage:
        damage(recs)
    return intact, serialize(recs, tops)


def find(recs, rid, start=0, nth=0):
    for i in range(start, len(recs)):
        if recs[i][0] == rid:
            if nth == 0:
                return i
            nth -= 1
    raise LookupError(hex(rid))


def sheet_bof(recs, n):
    return find(recs, 0x0809, 0, n)


def mso(data, pos):
    w, t, ln = struct.unpack_from("<HHI", data, pos)
    return w & 15, w >> 4, t, ln


def walk(data, pos, end, want):
    """Offset of the first drawing record of type want, descending containers."""
    while pos + 8 <= end:
        v, i, t, ln = mso(data, pos)
        if t == want:
            return pos
        pos += 8 if v == 15 else 8 + ln
    raise LookupError(hex(want))


# ---------------------------------------------------------------- mutants

def orphan_note(recs):
    i = find(recs, 0x001C, sheet_bof(recs, 1))
    note = bytearray(recs[i][1])
    struct.pack_into("<H", note, 6, 999)
    recs.insert(i + 1, [0x001C, note])


def group_body(recs):
    return recs[find(recs, 0x00EB)][1]


def pib_empty_bse(recs):
    g = group_body(recs)
    bse = walk(g, 8, len(g), 0xF007)
    struct.pack_into("<I", g, bse + 8 + 24, 0)


def ft_0x16(recs):
    i = find(recs, 0x005D, sheet_bof(recs, 1))
    obj = recs[i][1]
    at = 0
    while at + 4 <= len(obj):
        ft, cb = struct.unpack_from("<HH", obj, at)
        if ft == 0x0D:
            struct.pack_into("<H", obj, at, 0x16)
            return
        at += 4 + cb
    raise LookupError("ftNts")


def txo_mixed(recs):
    # The second note's text: "Gr" 8-bit, the rest UTF-16.
    i = find(recs, 0x01B6, sheet_bof(recs, 1), 1)
    text = recs[i + 1][1]
    assert text[0] == 1
    chars = text[1:].decode("utf-16-le")
    recs[i + 1] = [0x003C, bytearray(b"\0" + chars[:2].encode("latin-1"))]
    recs.insert(i + 2, [0x003C, bytearray(b"\1" + chars[2:].encode("utf-16-le"))])


def cidcl_0(recs):
    g = group_body(recs)
    dgg = walk(g, 8, len(g), 0xF006)
    struct.pack_into("<I", g, dgg + 8 + 4, 0)


def cbsave_4gb(recs):
    g = group_body(recs)
    blip = walk(g, walk(g, 8, len(g), 0xF007) + 44, len(g), 0xF01E)
    # The PNG made a metafile whose stored size claims 4 GB.
    struct.pack_into("<H", g, blip + 2, 0xF01A)
    struct.pack_into("<I", g, blip + 8 + 16 + 28, 0xFFFFFFFF)


def reclen_past(recs):
    i = find(recs, 0x00EC, sheet_bof(recs, 1))
    d = recs[i][1]
    opt = walk(d, 8, len(d), 0xF00B)
    # the patriarch has no FOPT: this is the first shape's
    v, inst, t, ln = mso(d, opt)
    struct.pack_into("<I", d, opt + 4, ln + 5000)


def solver_20000(recs):
    # A solver container after the drawing's last record.
    start = sheet_bof(recs, 1)
    i = find(recs, 0x00EC, start)
    while recs[i][0] in (0x00EC, 0x005D, 0x01B6, 0x003C, 0x007F) or recs[i][0] == 0x0809:
        if recs[i][0] == 0x0809:
            i = find(recs, 0x000A, i) + 1
        else:
            i += 1
    data = struct.pack("<HHI", 0x000F, 0xF005, 8 + 20000) + struct.pack("<HHI", 0x0000, 0xF014, 20000) + b"\x55" * 20000
    parts = [data[k:k + 8224] for k in range(0, len(data), 8224)]
    new = [[0x00EC, bytearray(parts[0])]] + [[0x003C, bytearray(p)] for p in parts[1:]]
    recs[i:i] = new


def named_bse(recs):
    i = find(recs, 0x00EB)
    g = recs[i][1]
    bstore = walk(g, 8, len(g), 0xF001)
    bse = walk(g, bstore + 8, len(g), 0xF007)
    name = "abc\0".encode("utf-16-le")
    g[bse + 8 + 33] = len(name)
    g[bse + 44:bse + 44] = name
    for at in (0, bstore, bse):
        v, inst, t, ln = mso(g, at)
        struct.pack_into("<I", g, at + 4, ln + len(name))


def blip_after_bse(recs):
    """Not a fault: the first picture's BLIP stored after its BSE, in the
    store, rather than inside it (the BSE shrinks to its 36 bytes)."""
    g = group_body(recs)
    bstore = walk(g, 8, len(g), 0xF001)
    bse = walk(g, bstore + 8, len(g), 0xF007)
    assert g[bse + 8 + 33] == 0  # no name
    struct.pack_into("<I", g, bse + 4, 36)


def chart_start(recs):
    """The embedded chart's BOF: the first one inside a sheet's substream."""
    depth = 0
    for i, (rid, _) in enumerate(recs):
        if rid == 0x0809:
            if depth == 1 and i > sheet_bof(recs, 0):
                return i
            depth += 1
        elif rid == 0x000A:
            depth -= 1
    raise LookupError("embedded chart")


def begin_deep(recs):
    i = chart_start(recs) + 1
    deep = []
    for _ in range(10000):
        deep += [[0x1001, bytearray(b"\0\0")], [0x1033, bytearray()]]
    recs[i:i] = deep


def eof_in_begin(recs):
    eof = find(recs, 0x000A, chart_start(recs))
    ends = [k for k in range(chart_start(recs), eof) if recs[k][0] == 0x1034][-3:]
    for k in reversed(ends):
        del recs[k]


def chart_no_eof(recs):
    """The embedded chart loses its EOF: the sheet's EOF is the next one."""
    del recs[find(recs, 0x000A, chart_start(recs))]


# ---------------------------------------------------------------- charts without their EOF
# A chart sheet, or the embedded chart of sheet "Data", loses its EOF in each
# position a reader meets it: before, between or after the other sheets, as
# the last drawing object of its sheet, in a compound file whose Workbook
# stream is padded with zeros. Each beside its intact twin, whose cells it
# must keep.

def bounds(recs):
    return [i for i, r in enumerate(recs) if r[0] == 0x0085]


def sheet_spans(recs):
    """[start, end) of each sheet's substream, in stream order."""
    tops = sheet_starts(recs)[1:]
    spans, depth, start = [], 0, None
    for i, r in enumerate(recs):
        if any(r is t for t in tops):
            start, depth = i, 0
        if start is None:
            continue
        if r[0] == 0x0809:
            depth += 1
        elif r[0] == 0x000A:
            depth -= 1
            if depth == 0:
                spans.append((start, i + 1))
                start = None
    return spans


def add_sheet(recs, at, name, kind, substream):
    """Sheet `name` of BOUNDSHEET type `kind` as the at-th sheet."""
    spans, entries = sheet_spans(recs), bounds(recs)
    pos = spans[at][0] if at < len(spans) else spans[-1][1]
    recs[pos:pos] = substream
    entry = struct.pack("<IBBBB", 0, 0, kind, len(name), 0) + name.encode("latin-1")
    recs.insert(entries[at] if at < len(entries) else entries[-1] + 1, [0x0085, bytearray(entry)])


def chart_sheet(at):
    """A chart sheet "Chart" (the embedded chart's records) as the at-th sheet."""
    def build(recs):
        start = chart_start(recs)
        chart = [[rid, bytearray(body)] for rid, body in recs[start:find(recs, 0x000A, start) + 1]]
        add_sheet(recs, at, "Chart", 2, chart)
    return build


def plain_sheet(at):
    """A worksheet "Plain" of one number as the at-th sheet."""
    def build(recs):
        bof = bytearray(recs[sheet_spans(recs)[0][0]][1])
        add_sheet(recs, at, "Plain", 0, [[0x0809, bof], [0x0203, bytearray(struct.pack("<HHHd", 0, 0, 15, 42.0))],
                                         [0x000A, bytearray()]])
    return build


def drop_second(recs):
    """Sheet "Second" leaves the workbook: "Data" is the last sheet."""
    start, end = sheet_spans(recs)[1]
    del recs[start:end]
    del recs[bounds(recs)[1]]


def chart_last_object(recs):
    """The picture moves before the chart: the chart is its sheet's last
    drawing object (its shape the last of the drawing's group)."""
    start = chart_start(recs)
    picture = find(recs, 0x00EC, find(recs, 0x000A, start))
    moved = recs[picture:picture + 2]
    assert moved[1][0] == 0x005D
    del recs[picture:picture + 2]
    recs[start - 2:start - 2] = moved


def both(*builds):
    def build(recs):
        for b in builds:
            b(recs)
    return build


def chart_sheet_no_eof(recs):
    """The chart sheet loses its EOF (its last record)."""
    start = next(s for s, e in sheet_spans(recs) if recs[s][1][2:4] == b"\x20\x00")
    del recs[find(recs, 0x000A, start)]


def sheet_no_eof(n):
    """The n-th sheet loses its EOF (its last record)."""
    def damage(recs):
        start, end = sheet_spans(recs)[n]
        assert recs[end - 1][0] == 0x000A
        del recs[end - 1]
    return damage


# name: (build, damage, in a padded compound file)
NO_EOF = {
    "chartsheet_first": (chart_sheet(0), chart_sheet_no_eof, False),
    "chartsheet_middle": (chart_sheet(1), chart_sheet_no_eof, False),
    "chartsheet_last": (chart_sheet(2), chart_sheet_no_eof, False),
    "chartsheet_last_padded": (chart_sheet(2), chart_sheet_no_eof, True),
    "chart_middle": (plain_sheet(0), chart_no_eof, False),
    "chart_last_object": (chart_last_object, chart_no_eof, False),
    "chart_last_object_last": (both(drop_second, chart_last_object), chart_no_eof, False),
    "chart_last_padded": (drop_second, chart_no_eof, True),
    "chart_last_object_last_padded": (both(drop_second, chart_last_object), chart_no_eof, True),
    # A worksheet without its EOF: "Data" before "Second", between "Plain" and
    # "Second", "Second" last, and the cell-only "Plain" first.
    "sheet_first": (None, sheet_no_eof(0), False),
    "sheet_middle": (plain_sheet(0), sheet_no_eof(1), False),
    "sheet_last": (None, sheet_no_eof(1), False),
    "sheet_last_padded": (None, sheet_no_eof(1), True),
    "cellsheet_first": (plain_sheet(0), sheet_no_eof(0), False),
}


# ---------------------------------------------------------------- damaged sheet starts
# A sheet's BOF damaged (its id, or its substream type), or two damages that
# each read whole alone: a worksheet and its embedded chart both without their
# EOF; a worksheet without its EOF whose last drawing is damaged; a worksheet
# whose BOF says chart and whose embedded chart's BOF id is damaged. Each beside
# base.xls as its intact twin ("Data" with its drawing and chart, "Second").

def bof_id(n, rid=0x0808):
    """The n-th sheet's BOF gets another id."""
    def damage(recs):
        recs[sheet_spans(recs)[n][0]][0] = rid
    return damage


def bof_type(n, kind):
    """The n-th sheet's BOF gives substream type `kind`."""
    def damage(recs):
        struct.pack_into("<H", recs[sheet_spans(recs)[n][0]][1], 2, kind)
    return damage


def last_drawing_damaged(n):
    """The n-th sheet's last MSODRAWING starts with an Office-drawing record
    of an unknown type: the drawing cannot be read."""
    def damage(recs):
        start, end = sheet_spans(recs)[n]
        last = max(i for i in range(start, end) if recs[i][0] == 0x00EC)
        struct.pack_into("<H", recs[last][1], 2, 0xF0FF)
    return damage


def chart_bof_id(rid=0x0203, sheet_too=False):
    """The embedded chart's BOF gets another id (a cell's, by default); with
    sheet_too "Data"'s own BOF too (0x0808). The places are found first: a
    damaged BOF hides the substreams' nesting."""
    def damage(recs):
        chart, sheet = chart_start(recs), sheet_spans(recs)[0][0]
        recs[chart][0] = rid
        if sheet_too:
            recs[sheet][0] = 0x0808
    return damage


def damages(*steps):
    def damage(recs):
        for d in steps:
            d(recs)
    return damage


def data_drawing_last(recs):
    """"Data"'s notes leave it and the records after its drawing (window,
    selection) move before it: the drawing is the last of the sheet's records
    but its EOF."""
    start, end = sheet_spans(recs)[0]
    first = find(recs, 0x00EC, start)
    after = [k for k in range(first, end - 1) if recs[k][0] in (0x001C, 0x023E, 0x001D, 0x0867)]
    moved = [recs[k] for k in after if recs[k][0] != 0x001C]
    for k in reversed(after):
        del recs[k]
    recs[first:first] = moved


# name: (build, damage)
DAMAGED = {
    "bof_id_first": (None, bof_id(0)),
    "bof_id_last": (None, bof_id(1)),
    "bof_chart_first": (None, bof_type(0, 0x0020)),
    "bof_globals_last": (None, bof_type(1, 0x0005)),
    "no_eof_chart_and_sheet": (None, damages(sheet_no_eof(0), chart_no_eof)),
    "no_eof_sheet_drawing": (data_drawing_last, damages(last_drawing_damaged(0), sheet_no_eof(0))),
    "bof_vbmodule_first": (None, bof_type(0, 0x0006)),
    "bof_macro_last": (None, bof_type(1, 0x0040)),
    "bof_biff4book_last": (None, bof_type(1, 0x0100)),
    "bof_id_chart": (None, chart_bof_id()),
    "bof_id_chart_and_sheet": (None, chart_bof_id(sheet_too=True)),
    # The sheet's BOF says chart and its embedded chart's BOF has a cell's id:
    # the chart's CHART record stays the chart's, the sheet holds none.
    "bof_chart_first_chart_bof_id": (None, damages(chart_bof_id(), bof_type(0, 0x0020))),
    # A chart sheet whose BOF says worksheet: its chart is still read as one.
    "bof_sheet_chartsheet_first": (chart_sheet(0), bof_type(0, 0x0010)),
    "bof_sheet_chartsheet_middle": (chart_sheet(1), bof_type(1, 0x0010)),
}


def globals_eof_id(recs):
    """The globals' EOF (the stream's first) gets another id."""
    recs[find(recs, 0x000A)][0] = 0x0808


# A sheet's BOF damaged and the sheet list placing that sheet some bytes off
# (the globals without their EOF too):
# name: (damage, the sheet's position in the list, bytes off)
LIST_OFF = {
    "bof_id_first_list_off": (bof_id(0), 0, 2),
    "bof_id_first_list_off_globals_eof": (damages(bof_id(0), globals_eof_id), 0, 2),
    "bof_id_last_list_off": (bof_id(1), 1, 2),
}


def list_off(stream, n, delta):
    """The stream with the n-th BOUNDSHEET's offset moved by delta bytes."""
    out, pos, k = bytearray(stream), 0, 0
    while pos + 4 <= len(out):
        rid, ln = struct.unpack_from("<HH", out, pos)
        if rid == 0x0085:
            if k == n:
                struct.pack_into("<I", out, pos + 4, struct.unpack_from("<I", out, pos + 4)[0] + delta)
                return bytes(out)
            k += 1
        pos += 4 + ln
    raise LookupError("BOUNDSHEET %d" % n)


def write_padded(path, stream):
    """The stream as the Workbook stream of a compound file, padded with zeros
    to whole sectors (at least 4096 bytes) as container writers pad it."""
    sys.path.insert(0, os.path.join(here, "..", "..", "app"))
    import make_dates
    assert -len(stream) % 512 >= 4
    make_dates.write_cfb(path, stream)


def fontx_999(recs):
    i = find(recs, 0x1026, chart_start(recs))
    struct.pack_into("<H", recs[i][1], 0, 999)


# ---------------------------------------------------------------- RC4 twin

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def encrypted(recs, password="VelvetSweatshop"):
    salt = bytes(range(16))
    h0 = hashlib.md5(password.encode("utf-16-le")).digest()
    h1 = hashlib.md5((h0[:5] + salt) * 16).digest()
    key = lambda block: hashlib.md5(h1[:5] + struct.pack("<I", block)).digest()
    verifier = bytes(range(100, 116))
    enc = rc4(key(0), verifier + hashlib.md5(verifier).digest())
    filepass = struct.pack("<HHH", 1, 1, 1) + salt + enc
    recs = [list(r) for r in recs]
    recs.insert(1, [0x002F, bytearray(filepass)])
    plain = serialize(recs)
    out = bytearray(plain)
    clear = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138}
    pos = 0
    started = False
    streams = {}
    while pos + 4 <= len(plain):
        rid, ln = struct.unpack_from("<HH", plain, pos)
        body = pos + 4
        if started and rid not in clear:
            first = body + (4 if rid == 0x0085 else 0)
            for p in range(first, body + ln):
                block = p // 1024
                if block not in streams:
                    streams[block] = rc4(key(block), bytes(1024))
                out[p] ^= streams[block][p % 1024]
        if rid == 0x002F:
            started = True
        pos = body + ln
    return bytes(out)


def tall_rows(recs):
    """Not a fault: the picture's row 19 (E20) 50 points tall through a ROW
    record before the drawing, the anchor's top half a row down."""
    start = sheet_bof(recs, 1)
    last_row = max(i for i in range(start, find(recs, 0x00EC, start)) if recs[i][0] == 0x0208)
    row = bytearray(recs[last_row][1])
    struct.pack_into("<HHHH", row, 0, 19, 0, 0, 1000)
    struct.pack_into("<H", row, 12, struct.unpack_from("<H", row, 12)[0] | 0x40)  # custom height
    recs.insert(last_row + 1, [0x0208, row])
    for i in range(start, len(recs)):
        if recs[i][0] != 0x00EC:
            continue
        body = recs[i][1]
        pos = body.find(struct.pack("<HH", 0, 0xF010))
        if pos >= 0 and struct.unpack_from("<H", body, pos + 8 + 6)[0] == 19:
            struct.pack_into("<H", body, pos + 8 + 8, 128)  # dyT: half the row
            return
    raise LookupError("picture anchor")


MUTANTS = {
    "orphan_note": orphan_note,
    "pib_empty_bse": pib_empty_bse,
    "ft_0x16": ft_0x16,
    "txo_mixed": txo_mixed,
    "cidcl_0": cidcl_0,
    "cbsave_4gb": cbsave_4gb,
    "reclen_past": reclen_past,
    "solver_20000": solver_20000,
    "named_bse": named_bse,
    "begin_deep": begin_deep,
    "eof_in_begin": eof_in_begin,
    "fontx_999": fontx_999,
    "chart_no_eof": chart_no_eof,
}

if __name__ == "__main__":
    base = base_stream()
    for name, patch in MUTANTS.items():
        open(os.path.join(here, "mutant_%s.xls" % name), "wb").write(twins(damage=patch)[1])
    open(os.path.join(here, "chart_no_eof_last.xls"), "wb").write(twins(drop_second, chart_no_eof)[1])
    for name, (build, damage, padded) in NO_EOF.items():
        intact, damaged = twins(build, damage)
        if padded:
            write_padded(os.path.join(here, "no_eof", name + ".xls"), damaged)
        else:
            open(os.path.join(here, "no_eof", name + ".xls"), "wb").write(damaged)
        open(os.path.join(here, "no_eof", name + "_intact.xls"), "wb").write(intact)
    os.makedirs(os.path.join(here, "damaged"), exist_ok=True)
    for name, (build, damage) in DAMAGED.items():
        intact, damaged = twins(build, damage)
        open(os.path.join(here, "damaged", name + ".xls"), "wb").write(damaged)
        open(os.path.join(here, "damaged", name + "_intact.xls"), "wb").write(intact)
    for name, (damage, n, delta) in LIST_OFF.items():
        intact, damaged = twins(None, damage)
        open(os.path.join(here, "damaged", name + ".xls"), "wb").write(list_off(damaged, n, delta))
        open(os.path.join(here, "damaged", name + "_intact.xls"), "wb").write(intact)
    recs = parse(base)
    tall_rows(recs)
    open(os.path.join(here, "tall_rows.xls"), "wb").write(serialize(recs))
    recs = parse(base)
    blip_after_bse(recs)
    open(os.path.join(here, "blip_after_bse.xls"), "wb").write(serialize(recs))
    open(os.path.join(here, "encrypted.xls"), "wb").write(encrypted(parse(base)))
    recs = parse(base)
    reclen_past(recs)
    open(os.path.join(here, "encrypted_reclen_past.xls"), "wb").write(encrypted(recs))
