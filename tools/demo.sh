#!/bin/sh
# Installs what the project needs, builds it and runs the main job on the bundled sample.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
./build/bin/sheetlane2
