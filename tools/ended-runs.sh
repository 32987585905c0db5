#!/bin/sh
# Random ended runs, each taken up again as the README says, for figures
# beyond the few moments CI runs: MOMENTS moments per road and load type
# (database and SQL file: Append, Replace, Update, Upsert; a three-workbook
# folder: Append and Replace, or the load types SL2_ENDED_RUN_FOLDER_TYPES
# lists, as 0,1,2,3), drawn from SEED, in SHARDS runs side by side;
# SL2_ENDED_RUN_ROADS=database,sql (or folder) runs those roads alone, and
# SL2_ENDED_RUN_SHAPES=window,full the sessions of a row window (SkipRows=500,
# LoadRows=2000 of 3,700 rows; Append and Replace) and of a Replace over a table
# that holds 3,000 rows, in place of (or with "plain", beside) the plain ones.
# Prints each moment's outcome and the totals (moments with rows twice, rows
# missing, refused rows in no or two bad-rows files, psql failures, rows past a
# window).
#   tools/ended-runs.sh [MOMENTS [SEED [SHARDS]]]   (from the checkout; long: not run by CI)
# Needs a built build-volume (tests_app and the program): the ended-run cases
# are volume cases, run against the optimised program as CI runs them. The
# database harness is started here.
set -eu
cd "$(dirname "$0")/.."
MOMENTS=${1:-30}
SEED=${2:-75}
SHARDS=${3:-2}
FOLDER_TYPES=${SL2_ENDED_RUN_FOLDER_TYPES:-0,1}
APP=build-volume/tests/tests_app
CASE='RunsEndedAnywhere.EveryRowLandsOnceWhenTheREADMEsStepsAreFollowed'
# A program built without the case runs no test and would print no figure at all.
if ! "$APP" --gtest_list_tests 2>/dev/null | grep -q '^  EveryRowLandsOnceWhenTheREADMEsStepsAreFollowed$'; then
  echo "$APP does not hold $CASE: build build-volume (its tests_app and sheetlane2) first" >&2
  exit 2
fi
. tests/harness/up.sh
trap sl2_harness_down EXIT
rm -f build-volume/ended-runs.*.txt
i=0
while [ "$i" -lt "$SHARDS" ]; do
  SL2_ENDED_RUN_MOMENTS=$MOMENTS SL2_ENDED_RUN_SEED=$SEED SL2_ENDED_RUN_FOLDER_TYPES=$FOLDER_TYPES \
    SL2_ENDED_RUN_SHAPES=${SL2_ENDED_RUN_SHAPES:-plain} \
    SL2_ENDED_RUN_SHARD=$i/$SHARDS "$APP" --gtest_filter="$CASE" \
    >"build-volume/ended-runs.$i.txt" 2>&1 &
  i=$((i + 1))
done
status=0
wait || status=$?
cat build-volume/ended-runs.*.txt | grep -E '^\[ (moment|totals) \]' || true
# A shard that failed (a moment whose rows did not land once) fails the script;
# its file holds the moment's logs.
if grep -l '^\[  FAILED  \]' build-volume/ended-runs.*.txt >/dev/null 2>&1; then
  echo "failed moments: see $(grep -l '^\[  FAILED  \]' build-volume/ended-runs.*.txt | tr '\n' ' ')" >&2
  exit 1
fi
exit "$status"
