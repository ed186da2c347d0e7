#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/sanitize.sh            builds into build-asan/ and runs ctest there
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${SONO_ASAN_DIR:-$top/build-asan}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# print_suppressions=0: the list of suppressed leaks would add lines to the
# standard error that the tests read.
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
