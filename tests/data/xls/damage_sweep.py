#!/usr/bin/python3
"""Damages every .xls fixture under tests/data/xls in the places where a
reader finds where a sheet begins and ends, and reads each damaged twin with
sheetdump --as-shown beside its intact twin (the fixture's workbook stream as a
plain BIFF stream):

  ids    the id of every top-level substream's BOF and EOF (the globals' and
         each sheet's) replaced by an unknown id (0x0808), a cell record's
         (0x0203), a custom view's start (0x01AA), a bad one (0xFFFF) and the
         other end's (a BOF made an EOF, an EOF a BOF);
  pairs  every pair of the single damages: a sheet without its EOF, an
         embedded chart or chart sheet without its EOF, a sheet's BOF id
         damaged, a sheet's last drawing damaged (its last MSODRAWING's first
         Office-drawing header given an unknown type); the sheet list's offsets
         follow the records where they now stand.

Each twin is read whole (exit 0, every sheet's shown cells as in the intact
twin), refused (exit not 0; its message is listed for reading), or LOST (exit
0 with cells changed or gone). The exit status is 1 when any twin is LOST.

With --without-drawings the twins are read by xlsdump --cells instead, which
does not register the drawing library (embedded charts are then kept raw by
the record reader itself), and its cells compared.

Run: damage_sweep.py [--without-drawings] BUILD_BIN_DIR [FILE ...]
Stdlib and python3-xlrd (for the compound files)."""
import collections
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "sheet", "drawing"))
import xls_drawing_peer  # noqa: E402


def workbook_stream(path):
    """The file's workbook stream (the drawing peer's reading of it); None
    for a compound file damaged on purpose: not a workbook to damage further."""
    try:
        return xls_drawing_peer.workbook_stream(path)
    except (OSError, ImportError):
        raise
    except Exception:
        return None


def parse(stream):
    recs, pos = [], 0
    while pos + 4 <= len(stream):
        rid, ln = struct.unpack_from("<HH", stream, pos)
        if pos + 4 + ln > len(stream):
            break
        recs.append([rid, bytearray(stream[pos + 4:pos + 4 + ln]), pos])
        pos += 4 + ln
    return recs, stream[pos:]


BOFS = (0x0009, 0x0209, 0x0409, 0x0809)


def structure(recs):
    """(top-level BOF and EOF indexes, nested BOF and EOF indexes, the
    substream each record stands in: -1 globals, else the sheet's number)."""
    tops, nested, depth, sheet, owner = [], [], 0, -1, []
    for i, (rid, body, _) in enumerate(recs):
        if rid in BOFS:
            if depth == 0:
                tops.append(["bof", i])
                sheet += 1
            else:
                nested.append(["bof", i])
            depth += 1
        owner.append(sheet - 1)
        if rid == 0x000A and depth > 0:
            depth -= 1
            (tops if depth == 0 else nested).append(["eof", i])
    return tops, nested, owner


def serialize(recs, tail, removed):
    """The records without those at indexes `removed`, the sheet list's
    offsets moved by the bytes removed before them."""
    gone = []
    for i in sorted(removed):
        gone.append((recs[i][2], 4 + len(recs[i][1])))
    out = bytearray()
    for i, (rid, body, _) in enumerate(recs):
        if i in removed:
            continue
        if rid == 0x0085 and len(body) >= 4:
            at = struct.unpack_from("<I", body, 0)[0]
            shift = sum(n for where, n in gone if where < at)
            body = bytearray(body)
            struct.pack_into("<I", body, 0, max(at - shift, 0))
        out += struct.pack("<HH", rid, len(body)) + body
    return bytes(out + tail)


def singles(recs):
    """The single damages of a workbook: (name, ids to change {index: id},
    indexes to remove)."""
    tops, nested, owner = structure(recs)
    out = []
    sheet_bofs = [i for kind, i in tops if kind == "bof"][1:]
    sheet_eofs = [i for kind, i in tops if kind == "eof"][1:]
    for n, i in enumerate(sheet_eofs):
        out.append(("sheet %d without its EOF" % (n + 1), {}, {i}))
    for n, i in enumerate(sheet_bofs):
        out.append(("sheet %d's BOF id damaged" % (n + 1), {i: 0x0808}, set()))
        if len(recs[i][1]) >= 4 and struct.unpack_from("<H", recs[i][1], 2)[0] == 0x0020:
            eof = next((k for kind, k in tops if kind == "eof" and k > i), None)
            if eof is not None:
                out.append(("chart sheet %d without its EOF" % (n + 1), {}, {eof}))
    for n, (kind, i) in enumerate(nested):
        if kind == "eof":
            out.append(("embedded chart (record %d) without its EOF" % i, {}, {i}))
    for s in range(len(sheet_bofs)):
        last = [i for i, r in enumerate(recs) if owner[i] == s and r[0] == 0x00EC and len(r[1]) >= 8]
        if last:
            out.append(("sheet %d's last drawing damaged" % (s + 1), {("mso", last[-1]): 0}, set()))
    return out, tops


