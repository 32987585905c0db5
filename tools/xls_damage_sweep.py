#!/usr/bin/python3
"""Damages .xls workbooks in the places where a reader finds where a sheet
begins and ends, and reads each damaged twin with sheetdump --as-shown beside
its intact twin (the workbook stream as a plain BIFF stream). By default every
.xls fixture under tests/data/xls; with --corpus DIR also every .xls workbook
of DIR's manifest.tsv (encrypted ones are left out: removing a record moves
their key stream).

  ids       the id of every BOF and EOF of the stream (the globals', each
            sheet's and each chart's, embedded or not) replaced by an unknown
            id (0x0808), a cell record's (0x0203), a custom view's start
            (0x01AA), a bad one (0xFFFF) and the other end's (a BOF made an
            EOF, an EOF a BOF);
  id pairs  every pair of those records, both ids replaced by the unknown
            one (0x0808);
  types     the substream type of every sheet's BOF replaced by each other
            type (globals, VB module, worksheet, chart, macro sheet, BIFF4
            workbook) and an unknown one (0x7777);
  singles   a sheet without its EOF, an embedded chart or chart sheet without
            its EOF, a sheet's BOF id damaged, a sheet's last drawing damaged
            (its last MSODRAWING's first Office-drawing header given an
            unknown type); the sheet list's offsets follow the records where
            they now stand;
  pairs     every pair of the singles (a chart's and its sheet's EOF both
            missing, a sheet without its EOF and its last drawing damaged,
            ...).

Each twin is read whole (exit 0, every sheet's shown cells as in the intact
twin), refused (exit not 0; its message is listed, numbers and quoted names
folded, for judging whether it is true), or LOST (exit 0 with cells changed
or gone; its warnings are listed). The exit status is 1 when any twin is
LOST. --pairs-cap N reads at most N id pairs of one workbook, an even spread
of them (default: all); --quick replaces ids by the unknown one and the other
end's alone, and types by a chart's and the globals' alone; --no-fixtures
leaves the fixtures out (with --corpus or FILEs).

With --without-drawings the twins are read by xlsdump --cells instead, which
does not register the drawing library (embedded charts are then kept raw by
the record reader itself), and its cells compared.

Run: xls_damage_sweep.py [--without-drawings] [--corpus DIR] [--pairs-cap N]
                         [--quick] [--no-fixtures] BUILD_BIN_DIR [FILE ...]
JOBS (default 3) readers at a time. Stopped by SIGTERM or SIGINT, it prints
the counts of the workbooks read whole so far. Stdlib and python3-xlrd (for the
compound files). A measurement run by hand, not a test."""
import collections
import concurrent.futures
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
fixtures = os.path.join(top, "tests", "data", "xls")
sys.path.insert(0, os.path.join(top, "tests", "sheet", "drawing"))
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
    return out, tops, nested


def apply(recs, tail, change, removed):
    recs = [[rid, bytearray(body), pos] for rid, body, pos in recs]
    for i, rid in change.items():
        if isinstance(i, tuple) and i[0] == "type":
            struct.pack_into("<H", recs[i[1]][1], 2, rid)
        elif isinstance(i, tuple):
            struct.pack_into("<H", recs[i[1]][1], 2, 0xF0FF)
        else:
            recs[i][0] = rid
    return serialize(recs, tail, removed)


def marker_name(recs, tops, kind, i):
    where = "globals"
    if [kind, i] not in tops:
        where = "chart"
    elif kind == "bof" and i != tops[0][1] or kind == "eof" and [kind, i] != next(t for t in tops if t[0] == "eof"):
        where = "sheet"
    return "%s %s (record %d)" % (where, kind.upper(), i)


def read(sheetdump, data, work):
    """(exit status, {sheet: its CSV}, the message, the warnings)."""
    fd, path = tempfile.mkstemp(suffix=".xls", dir=work)
    os.write(fd, data)
    os.close(fd)
    if os.path.basename(sheetdump) == "xlsdump":
        p = subprocess.run([sheetdump, "--cells", path], capture_output=True, timeout=300)
        os.unlink(path)
        sheets = {"cells": p.stdout}
    else:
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
    warnings = [l for l in err if "warning" in l.lower()]
    message = " / ".join(l for l in err if "warning" not in l.lower()) or (err[-1] if err else "")
    return p.returncode, sheets, message, warnings


def fold(message):
    """The message with its numbers and quoted names folded, so that the
    refusals of one kind count together."""
    return re.sub(r"\d+", "N", re.sub(r'"[^"]*"', '"S"', message))


