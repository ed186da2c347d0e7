#!/usr/bin/env bash
# Builds the benchmarks in build/ and runs each one: a simulation pass, the
# results table on the screen, dborder on 30,000 records, dbmerge of 1,000
# into 1,000, and a whole scripted design session; then sonoweb's page in
# headless Chromium (when node and chromium are there).
#   scripts/bench.sh                 all of them
#   scripts/bench.sh --benchmark_filter=Dbmerge    options go to every program
# SONO_BUILD_DIR chooses another build folder. The numbers are printed only;
# nothing here passes or fails on a time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${SONO_BUILD_DIR:-$top/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake "$build" >/dev/null  # picks up benchmark files added since the last configure
if ! cmake --build "$build" -j "$(nproc)" --target benchmarks; then
  echo "bench.sh: no benchmarks target; is Google Benchmark (libbenchmark-dev) installed?" >&2
  exit 1
fi
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
if command -v node >/dev/null && command -v chromium >/dev/null && [ -d "$build/sonoweb/npm/node_modules" ]; then
  echo "== sonoweb_page_bench"
  node "$top/bench/sonoweb_page_bench.mjs" --sonoweb "$build/bin/sonoweb" --database "$build/SPKRLIB" \
       --node-modules "$build/sonoweb/npm/node_modules"
fi
