#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=ON -DVZ_BUILD_BENCH=OFF
# moc and uic miss headers and forms added to an existing build folder;
# forcing their scan is cheap, they still skip unchanged files.
find build-test -path '*_autogen/timestamp' -delete
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
