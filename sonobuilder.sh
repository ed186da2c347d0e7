#!/usr/bin/env bash
# Quick start for a fresh Debian 12 machine.
#   ./sonobuilder.sh run    install what is missing, build, start sonomain in ./work
#   ./sonobuilder.sh test   install what is missing, build, run every test
#   ./sonobuilder.sh web    install what is missing, build, start sonoweb in ./work
# Other commands: build, install-deps; --help says what each does.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="${SONO_BUILD_DIR:-$here/build}"
packages=(g++ cmake ninja-build pkg-config libncurses-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev tmux libcairo2-dev fonts-dejavu-core poppler-utils
          libcpp-httplib-dev nlohmann-json3-dev libgsl-dev libtbb-dev nodejs chromium man-db
          dpkg-dev file lintian)

usage() {
  cat <<EOF
usage: $0 [run|web|test|build|install-deps] [OPTIONS]
  run           install what is missing, build, start sonomain in ./work (the default)
  web           the same for sonoweb, which prints the address to open
  test          install what is missing, build, run every test
  build         install what is missing, build into ./build
  install-deps  install the Debian packages the build and the tests need
Options after run or web go to the program. SONO_BUILD_DIR and SONO_WORK_DIR
choose other folders for the build and for the work.
EOF
}

install_deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  # npm comes with some builds of nodejs and as its own package with others.
  command -v npm >/dev/null || missing+=(npm)
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

case "${1:-run}" in
  install-deps) install_deps ;;
  build) install_deps; build ;;
  test)
    install_deps; build
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
    ;;
  run|web)
    install_deps; build
    work="${SONO_WORK_DIR:-$here/work}"
    mkdir -p "$work"
    # The starter database, only when the folder has none of its own.
    [ -e "$work/SPKRLIB" ] || cp "$build/SPKRLIB" "$work/SPKRLIB"
    program=sonomain
    [ "${1:-run}" = web ] && program=sonoweb  # it prints the address to open
    shift || true
    cd "$work" && exec "$build/bin/$program" "$@"
    ;;
  -h|--help|help) usage ;;
  *) usage >&2; exit 2 ;;
esac
