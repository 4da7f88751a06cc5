#!/usr/bin/env bash
# Installs the Debian packages the build needs, builds a release build in
# build/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
$SUDO apt-get install -y $(cat tools/packages.txt)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
# moc and uic miss headers and forms added to an existing build folder;
# forcing their scan is cheap, they still skip unchanged files.
find build -path '*_autogen/timestamp' -delete
cmake --build build
exec build/program/tarvel-veruzoz
