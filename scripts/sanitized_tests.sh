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

# halt_on_error: the first finding ends the test program; the leak check runs at its end,
# with the font caches of the system libraries known to live as long as the process.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=0
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan_suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-asan
ctest --output-on-failure -j "$jobs" --timeout 1800 "${filter[@]}"
