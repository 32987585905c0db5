#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang (ASan/UBSan) and runs each one
# briefly from its seeds: tests/fuzz/<target>.seeds lists seed folders, one a line,
# relative to the repository. A crash, leak or timeout fails the run and leaves the
# input in the build folder's fuzz-artifacts/ (copy it to the target's replay folder).
# SL2_FUZZ_SECONDS sets the time per target (default 20).
set -eu
cd "$(dirname "$0")/.."
BUILD=${SL2_FUZZ_BUILD:-build-fuzz}
SECS=${SL2_FUZZ_SECONDS:-20}
JOBS=${SL2_JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O1 -g" -DSL2_SANITIZE=ON -DSL2_FUZZ=ON -DSL2_UI=OFF -DSL2_TESTS=OFF >/dev/null
for src in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  cmake --build "$BUILD" -j "$JOBS" --target "$name"
  work=$(mktemp -d)
  mkdir -p "$work/corpus" "$BUILD/fuzz-artifacts"
  seeds=""
  if [ -f "tests/fuzz/$name.seeds" ]; then
    while IFS= read -r d; do
      [ -n "$d" ] && seeds="$seeds $d"
    done < "tests/fuzz/$name.seeds"
  fi
  echo "fuzz: $name for ${SECS}s from:$seeds"
  # shellcheck disable=SC2086
  if ! "$BUILD/bin/$name" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/fuzz-artifacts/$name-" "$work/corpus" $seeds >"$work/log" 2>&1; then
    tail -50 "$work/log"
    echo "fuzz: $name failed; the input is in $BUILD/fuzz-artifacts/" >&2
    rm -rf "$work"
    exit 1
  fi
  grep -E "^(Done|#[0-9]+ *DONE)" "$work/log" || tail -1 "$work/log"
  rm -rf "$work"
done
