#!/usr/bin/env bash
# Builds tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# them; any sanitizer report fails the run (the build stops at the first finding, and the
# test fails with the report in its output).
#
#   scripts/sanitized_tests.sh          the journeys and the window tests (what ./test.sh runs)
#   scripts/sanitized_tests.sh all      every test of the project
#   JOBS=N scripts/sanitized_tests.sh   N parallel builds and tests (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# The journeys walk the whole program; the window tests drive each window through its menus
# and dialogs. Together they reach every window the user can open.
window_tests=(journey_tests program_tests mainwindow_tests wizards_tests designer_tests layout_tests
  layouteditor_tests scripteditor_tests properties_tests importexport_tests runforms_tests commands_tests
  sheets_tests ui_tests)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEN_SANITIZE=address,undefined \
  -DQEN_BUILD_BENCH=OFF >/dev/null
if [ "${1:-}" = all ]; then
  cmake --build build-asan -j "$jobs"
  filter=()
else
  cmake --build build-asan -j "$jobs" --target "${window_tests[@]}"
  # Each test carries its program's name as its label.
  filter=(-L "^($(IFS='|'; echo "${window_tests[*]}"))\$")
fi

# halt_on_error: the first finding ends the test program. Leaks are not checked here: the
# program keeps its windows (the record windows, the dialogs made once) until it ends, so
# every window test would report them; the fuzz targets check leaks of the parsers.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-asan
ctest --output-on-failure -j "$jobs" --timeout 1800 "${filter[@]}"
