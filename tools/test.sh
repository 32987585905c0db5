#!/bin/sh
# Installs what the project needs, builds it with the sanitizers and runs every test.
# The database and SSH tests run against throw-away servers that this script starts
# and stops (tests/harness/).
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
BUILD=${SL2_TEST_BUILD:-build-test}
JOBS=${SL2_JOBS:-$(nproc)}
# The database and SSH tests must really run: a test server that does not start
# fails the run instead of letting those tests skip (SL2_HARNESS_REQUIRED=0 allows
# skipping on a machine that cannot run them).
SL2_HARNESS_REQUIRED=${SL2_HARNESS_REQUIRED:-1}
export SL2_HARNESS_REQUIRED
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g1" -DSL2_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
if [ -f tests/harness/up.sh ]; then
  # shellcheck disable=SC1091
  . tests/harness/up.sh
  trap 'sl2_harness_down' EXIT INT TERM
  # Where the harness is required (CI), database tests that cannot run are a failure,
  # not a silent skip.
  if [ -n "${SL2_HARNESS_FAILED:-}" ] && sl2_harness_required; then
    echo "test.sh: the test servers did not start (see above); stopping" >&2
    exit 1
  fi
  if sl2_harness_required; then export SL2_HARNESS_REQUIRED=1; fi
fi
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
# The readers of untrusted input are fuzzed for a bounded time each (clang,
# libFuzzer, ASan and UBSan, in a build of their own); any finding fails the
# run. SL2_FUZZ_SECONDS=0 leaves the stage out.
./tools/fuzz.sh
