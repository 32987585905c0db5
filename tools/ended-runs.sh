#!/bin/sh
# Random ended runs, each taken up again as the README says, for figures
# beyond the few moments CI runs: MOMENTS moments per road and load type
# (database and SQL file: Append, Replace, Update, Upsert; a three-workbook
# folder: Append and Replace), drawn from SEED, in SHARDS runs side by side.
# Prints each moment's outcome and the totals (moments with rows twice, rows
# missing, refused rows in no or two bad-rows files, psql failures).
#   tools/ended-runs.sh [MOMENTS [SEED [SHARDS]]]   (from the checkout; long: not run by CI)
# Needs a built build-test (tests_app) and the database harness, which it starts.
set -eu
cd "$(dirname "$0")/.."
MOMENTS=${1:-30}
SEED=${2:-75}
SHARDS=${3:-2}
. tests/harness/up.sh
trap sl2_harness_down EXIT
i=0
while [ "$i" -lt "$SHARDS" ]; do
  SL2_ENDED_RUN_MOMENTS=$MOMENTS SL2_ENDED_RUN_SEED=$SEED SL2_ENDED_RUN_FOLDER_TYPES=0,1 \
    SL2_ENDED_RUN_SHARD=$i/$SHARDS build-test/tests/tests_app \
    --gtest_filter='RunsEndedAnywhere.EveryRowLandsOnceWhenTheREADMEsStepsAreFollowed' \
    >"build-test/ended-runs.$i.txt" 2>&1 &
  i=$((i + 1))
done
wait || true
cat build-test/ended-runs.*.txt | grep -E '^\[ (moment|totals) \]'
