#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (packages clang-14 and
# libclang-rt-14-dev) and runs each for a bounded time.
#   fuzz/run.sh [SECONDS_PER_TARGET]   (default 30)
# Crashes are kept in fuzz/out/<target>/; turn each into a regression test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
seconds=${1:-30}
out="$here/out"
mkdir -p "$out"
build="${SONO_FUZZ_BUILD_DIR:-$top/build-fuzz}"
# The targets and what they link come from fuzz/CMakeLists.txt.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" -DSONO_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

status=0
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "$out/$name.corpus" "$out/$name.crashes"
  echo "running $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$out/$name.crashes/" \
      "$out/$name.corpus" >"$out/$name.log" 2>&1; then
    echo "  $name found a crash: see $out/$name.log"
    status=1
  else
    grep -E "^Done|#[0-9]+.*DONE" "$out/$name.log" | tail -1 || true
  fi
done
exit $status
