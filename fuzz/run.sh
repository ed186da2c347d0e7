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
cxx=${CXX_FUZZ:-clang++-14}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$top")
common=("$top/records/number_format.cc" "$top/records/mbf.cc" "$top/records/driver_record.cc")
console=("$top/console/console.cc" "$top/console/scripted_console.cc" "$top/console/graphics.cc"
         "$top/console/font8x8.cc" "$top/console/png.cc")

build() {  # name sources... [-- libs...]
  local name=$1; shift
  echo "building $name"
  "$cxx" "${flags[@]}" "$@" -o "$out/$name"
}

build number_input_fuzz "$here/number_input_fuzz.cc" "${common[@]}" "${console[@]}" -lpng
build picture_fuzz "$here/picture_fuzz.cc" "${common[@]}"
build mbf_fuzz "$here/mbf_fuzz.cc" "${common[@]}"
build driver_record_fuzz "$here/driver_record_fuzz.cc" "${common[@]}"
for extra in "$here"/*_fuzz.sh; do [ -e "$extra" ] && source "$extra"; done

status=0
for target in "$out"/*_fuzz; do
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
