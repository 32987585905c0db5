#!/bin/sh
# sheetdump --as-shown of the 65,536 x 20 benchmark workbook, plain and
# encrypted, beside LibreOffice's CSV conversion as shown and ssconvert
# (format=preserve) of the same file, in the same run: seconds and peak RSS.
#   bench/bench_xls_asshown.sh [RELEASE_BUILD_DIR] [WORK_DIR]
# Makes the workbooks with bench/gen_bigxls.py when WORK_DIR lacks them.
# Target: sheetdump <= 0.1 x LibreOffice's time and <= 0.5 x its peak memory.
set -eu
BUILD=${1:-build-rel}
WORK=${2:-/tmp/sl2-bench-xls}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PW=bench-password
mkdir -p "$WORK"
if [ ! -f "$WORK/big.xls" ] || [ ! -f "$WORK/big_pw.xls" ]; then
    /usr/bin/python3 "$ROOT/bench/gen_bigxls.py" "$WORK/big.xls" "$WORK/big_pw.xls" "$PW"
fi
measure() { # label, command...
    label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || {
        echo "$label failed:"
        cat "$WORK/err.txt"
        return 0
    }
    read -r secs kb <"$WORK/time.txt"
    printf '%-34s %8.2f s %8d MB\n' "$label" "$secs" $((kb / 1024))
}
rm -rf "$WORK/out" && mkdir -p "$WORK/out"
measure "sheetdump --as-shown (plain)" "$BUILD/bin/sheetdump" --as-shown "$WORK/big.xls" "$WORK/out"
measure "sheetdump --as-shown (RC4)" "$BUILD/bin/sheetdump" --as-shown --password "$PW" "$WORK/big_pw.xls" "$WORK/out"
# LibreOffice makes its profile on the first start: one conversion before timing.
soffice --headless --norestore "-env:UserInstallation=file://$WORK/lo-profile" --convert-to csv \
    --outdir "$WORK/warm" "$WORK/big.xls" >/dev/null 2>&1 || true
measure "LibreOffice CSV as shown" soffice --headless --norestore \
    "-env:UserInstallation=file://$WORK/lo-profile" --convert-to \
    'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir "$WORK/out" "$WORK/big.xls"
measure "ssconvert format=preserve" ssconvert -T Gnumeric_stf:stf_assistant -O 'format=preserve' \
    "$WORK/big.xls" "$WORK/out/big.ss.csv"
