#!/usr/bin/env bash
# Installs what is missing, builds (Debug, with assertions) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j "$jobs"
cd build
ctest --output-on-failure -j "$jobs" --timeout 900
cd ..
# The journeys and the window tests once more under AddressSanitizer and UBSan.
JOBS=$jobs ./scripts/sanitized_tests.sh
