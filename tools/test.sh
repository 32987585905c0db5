#!/bin/sh
# Installs what the project needs, builds it and runs every test. Two builds:
#   build-test   clang with AddressSanitizer and UndefinedBehaviorSanitizer: every
#                test but the volume cases, the replay of every fuzz find, and the
#                libFuzzer programs, linked from the same objects;
#   build-volume optimised, without the UI: the volume cases (corpus-wide
#                comparisons with the peers, imports of large workbooks, the
#                import suites that start the program hundreds of times), whose
#                cost is their data and the programs they start.
# The database and SSH tests run against throw-away servers that this script starts
# and stops (tests/harness/). At its end it prints the wall and CPU time of each
# stage. Arguments go to both ctest runs.
set -eu
cd "$(dirname "$0")/.."
BUILD=${SL2_TEST_BUILD:-build-test}
VOLUME_BUILD=${SL2_VOLUME_BUILD:-build-volume}
JOBS=${SL2_JOBS:-$(nproc)}

# Wall and CPU (user + system of every finished child of this script) seconds so
# far: the script's own cutime and cstime, read from /proc because `times` in a
# command substitution would report the subshell's children.
wall_now() { date +%s; }
TICKS=$(getconf CLK_TCK)
cpu_now() { awk -v hz="$TICKS" '{ sub(/^.*\) /, ""); printf "%d", ($14 + $15) / hz }' "/proc/$$/stat"; }
STAGES=""
stage_start() { _stage_wall=$(wall_now); _stage_cpu=$(cpu_now); }
stage_end() {
  STAGES="$STAGES$(printf '%-8s %6d s wall %6d s CPU' "$1" $(($(wall_now) - _stage_wall)) $(($(cpu_now) - _stage_cpu)))
"
}
report() {
  printf 'test.sh: time of each stage\n%s' "$STAGES"
}
trap report EXIT

stage_start
./tools/install-deps.sh
stage_end install

# The database and SSH tests must really run: a test server that does not start
# fails the run instead of letting those tests skip (SL2_HARNESS_REQUIRED=0 allows
# skipping on a machine that cannot run them).
SL2_HARNESS_REQUIRED=${SL2_HARNESS_REQUIRED:-1}
export SL2_HARNESS_REQUIRED

stage_start
# Line tables only (-g1): enough for the sanitizers' reports, a fraction of full
# debug information to compile and link. Programs at fixed addresses (-no-pie):
# the tests start thousands of them, and a position-independent sanitizer build
# relocates tens of megabytes of its data at every start.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -no-pie" \
  -DSL2_SANITIZE=ON -DSL2_FUZZ_SHARED=ON -DSL2_TEST_SET=unit >/dev/null
cmake --build "$BUILD" -j "$JOBS"
CC=clang CXX=clang++ cmake -S . -B "$VOLUME_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O1 \
  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DSL2_UI=OFF -DSL2_TEST_SET=volume >/dev/null
cmake --build "$VOLUME_BUILD" -j "$JOBS"
stage_end build

stage_start
if [ -f tests/harness/up.sh ]; then
  # shellcheck disable=SC1091
  . tests/harness/up.sh
  trap 'sl2_harness_down; report' EXIT
  trap 'exit 1' INT TERM
  # Where the harness is required (CI), database tests that cannot run are a failure,
  # not a silent skip.
  if [ -n "${SL2_HARNESS_FAILED:-}" ] && sl2_harness_required; then
    echo "test.sh: the test servers did not start (see above); stopping" >&2
    exit 1
  fi
  if sl2_harness_required; then export SL2_HARNESS_REQUIRED=1; fi
fi
# Both sets run to their end before a failure stops the script.
rc=0
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" || rc=1
ctest --test-dir "$VOLUME_BUILD" --output-on-failure -j "$JOBS" "$@" || rc=1
stage_end tests
[ "$rc" -eq 0 ] || exit "$rc"

# The readers of untrusted input are fuzzed for a bounded time each (the programs
# the sanitizer build made); any finding fails the run. SL2_FUZZ_SECONDS=0 leaves
# the stage out.
stage_start
SL2_FUZZ_BUILD="$BUILD" ./tools/fuzz.sh
stage_end fuzz
