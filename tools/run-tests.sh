#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ (see configure-sanitizer-build.sh) and runs them all, then
# builds them as a release build in build-rel/ and runs them again: timing and
# optimisation differ between the two, and the suite must pass in both.
set -euo pipefail
cd "$(dirname "$0")/.."
# Most tests spend their time waiting on loopback peers, timers and modal
# boxes rather than computing: with one test per core the cores stood idle
# half the time or more, so two run per core. TEST_JOBS overrides that.
TEST_JOBS="${TEST_JOBS:-$((2 * $(nproc)))}"

run_suite() {
  local dir=$1
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$TEST_JOBS"
}

./tools/configure-sanitizer-build.sh
run_suite build-test
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DVZ_BUILD_BENCH=OFF
find build-rel -path '*_autogen/timestamp' -delete
run_suite build-rel
