#!/bin/sh
# Pictures of the forms for people to look at: runs build/bin/formshot under a
# virtual X display for each area and writes docs/screenshots/<area>/<Form>.png
# (with the form's control dump beside it as <Form>.json).
#   tools/formshots.sh [AREA...]      default: every area formshot knows
set -eu
cd "$(dirname "$0")/.."
BUILD=${SL2_BUILD:-build}
SHOT="$BUILD/bin/formshot"
[ -x "$SHOT" ] || { echo "formshots.sh: build $SHOT first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "formshots.sh: xvfb-run is missing (tools/install-deps.sh)" >&2; exit 1; }
areas="$*"
if [ -z "$areas" ]; then
  areas=$(QT_QPA_PLATFORM=offscreen "$SHOT" --list | cut -d' ' -f1 | sort -u)
fi
# A fresh per-user folder: the pictures never show this machine's settings.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
for area in $areas; do
  mkdir -p "docs/screenshots/$area"
  env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
    ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$SHOT" "$area" "docs/screenshots/$area"
done
