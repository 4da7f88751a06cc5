#!/usr/bin/env bash
# Configures build-test/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, everything also instrumented for libFuzzer's
# coverage. The tests and the fuzz targets share this one build, so the
# program and the library are compiled once for both: run-tests.sh runs the
# tests from it, run-fuzz.sh the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compilers named on the command line, so that a folder configured
# earlier with another compiler is configured again from scratch.
cmake -S . -B build-test -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=ON -DVZ_FUZZ=ON -DBUILD_TESTING=ON -DVZ_BUILD_BENCH=OFF "$@"
# moc and uic miss headers and forms added to an existing build folder;
# forcing their scan is cheap, they still skip unchanged files.
find build-test -path '*_autogen/timestamp' -delete
