#!/usr/bin/python3
"""Compares `xlsdump --formulas` with xlrd's decompile_formula on the same tokens.

For every BIFF8 file of the corpus (or the files given): each FORMULA record
(shared ones: the SHRFMLA tokens based at the cell) is decompiled by xlrd
1.2.0 and compared with our text, spaces, number forms and parentheses
normalised (xlrd drops tParen and parenthesises by operator rank). Formulas
xlrd raises on (tExtended and others) are counted apart.

Usage: xls_formula_peer.py [FILES...]
"""
import glob
import json
import re
import struct
import subprocess
import sys

import xlrd
from xlrd import formula as xf

TOOL = "build/bin/xlsdump"


def norm(t):
    out = []
    for part in re.split(r'("(?:[^"]|"")*")', t):
        if part.startswith('"'):
            out.append(part)
            continue
        p = part.replace(" ", "").replace("(", "").replace(")", "").replace("'", "").upper()
        # xlrd writes a 3-D cell as a one-cell area.
        p = re.sub(r"(\$?[A-Z]+\$?\d+):\1(?![\d])", r"\1", p)
        p = re.sub(r"\d+\.\d*|\d+E[+-]?\d+|\d+", lambda m: repr(float(m.group(0))), p)
        out.append(p)
    return "".join(out)


def records(stream):
    pos, sub = 0, -1
    while len(stream) - pos >= 4:
        rid, ln = struct.unpack_from("<HH", stream, pos)
        if rid in (0x0809,):
            sub += 1
        yield sub, rid, stream[pos + 4:pos + 4 + ln]
        pos += 4 + ln


def peer(path, bk):
    sys.path.insert(0, "tests/sheet/xls")
    import xls_peer
    stream = xls_peer.workbook_stream(path)
    recs = list(records(stream))
    shared = {}
    for sub, rid, d in recs:
        if rid == 0x04BC:
            r1, r2, c1, c2 = struct.unpack_from("<HHBB", d, 0)
            (cce,) = struct.unpack_from("<H", d, 8)
            shared[(sub, r1, c1)] = d[10:10 + cce]
    out = {}
    for sub, rid, d in recs:
        if rid != 0x0006 or len(d) < 22:
            continue
        row, col = struct.unpack_from("<HH", d, 0)
        (cce,) = struct.unpack_from("<H", d, 20)
        fm = d[22:22 + cce]
        try:
            if fm[:1] == b"\x01":
                mr, mc = struct.unpack_from("<HH", fm, 1)
                t = shared.get((sub, mr, mc))
                if t is None:
                    continue
                text = xf.decompile_formula(bk, t, len(t), xf.FMLA_TYPE_SHARED, browx=row, bcolx=col)
            else:
                text = xf.decompile_formula(bk, fm, len(fm), xf.FMLA_TYPE_CELL, browx=row, bcolx=col)
        except Exception as e:  # xlrd cannot: listed apart
            text = None
        out[(sub - 1, xlrd.cellname(row, col))] = text
    return out


def main():
    files = sys.argv[1:] or sorted(glob.glob("../shared/corpus/**/*.xls", recursive=True))
    total = same = differ = raised = 0
    names_total = names_same = names_raised = rejected = 0
    reenc = {True: 0, False: 0}
    for f in files:
        try:
            bk = xlrd.open_workbook(f, on_demand=True)
        except Exception:
            continue
        if bk.biff_version < 80:
            continue
        r = subprocess.run([TOOL, "--formulas", f], capture_output=True, text=True)
        if r.returncode != 0:
            continue
        ours, our_names = {}, {}
        for line in r.stdout.splitlines():
            o = json.loads(line)
            if "cell" in o:
                ours[(o["sheet"], o["cell"])] = o["formula"]
            elif "name" in o:
                our_names.setdefault(o["name"].replace("_xlnm.", "").upper(), []).append(o["formula"])
            if "reencoded" in o:
                reenc[o["reencoded"]] += 1
                if not o["reencoded"]:
                    print("REENCODE", f.split("/")[-1], o.get("cell", o.get("name")), repr(o["formula"][:100]))
            elif "rejected" in o:
                rejected += 1
                print("REJECTED", f.split("/")[-1], o.get("cell", o.get("name")), repr(o["formula"][:80]),
                      o["rejected"][:80])
        for nm in bk.name_obj_list:
            try:
                t = xf.decompile_formula(bk, nm.raw_formula, len(nm.raw_formula), xf.FMLA_TYPE_NAME,
                                         browx=-1, bcolx=-1, blah=0)
            except Exception:
                t = None
            mine = our_names.get(nm.name.upper())
            if not mine:
                continue
            names_total += 1
            if t is None:
                names_raised += 1
            elif any(norm(t) == norm(m) for m in mine):
                names_same += 1
            else:
                print("NAMEDIFF", f.split("/")[-1], nm.name, repr(t[:100]), repr(mine[0][:100]))
        try:
            theirs = peer(f, bk)
        except Exception as e:
            print("PEERFAIL", f, e)
            continue
        for k, t in theirs.items():
            if k not in ours:
                continue
            total += 1
            if t is None:
                raised += 1
                continue
            if norm(t) == norm(ours[k]):
                same += 1
            else:
                differ += 1
                print("DIFF", f.split("/")[-1], k, repr(t[:100]), repr(ours[k][:100]))
    print("formulas %d, equal %d, different %d, xlrd raised %d" % (total, same, differ, raised))
    print("names %d, equal %d, xlrd raised %d" % (names_total, names_same, names_raised))
    print("re-encoded to the stored tokens %d, to other tokens %d, rejected by the encoder %d"
          % (reenc[True], reenc[False], rejected))


if __name__ == "__main__":
    main()