def spread(items, cap):
    if cap is None or len(items) <= cap:
        return items
    return [items[k * len(items) // cap] for k in range(cap)]


def corpus_files(folder):
    out = []
    with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(head, line.rstrip("\n").split("\t")))
            if row.get("path", "").endswith(".xls") and not row.get("password"):
                out.append(os.path.join(folder, row["path"]))
    return out


def main():
    args = sys.argv[1:]
    tool, corpus, cap, quick, own = "sheetdump", None, None, False, True
    while args and args[0].startswith("--"):
        if args[0] == "--without-drawings":
            tool, args = "xlsdump", args[1:]
        elif args[0] == "--quick":
            quick, args = True, args[1:]
        elif args[0] == "--no-fixtures":
            own, args = False, args[1:]
        elif args[0] == "--corpus" and len(args) > 1:
            corpus, args = args[1], args[2:]
        elif args[0] == "--pairs-cap" and len(args) > 1:
            cap, args = int(args[1]), args[2:]
        else:
            print(__doc__)
            return 2
    if not args:
        print(__doc__)
        return 2
    sheetdump = os.path.join(args[0], tool)
    files = args[1:] or (sorted(
        os.path.join(d, f) for d, _, fs in os.walk(fixtures) for f in fs if f.endswith(".xls")) if own else [])
    if corpus:
        files += corpus_files(corpus)
    work = tempfile.mkdtemp(prefix="xls_damage_sweep.")
    results = collections.Counter()
    refusals = collections.Counter()
    examples = {}
    lines = []
    lost = 0

    def stop(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("JOBS", "3")))
    try:
        for path in files:
            rel = os.path.relpath(path, corpus if corpus and not path.startswith(fixtures) else fixtures)
            stream = workbook_stream(path)
            if not stream:
                results["not a workbook to damage"] += 1
                continue
            recs, tail = parse(stream)
            if any(r[0] == 0x002F for r in recs):
                results["encrypted, left out"] += 1
                continue
            damages, tops, nested = singles(recs)
            if len(tops) < 2:
                results["no sheet, left out"] += 1
                continue
            variants = []
            markers = tops + nested
            for kind, i in markers:
                other = 0x000A if kind == "bof" else 0x0809
                for rid in (0x0808, other) if quick else (0x0808, 0x0203, 0x01AA, 0xFFFF, other):
                    variants.append(("ids", "%s id %04X" % (marker_name(recs, tops, kind, i), rid), {i: rid}, set()))
            for kind, i in tops[1:]:
                if kind != "bof" or len(recs[i][1]) < 4:
                    continue
                own = struct.unpack_from("<H", recs[i][1], 2)[0]
                for t in (0x0005, 0x0020) if quick else (0x0005, 0x0006, 0x0010, 0x0020, 0x0040, 0x0100, 0x7777):
                    if t != own:
                        variants.append(("types", "%s type %04X" % (marker_name(recs, tops, kind, i), t),
                                         {("type", i): t}, set()))
            id_pairs = [(a, b) for n, a in enumerate(markers) for b in markers[n + 1:]]
            for (ka, ia), (kb, ib) in spread(id_pairs, cap):
                variants.append(("id pairs", "%s and %s ids 0808" % (marker_name(recs, tops, ka, ia),
                                                                     marker_name(recs, tops, kb, ib)),
                                 {ia: 0x0808, ib: 0x0808}, set()))
            for name, change, removed in damages:
                variants.append(("singles", name, change, removed))
            for a in range(len(damages)):
                for b in range(a + 1, len(damages)):
                    (na, ca, ra), (nb, cb, rb) = damages[a], damages[b]
                    if ca.keys() & cb.keys():
                        continue
                    variants.append(("pairs", na + " + " + nb, {**ca, **cb}, ra | rb))
            base = pool.submit(read, sheetdump, stream, work).result()
            if base[0] != 0:
                results["refused as it stands, left out"] += 1
                continue
            results["workbooks damaged"] += 1
            futures = [(v, pool.submit(read, sheetdump, apply(recs, tail, v[2], v[3]), work)) for v in variants]
            print("%s: %d damaged twins" % (rel, len(futures)), file=sys.stderr, flush=True)
            for (family, name, _, _), f in futures:
                code, sheets, message, warnings = f.result()
                if code == 0 and sheets == base[1]:
                    verdict = "whole"
                elif code != 0:
                    verdict = "refused"
                    key = (family, fold(message))
                    refusals[key] += 1
                    examples.setdefault(key, "%s: %s: %s" % (rel, name, message))
                else:
                    verdict = "LOST"
                    lost += 1
                    changed = sorted(k for k in set(sheets) | set(base[1]) if sheets.get(k) != base[1].get(k))
                    lines.append("%s: %s: LOST, sheets %s changed, exit 0; warnings: %s" %
                                 (rel, name, changed, " | ".join(warnings) or "none"))
                    print(lines[-1], file=sys.stderr, flush=True)
                results[(family, verdict)] += 1
    except KeyboardInterrupt:
        print("stopped in %s: the counts are those of the twins read before" % rel)
        lines.append("stopped in %s" % rel)
        pool.shutdown(wait=True, cancel_futures=True)
    pool.shutdown(wait=True)
    for name in os.listdir(work):
        target = os.path.join(work, name)
        if os.path.isdir(target):
            for f in os.listdir(target):
                os.unlink(os.path.join(target, f))
            os.rmdir(target)
        else:
            os.unlink(target)
    os.rmdir(work)
    for l in lines:
        print(l)
    print("refusals, by kind (count, family, message folded; one example):")
    for key, n in sorted(refusals.items(), key=lambda kv: (kv[0][0], -kv[1])):
        print("%6d  %-8s %s\n        e.g. %s" % (n, key[0], key[1], examples[key]))
    for key in sorted(results, key=str):
        print("%s: %d" % (key if isinstance(key, str) else "%s %s" % key, results[key]))
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
