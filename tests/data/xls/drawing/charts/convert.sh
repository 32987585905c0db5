#!/bin/sh
# LibreOffice's xlsx conversions of the corpus workbooks with embedded charts,
# read by openpyxl in the chart test (run by hand; the outputs are committed).
set -e
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/../../../../../../shared/corpus}
profile=$(mktemp -d)
for f in fidelity/poi_15573.xls fidelity/poi_49581.xls misc/calamine_xls_cross_sheet_chart.xls; do
  soffice -env:UserInstallation=file://$profile --headless --convert-to xlsx --outdir "$here" "$corpus/$f" >/dev/null
done
rm -rf "$profile"
