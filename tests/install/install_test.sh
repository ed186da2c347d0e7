#!/usr/bin/env bash
# cmake --install into a temporary prefix: the programs in PREFIX/bin run from
# there, a manual page for each in PREFIX/share/man/man1 reads with man -l,
# and the starter database in PREFIX/share/sonobuilder is the one built.
#
#   install_test.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sono-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  echo "FAIL: cmake --install"
  exit 1
fi
rm -f "$prefix.log"

version=$(grep -o '"[0-9][^"]*"' "$build/generated/records/version.h")
version=${version//\"/}
for program in sonomain filtdraw dbmerge dborder spkrtool sonosim sonoweb; do
  exe=$prefix/bin/$program
  [[ -x $exe ]] || { fail "$program is not in PREFIX/bin"; continue; }
  [[ $("$exe" --version) == "$program (SONOBUILDER) $version" ]] || fail "$program --version: $("$exe" --version)"
  page=$prefix/share/man/man1/$program.1
  [[ -s $page ]] || { fail "no manual page $program.1"; continue; }
  # The page as man shows it: its name line and the options of --help.
  text=$(MANWIDTH=100 man -l -P cat "$page" 2>/dev/null | col -b)
  [[ $text == *"$program - "* ]] || fail "$program.1 has no NAME line"
  [[ $text == *"--help"* && $text == *"--version"* ]] || fail "$program.1 does not list --help and --version"
done
text=$(MANWIDTH=100 man -l -P cat "$prefix/share/man/man1/sonomain.1" 2>/dev/null | col -b)
[[ $text == *"--results-csv"* ]] || fail "sonomain.1 lacks --results-csv"
[[ $text == *"$version"* ]] || fail "sonomain.1 does not name the version"

starter=$prefix/share/sonobuilder/SPKRLIB
if cmp -s "$starter" "$build/SPKRLIB"; then
  # Started as the README says: a folder of one's own with a copy of the
  # starter database; the installed dborder sorts it there.
  work=$prefix/work
  mkdir "$work" && cp "$starter" "$work/SPKRLIB"
  (cd "$work" && "$prefix/bin/dborder" --plain </dev/null >/dev/null 2>&1)
  [[ -s $work/SPKRLIB.SRT ]] || fail "the installed dborder wrote no SPKRLIB.SRT"
else
  fail "PREFIX/share/sonobuilder/SPKRLIB is not the starter database"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: installed into a temporary prefix"
