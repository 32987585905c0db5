#!/usr/bin/python3
"""Formula checks of the corpus xlsx files against openpyxl.

1. Every formula and defined-name text openpyxl reads compiles (build/bin/
   formulacheck FILE) and decodes back to itself, spaces, letter case and the
   prefixes of known functions normalised; texts that refer to other
   workbooks (links the xlsx reader does not keep) are listed apart.
2. Every shared-formula dependent: our moved, decoded tokens
   (formulacheck --cells) equal openpyxl's translated formula.

Usage: formula_peer.py [CORPUS] [TOOL]; prints the lists and a summary, exits
1 on a mismatch.
"""
import glob
import os
import re
import subprocess
import sys
import warnings

warnings.filterwarnings("ignore")
import openpyxl  # noqa: E402
try:
    from openpyxl.worksheet.formula import ArrayFormula, DataTableFormula  # noqa: E402
except ImportError:  # older openpyxl: array formulas are plain texts
    class ArrayFormula:  # noqa: D101
        pass

    class DataTableFormula:  # noqa: D101
        pass

CORPUS = sys.argv[1] if len(sys.argv) > 1 else "../shared/corpus"
TOOL = sys.argv[2] if len(sys.argv) > 2 else "build/bin/formulacheck"


def norm(t):
    # Outside string constants: no spaces, upper case, no _xlfn./_xlws. prefix
    # on functions we know (they decode without it).
    out, q = [], False
    for part in re.split(r'("(?:[^"]|"")*")', t):
        if part.startswith('"') and part.endswith('"') and len(part) >= 2:
            out.append(part)
            continue
        p = part.replace(" ", "").replace("\n", "").replace("\r", "").upper()
        p = re.sub(r"_XL(FN|WS)\.", "", p)
        p = re.sub(r"(?<![A-Z0-9_.])0+(\d)", r"\1", p)
        out.append(p)
    return "".join(out)


def texts_of(path):
    wb = openpyxl.load_workbook(path)
    texts, shared = [], {}
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                if isinstance(v, ArrayFormula):
                    v = v.text
                if isinstance(v, DataTableFormula):
                    continue
                if isinstance(v, str) and v.startswith("=") and len(v) > 1:
                    texts.append(v[1:])
                    shared[(wb.worksheets.index(ws), c.coordinate)] = v[1:]
    names = []
    try:
        for n in wb.defined_names.values():
            names.append(n.attr_text)
    except AttributeError:
        for n in wb.defined_names.definedName:
            names.append(n.attr_text)
    for ws in wb.worksheets:
        for n in getattr(ws, "defined_names", {}).values():
            names.append(n.attr_text)
    return texts, names, shared


def main():
    files = sorted(glob.glob(os.path.join(CORPUS, "**", "*.xlsx"), recursive=True))
    total = bad = external = fails = 0
    shared_total = shared_bad = 0
    for f in files:
        try:
            texts, names, cells = texts_of(f)
        except Exception as e:  # openpyxl cannot read it: not ours to judge
            print("SKIP openpyxl", f, type(e).__name__)
            continue
        all_texts = [("cell", t) for t in texts] + [("name", t) for t in names]
        if not all_texts:
            continue
        inp = "\n".join(t.replace("\\", "\\\\").replace("\n", "\\n") for _, t in all_texts) + "\n"
        r = subprocess.run([TOOL, f], input=inp, capture_output=True, text=True)
        if r.returncode != 0:
            print("LOADFAIL", f, r.stderr.strip()[:200])
            fails += 1
            continue
        for (kind, t), line in zip(all_texts, r.stdout.splitlines()):
            total += 1
            status, _, back = line.partition("\t")
            if re.search(r"\[\d+\]", t):
                external += 1
                print("EXTERNAL", os.path.basename(f), kind, t[:120], "->", status)
                continue
            if status != "OK":
                bad += 1
                print("ERROR", os.path.basename(f), kind, repr(t[:120]), back[:160])
            elif norm(back) != norm(t):
                bad += 1
                print("DIFF", os.path.basename(f), kind, repr(t[:120]), "->", repr(back[:120]))
        r = subprocess.run([TOOL, "--cells", f], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            s, ref, text = line.split("\t", 2)
            want = cells.get((int(s), ref))
            if want is None:
                continue
            shared_total += 1
            if norm(want) != norm(text):
                shared_bad += 1
                print("SHARED", os.path.basename(f), s, ref, repr(want[:100]), "->", repr(text[:100]))
    print("texts %d, mismatches %d, external %d, load failures %d; compiled cells %d, mismatches %d"
          % (total, bad, external, fails, shared_total, shared_bad))
    return 1 if bad or shared_bad or fails else 0


if __name__ == "__main__":
    sys.exit(main())
