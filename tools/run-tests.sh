#!/usr/bin/env bash
# Builds the tests with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-test/ and runs them all, then builds them as a release build in
# build-rel/ and runs them again: timing and optimisation differ between the
# two, and the suite must pass in both.
set -euo pipefail
cd "$(dirname "$0")/.."
# Most tests spend their time waiting on loopback peers, timers and modal
# boxes rather than computing: with one test per core the cores stood idle
# half the time or more, so two run per core. TEST_JOBS overrides that.
TEST_JOBS="${TEST_JOBS:-$((2 * $(nproc)))}"

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DVZ_BUILD_BENCH=OFF "$@"
  # moc and uic miss headers and forms added to an existing build folder;
  # forcing their scan is cheap, they still skip unchanged files.
  find "$dir" -path '*_autogen/timestamp' -delete
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$TEST_JOBS"
}

# Clang compiles the unoptimised, instrumented tests in a third of the time
# GCC takes. A folder configured earlier with another compiler is configured
# from scratch: left to cmake, the change of compiler would drop the options
# given here (the sanitizers among them) for that run.
if [ -f build-test/CMakeCache.txt ] \
  && ! grep -qE '^CMAKE_CXX_COMPILER:[A-Z]+=(.*/)?clang\+\+$' build-test/CMakeCache.txt; then
  rm -rf build-test/CMakeCache.txt build-test/CMakeFiles
fi
run_suite build-test -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
run_suite build-rel -DCMAKE_BUILD_TYPE=Release
