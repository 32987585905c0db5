#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang (ASan and UBSan) and
# runs each for SL2_FUZZ_SECONDS (default 15) from its committed seeds, with
# its dictionary where it has one, as many at once as there are jobs
# (SL2_JOBS, default the cores). SL2_FUZZ_BUILD names the build folder
# (default build-fuzz, a build of its own); a sanitizer build configured with
# SL2_FUZZ_SHARED (tools/test.sh's) is used as it is. A finding fails the run; the
# input is kept in $FUZZ_BUILD/findings/<target>/. Once mended, copy it to
# tests/fuzz/regressions/<target>/, where the normal build replays it.
#
#   tools/fuzz.sh                  every target
#   tools/fuzz.sh numfmt xml_reader  the named targets
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${SL2_FUZZ_SECONDS:-15}
[ "$SECONDS_EACH" -gt 0 ] || { echo "fuzz.sh: SL2_FUZZ_SECONDS=0, no fuzzing"; exit 0; }
FUZZ_BUILD=${SL2_FUZZ_BUILD:-build-fuzz}
JOBS=${SL2_JOBS:-$(nproc)}
start=$(date +%s)
if ! grep -q '^SL2_FUZZ_SHARED:BOOL=ON$' "$FUZZ_BUILD/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DSL2_FUZZ=ON >/dev/null
fi
targets=${*:-$(sed -n 's/^set(SL2_FUZZ_TARGETS \([a-z_ ]*\))$/\1/p' tests/fuzz/CMakeLists.txt)}
build_targets=""
for t in $targets; do build_targets="$build_targets fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$FUZZ_BUILD" -j "$JOBS" --target $build_targets
built=$(date +%s)
# One target's run; its outcome goes to $FUZZ_BUILD/fuzz-<target>.rc.
fuzz_one() {
  t=$1
  work="$FUZZ_BUILD/fuzz-corpus/$t"
  found="$FUZZ_BUILD/findings/$t"
  mkdir -p "$work" "$found"
  dict=""
  case $t in
    xml_reader|xlsx_parts|drawing_part|chart_part|simple_dom) dict="-dict=tests/fuzz/dict/xml.dict" ;;
    numfmt) dict="-dict=tests/fuzz/dict/numfmt.dict" ;;
    date_text) dict="-dict=tests/fuzz/dict/date_text.dict" ;;
  esac
  seeds="tests/fuzz/corpus/$t"
  if [ -f "tests/fuzz/fuzz_$t.seeds" ]; then
    seeds=$(sed '/^$/d' "tests/fuzz/fuzz_$t.seeds" | tr '\n' ' ')
  fi
  log="$FUZZ_BUILD/fuzz-$t.log"
  # shellcheck disable=SC2086
  if "$FUZZ_BUILD/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$found/" $dict "$work" $seeds >"$log" 2>&1; then
    echo 0 >"$FUZZ_BUILD/fuzz-$t.rc"
  else
    echo 1 >"$FUZZ_BUILD/fuzz-$t.rc"
  fi
}
running=0
for t in $targets; do
  rm -f "$FUZZ_BUILD/fuzz-$t.rc"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait
    running=0
  fi
done
wait
failed=""
for t in $targets; do
  log="$FUZZ_BUILD/fuzz-$t.log"
  if [ "$(cat "$FUZZ_BUILD/fuzz-$t.rc" 2>/dev/null)" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: $runs runs in ${SECONDS_EACH} s, no finding"
  else
    echo "fuzz $t: FINDING (log $log, input in $FUZZ_BUILD/findings/$t/)" >&2
    tail -n 40 "$log" >&2
    failed="$failed $t"
  fi
done
end=$(date +%s)
echo "fuzz.sh: build $((built - start)) s, fuzzing $((end - built)) s"
if [ -n "$failed" ]; then
  echo "fuzz.sh: findings in:$failed" >&2
  exit 1
fi
