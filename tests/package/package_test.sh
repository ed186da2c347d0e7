#!/usr/bin/env bash
# The Debian package as a user gets it: built by the package target, its
# dependencies declared, no maintainer scripts, lintian without an error or
# a warning, the programs unpacked
# from it (dpkg-deb -x) running from a scratch folder (each one's version, a
# design, its plot in every format and a PDF printout), and dpkg installing
# it and removing it again without leftovers.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=${1:?usage: package_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: package_test.sh BUILD_DIR SOURCE_DIR}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sono-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
source "$source_dir/tests/install/installed_programs.sh"

version=$(grep -o '"[0-9][^"]*"' "$build/generated/records/version.h")
version=${version//\"/}
deb=$build/sonobuilder_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
if ! cmake --build "$build" --target package >"$scratch/package.log" 2>&1 || [[ ! -s $deb ]]; then
  cat "$scratch/package.log"
  echo "FAIL: the package target made no $deb"
  exit 1
fi

info=$(dpkg-deb --info "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for dependency in libc6 libstdc++6 libncursesw6 libpng16-16 libcairo2 fonts-dejavu-core; do
  [[ $depends == *"$dependency"* ]] || fail "the package does not depend on $dependency: $depends"
done
[[ $(sed -n 's/^ Version: //p' <<<"$info") == "$version" ]] || fail "the package's version is not $version"

# Everything under /usr, so that removing it leaves nothing behind.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
[[ -z $(grep -v -E '^\./(usr/.*)?$' <<<"$contents") ]] || fail "files outside /usr: $(grep -v -E '^\./(usr/.*)?$' <<<"$contents")"
# The control archive holds the package's description and its files'
# checksums: no configuration file the package manager would keep, and no
# script run on installing or removing it.
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
[[ $control_files == "./control ./md5sums " ]] || fail "the control archive holds $control_files"

lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
complaints=$(grep -E '^[EW]: ' <<<"$lintian_out")
((status == 0)) && [[ -z $complaints ]] || fail "lintian (status $status): $complaints"

unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb -x"
work=$scratch/work
mkdir "$work"
check_versions "$unpacked/usr" "$version"
check_design_and_plots "$unpacked/usr" "$work"
check_pdf_printout "$unpacked/usr" "$work"
for file in copyright changelog.gz README.md CHANGES.md DATA-NOTICE.md; do
  [[ -s $unpacked/usr/share/doc/sonobuilder/$file ]] || fail "no /usr/share/doc/sonobuilder/$file"
done

# Installed and purged by dpkg in a root of its own: every file in place,
# and nothing left afterwards but dpkg's own records. As root only: dpkg
# gives the files their owner.
if [[ $(id -u) != 0 ]]; then
  echo "dpkg -i and --purge not tried: they need root"
else
  root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" && touch "$root/var/lib/dpkg/status"
  dpkg_root=(dpkg --root="$root" --force-script-chrootless --log=/dev/null)
  if "${dpkg_root[@]}" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    [[ $("$root/usr/bin/sonosim" --version 2>&1) == "sonosim (SONOBUILDER) $version" ]] || fail "sonosim installed by dpkg does not run"
    "${dpkg_root[@]}" --purge sonobuilder >>"$scratch/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$scratch/dpkg.log")"
    left=$(cd "$root" && find . -mindepth 1 | grep -v -E '^\./var(/lib(/dpkg(/.*)?)?)?$')
    [[ -z $left ]] || fail "removing the package left: $left"
  else
    fail "dpkg -i: $(cat "$scratch/dpkg.log")"
  fi
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: $deb"