def apply(recs, tail, change, removed):
    recs = [[rid, bytearray(body), pos] for rid, body, pos in recs]
    for i, rid in change.items():
        if isinstance(i, tuple):
            struct.pack_into("<H", recs[i[1]][1], 2, 0xF0FF)
        else:
            recs[i][0] = rid
    return serialize(recs, tail, removed)


def read(sheetdump, data, work):
    fd, path = tempfile.mkstemp(suffix=".xls", dir=work)
    os.write(fd, data)
    os.close(fd)
    if os.path.basename(sheetdump) == "xlsdump":
        p = subprocess.run([sheetdump, "--cells", path], capture_output=True, timeout=300)
        os.unlink(path)
        err = p.stderr.decode("utf-8", "replace").strip().splitlines()
        message = next((l for l in err if "warning" not in l.lower()), err[-1] if err else "")
        return p.returncode, {"cells": p.stdout}, message
    out = path + ".d"
    os.mkdir(out)
    p = subprocess.run([sheetdump, "--as-shown", path, out], capture_output=True, timeout=300)
    sheets = {}
    for name in sorted(os.listdir(out)):
        sheets[name.split(".xls.", 1)[-1]] = open(os.path.join(out, name), "rb").read()
        os.unlink(os.path.join(out, name))
    os.rmdir(out)
    os.unlink(path)
    err = p.stderr.decode("utf-8", "replace").strip().splitlines()
    message = next((l for l in err if "warning" not in l.lower()), err[-1] if err else "")
    return p.returncode, sheets, message


def main():
    args = sys.argv[1:]
    tool = "sheetdump"
    if args and args[0] == "--without-drawings":
        tool = "xlsdump"
        args = args[1:]
    if not args:
        print(__doc__)
        return 2
    sheetdump = os.path.join(args[0], tool)
    files = args[1:] or sorted(
        os.path.join(d, f) for d, _, fs in os.walk(here) for f in fs if f.endswith(".xls"))
    work = tempfile.mkdtemp(prefix="damage_sweep.")
    jobs = []
    for path in files:
        stream = workbook_stream(path)
        if not stream:
            continue
        recs, tail = parse(stream)
        if any(r[0] == 0x002F for r in recs):
            continue  # encrypted: removing a record moves the key stream
        damages, tops = singles(recs)
        variants = []
        for kind, i in tops:
            other = 0x000A if kind == "bof" else 0x0809
            for rid in (0x0808, 0x0203, 0x01AA, 0xFFFF, other):
                variants.append(("ids", "%s %d id %04X" % (kind, i, rid), {i: rid}, set()))
        for a in range(len(damages)):
            for b in range(a + 1, len(damages)):
                (na, ca, ra), (nb, cb, rb) = damages[a], damages[b]
                if ca.keys() & cb.keys():
                    continue
                variants.append(("pairs", na + " + " + nb, {**ca, **cb}, ra | rb))
        for name, change, removed in damages:
            variants.append(("singles", name, change, removed))
        jobs.append((path, stream, recs, tail, variants))

    results = collections.Counter()
    lines = []
    lost = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("JOBS", "3"))) as pool:
        for path, stream, recs, tail, variants in jobs:
            base = pool.submit(read, sheetdump, stream, work).result()
            rel = os.path.relpath(path, here)
            if base[0] != 0:
                results["fixture refused as it stands"] += 1
                continue
            futures = [(v, pool.submit(read, sheetdump, apply(recs, tail, v[2], v[3]), work)) for v in variants]
            print("%s: %d damaged twins" % (rel, len(futures)), file=sys.stderr, flush=True)
            for (family, name, _, _), f in futures:
                code, sheets, message = f.result()
                if code == 0 and sheets == base[1]:
                    verdict = "whole"
                elif code != 0:
                    verdict = "refused"
                    lines.append("%s: %s: refused (exit %d): %s" % (rel, name, code, message))
                else:
                    verdict = "LOST"
                    lost += 1
                    changed = sorted(k for k in set(sheets) | set(base[1]) if sheets.get(k) != base[1].get(k))
                    lines.append("%s: %s: LOST, sheets %s changed, exit 0" % (rel, name, changed))
                    print(lines[-1], file=sys.stderr, flush=True)
                results[(family, verdict)] += 1
    os.rmdir(work)
    for l in lines:
        print(l)
    for key in sorted(results, key=str):
        print("%s: %d" % (key if isinstance(key, str) else "%s %s" % key, results[key]))
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
