#!/usr/bin/python3
"""Instructions, not seconds, of the drawing benchmark's loads, counted by
valgrind's callgrind: the same figures whatever else the machine is doing,
where the times of bench_xls_drawing also tell what the caches held.
  count_xls_drawing.py [BENCH]      BENCH default build-rel/bin/bench_xls_drawing
Prints the instructions of one load of N notes and N pictures for N = 1000
and 10000 and their ratio, and the instructions of the cells (the load less
every call into the drawing library) with and without the drawing records.
Stdlib only; needs valgrind."""
import os
import re
import subprocess
import sys
import tempfile

BENCH = sys.argv[1] if len(sys.argv) > 1 else "build-rel/bin/bench_xls_drawing"


def count(case):
    """Instructions of one load in the benchmark case (one iteration), and
    of that those inside the calls into the drawing library."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=LoadXlsWorkbook*",
             BENCH, "--benchmark_filter=^" + case + "$", "--benchmark_min_time=0.00001"],
            capture_output=True, text=True, check=True)
        line = [l for l in run.stdout.splitlines() if l.startswith(case + " ")]
        if len(line) != 1 or line[0].split()[5] != "1":
            sys.exit("count_xls_drawing: %s did not run one load:\n%s" % (case, run.stdout))
        report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                                capture_output=True, text=True, check=True).stdout
    total = drawing = 0
    for l in report.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(.*)", l)
        if not m:
            continue
        n, what = int(m.group(1).replace(",", "")), m.group(2)
        if "PROGRAM TOTALS" in what:
            total = n
        elif "TTimedDrawings::" in what and "=>" not in what:
            drawing += n
    return total, drawing


def main():
    loads = {n: count("BM_NotesAndPictures/%d" % n)[0] for n in (1000, 10000)}
    print("notes and pictures: 1000 %d, 10000 %d instructions per load: %.2f times"
          % (loads[1000], loads[10000], loads[10000] / loads[1000]))
    for n in (1000, 10000):
        bare, _ = count("BM_CellsWithoutDrawing/%d" % n)
        total, drawing = count("BM_CellsWithDrawing/%d" % n)
        print("cells of %d: %d instructions without drawing records, %d with them (%+.2f %%)"
              % (n, bare, total - drawing, 100.0 * (total - drawing - bare) / bare))


main()
