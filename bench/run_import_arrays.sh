#!/bin/sh
# The import-speed benchmark in one command: builds the Release programs it
# needs in build-rel/, writes the benchmark workbooks, starts a throw-away
# PostgreSQL harness and runs bench_import_arrays RUNS times per workbook,
# each run beside the machine's load, then prints rows/s and the ratios.
#
# Usage (from the repository root):
#   bench/run_import_arrays.sh [ROWS...]          ROWS default 100000
# Environment:
#   SL2_BENCH_RUNS=2        runs per workbook (the last lines give the medians)
#   SL2_BENCH_DIR=/tmp/...  where the workbooks and results go (kept)
#   SL2_BENCH_FILTER=regex  only the benchmarks matching it (e.g. 'ImportTextArrays|BareArrayLoop'
#                           for a quicker million-row run: no row-by-row cases)
#   SL2_BENCH_CLEAN=1       removes build-rel/ at the end (it takes ~2 GB)
#
# Figures depend on free CPU: compare runs only at similar load (the
# /proc/loadavg lines printed beside each run).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${SL2_BENCH_RUNS:-2}
dir=${SL2_BENCH_DIR:-/tmp/sl2-bench-import}
[ $# -gt 0 ] || set -- 100000
mkdir -p "$dir"

cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DSL2_BENCH=ON -DSL2_TESTS=OFF -DSL2_UI=OFF >"$dir/cmake.log"
cmake --build build-rel -j 3 --target sheetlane2 bench_import_arrays >"$dir/build.log"

for rows in "$@"; do
  [ -f "$dir/book$rows.xlsx" ] || /usr/bin/python3 bench/gen_bigxlsx.py "$dir/book$rows.xlsx" "$rows"
done

. tests/harness/up.sh
trap 'sl2_harness_down' EXIT INT TERM
[ -n "${SL2_TEST_ODBC:-}" ] || { echo "the PostgreSQL harness did not start" >&2; exit 1; }

for rows in "$@"; do
  run=1
  while [ "$run" -le "$runs" ]; do
    echo "== $rows rows x 10, run $run; load before: $(cat /proc/loadavg)"
    out="$dir/result-$rows-$run.json"
    SL2_BENCH_BOOK="$dir/book$rows.xlsx" SL2_BENCH_ROWS="$rows" build-rel/bin/bench_import_arrays \
      --benchmark_filter="${SL2_BENCH_FILTER:-.}" \
      --benchmark_out="$out" --benchmark_out_format=json >"$dir/run-$rows-$run.txt" 2>&1 ||
      { cat "$dir/run-$rows-$run.txt" >&2; exit 1; }
    echo "   load after:  $(cat /proc/loadavg)"
    /usr/bin/python3 - "$out" <<'EOF'
import json, sys
rate = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name = b["name"].split("/")[0]
    if "error_message" in b:
        print("   %-24s %s" % (name, b["error_message"]))
        continue
    rate[name] = b["rows_per_s"]
    extra = "  peak %.1f MB" % b["peak_MB"] if "peak_MB" in b else ""
    print("   %-24s %8.1f k rows/s%s" % (name, b["rows_per_s"] / 1000, extra))
def ratio(label, a, b):
    if a in rate and b in rate and rate[b] > 0:
        print("   %-44s %5.2f" % (label, rate[a] / rate[b]))
ratio("all-text arrays / bare array loop", "ImportTextArrays", "BareArrayLoop")
ratio("all-text arrays / bare loop, import's columns", "ImportTextArrays", "BareArrayLoopColumns")
ratio("all-text arrays / all-text row by row", "ImportTextArrays", "ImportTextPerRow")
ratio("all-text arrays / all-text arrays in turn", "ImportTextArrays", "ImportTextInTurn")
ratio("typed arrays / typed row by row", "ImportTypedArrays", "ImportTypedPerRow")
ratio("1 % failing arrays / 1 % failing row by row", "ImportFailing1PctArrays", "ImportFailing1PctPerRow")
ratio("bare array loop / bare row loop", "BareArrayLoop", "BareRowLoop")
EOF
    run=$((run + 1))
  done
  # Across the runs: the median rows/s of each case and the median of the
  # runs' ratios (each ratio pairs figures taken in one run, under one
  # load; the medians damp a run that a neighbour slowed).
  echo "== $rows rows x 10, medians of $runs runs"
  /usr/bin/python3 - "$dir" "$rows" "$runs" <<'EOF'
import json, statistics, sys
d, rows, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
per_run = []
for run in range(1, runs + 1):
    rate = {}
    for b in json.load(open("%s/result-%s-%d.json" % (d, rows, run)))["benchmarks"]:
        if "error_message" not in b:
            rate[b["name"].split("/")[0]] = b["rows_per_s"]
    per_run.append(rate)
names = []
for rate in per_run:
    names += [n for n in rate if n not in names]
for n in names:
    v = [r[n] for r in per_run if n in r]
    print("   %-24s %8.1f k rows/s  (%s)" % (n, statistics.median(v) / 1000, " ".join("%.1f" % (x / 1000) for x in v)))
for label, a, b in (("all-text arrays / bare array loop", "ImportTextArrays", "BareArrayLoop"),
                    ("all-text arrays / bare loop, import's columns", "ImportTextArrays", "BareArrayLoopColumns"),
                    ("all-text arrays / all-text row by row", "ImportTextArrays", "ImportTextPerRow"),
                    ("typed arrays / typed row by row", "ImportTypedArrays", "ImportTypedPerRow"),
                    ("1 % failing arrays / 1 % failing row by row", "ImportFailing1PctArrays", "ImportFailing1PctPerRow")):
    v = [r[a] / r[b] for r in per_run if a in r and b in r and r[b] > 0]
    if v:
        print("   %-44s %5.2f  (%s)" % (label, statistics.median(v), " ".join("%.2f" % x for x in v)))
EOF
done

if [ "${SL2_BENCH_CLEAN:-0}" = 1 ]; then
  rm -rf build-rel
fi
