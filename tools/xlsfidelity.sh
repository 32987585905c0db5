#!/bin/sh
# Shown-text fidelity of the .xls reader: sheetdump --as-shown over the corpus
# folders, compared with the spreadsheet's own "as shown" baselines.
#   tools/xlsfidelity.sh [BUILD_DIR] [OUT_DIR]
# Prints csvcompare's per-workbook table and totals for each folder; files that
# fail to load are listed with their message.
set -u
BUILD=${1:-build}
OUT=${2:-/tmp/sl2-xlsfidelity}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPUS="$ROOT/../shared/corpus"
rm -rf "$OUT"
for folder in fidelity dates encrypted biff2-5; do
    mkdir -p "$OUT/$folder"
    for f in "$CORPUS/$folder"/*.xls; do
        rel="$folder/$(basename "$f")"
        pw=$(awk -F'\t' -v p="$rel" '$1 == p {print $6}' "$CORPUS/manifest.tsv")
        set --
        if [ -n "$pw" ] && [ "$pw" != "default" ]; then set -- --password "$pw"; fi
        if ! "$BUILD/bin/sheetdump" --as-shown "$@" "$f" "$OUT/$folder" 2>"$OUT/$folder/$(basename "$f").err"; then
            echo "FAILED $rel: $(grep -v '^sheetdump: warning' "$OUT/$folder/$(basename "$f").err" | tr '\n' ' ')"
        fi
    done
    echo "== $folder"
    python3 "$ROOT/../shared/tools/csvcompare.py" --manifest "$CORPUS/manifest.tsv" --actual "$OUT/$folder" \
        --filter "^$folder/.*\\.xls\$" --json "$OUT/$folder.json"
done
