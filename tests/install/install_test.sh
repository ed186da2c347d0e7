#!/usr/bin/env bash
# cmake --install into a temporary prefix, as a user installs: every program
# in PREFIX/bin runs from there and draws from another folder, each manual
# page has every section and every option its program's --help lists, the
# completion offers every option, the notes are in share/doc, and the
# uninstall target removes exactly what the install put there.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sono-install-XXXXXX")
prefix=$scratch/prefix
manifest=$build/install_manifest.txt
# The test's install must not take the place of the user's own manifest.
[[ -e $manifest ]] && cp -p "$manifest" "$scratch/manifest.saved"
restore() {
  if [[ -e $scratch/manifest.saved ]]; then cp -p "$scratch/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap restore EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
source "$source_dir/tests/install/installed_programs.sh"

# A prefix in use: the usual folders and a file of another program in bin.
mkdir -p "$prefix"/{bin,lib,share/man/man1,share/doc,share/bash-completion/completions}
echo "not ours" >"$prefix/bin/other-program"
before=$(cd "$prefix" && find . | sort)

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

version=$(grep -o '"[0-9][^"]*"' "$build/generated/records/version.h")
version=${version//\"/}
work=$scratch/elsewhere
mkdir "$work"
check_versions "$prefix" "$version"
check_design_and_plots "$prefix" "$work"
check_pdf_printout "$prefix" "$work"
cmp -s "$prefix/share/sonobuilder/SPKRLIB" "$build/SPKRLIB" || fail "share/sonobuilder/SPKRLIB is not the starter database"

# The manual pages as man shows them.
man_text() { MANWIDTH=200 man -l -P cat "$prefix/share/man/man1/$1.1.gz" 2>/dev/null | col -b; }
for program in "${sono_programs[@]}"; do
  text=$(man_text "$program")
  [[ -n $text ]] || { fail "no manual page $program.1.gz"; continue; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$program.1 has no $section"
  done
  [[ $text == *"$program - "* ]] || fail "$program.1 has no NAME line"
  [[ $text == *"SONOBUILDER $version"* ]] || fail "$program.1 does not name the version"
  options=$(sed -n '/^OPTIONS$/,/^FILES$/p' <<<"$text")
  # Every option of --help, named on the option lines, is in OPTIONS.
  for option in $("$prefix/bin/$program" --help | sed -n -E 's/^ {1,4}(-[^ ]*( [^ ]+)*).*/\1/p' |
                  grep -o -E -- '--?[a-zA-Z][a-zA-Z0-9-]*' | sort -u); do
    grep -q -E -e "^ *$option( |=|,|\$)" -e ", $option( |=|\$)" <<<"$options" || fail "$program.1 does not list $option under OPTIONS"
  done
done
text=$(man_text sonosim)
synopsis=$(sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' <<<"$text")
[[ $synopsis == *"--plot FILE"* ]] || fail "sonosim.1's SYNOPSIS lacks its second usage line: $synopsis"
[[ $(sed -n '/^DESCRIPTION$/,/^OPTIONS$/p' <<<"$text") != *"[--json]"* ]] || fail "sonosim.1's usage runs into DESCRIPTION"
[[ $(man_text spkrtool) == *"spkrtool find [--database SPKRLIB] WORD"* ]] || fail "spkrtool.1 lacks the usage of find"

# Completion from the standard place: every option, and spkrtool's commands.
completions=$prefix/share/bash-completion/completions
complete_words() {  # PROGRAM WORD...: what completing the last word offers
  local program=$1
  shift
  bash -c 'source "$1" && COMP_WORDS=("${@:2}") && COMP_CWORD=$(($# - 2)) && _sonobuilder_complete &&
           printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completions/$program" "$prefix/bin/$program" "$@"
}
for program in "${sono_programs[@]}"; do
  [[ -r $completions/$program ]] || { fail "no completion for $program"; continue; }
  wanted=$("$prefix/bin/$program" --help | sed -n -E 's/^ {1,4}(-[^ ]*( [^ ]+)*).*/\1/p' |
           grep -o -E -- '--[a-zA-Z][a-zA-Z0-9-]*' | sort -u)
  [[ $(complete_words "$program" --) == "$wanted" ]] || fail "$program's completion of -- is not its options"
done
[[ $(complete_words spkrtool "" | tr '\n' ' ') == "export export-tsv export-wdr find fit import import-tsv import-wdr " ]] ||
  fail "spkrtool's commands: $(complete_words spkrtool "" | tr '\n' ' ')"
[[ $(complete_words sonosim --plot "$work/plot.p") == "$work/plot.pdf"$'\n'"$work/plot.png" ]] ||
  fail "sonosim --plot does not complete file names"

doc=$prefix/share/doc/sonobuilder
for file in README.md CHANGES.md DATA-NOTICE.md copyright; do
  [[ -s $doc/$file ]] || fail "no $file in share/doc/sonobuilder"
done
grep -q "CC BY 4.0" "$doc/DATA-NOTICE.md" || fail "DATA-NOTICE.md does not name the data's licence"
cmp -s "$doc/README.md" "$source_dir/README.md" || fail "share/doc/sonobuilder/README.md is not the README"

# The uninstall target leaves the prefix as it was before the install.
if ! cmake --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1; then
  cat "$scratch/uninstall.log"
  fail "the uninstall target failed"
fi
after=$(cd "$prefix" && find . | sort)
[[ $after == "$before" ]] || fail "uninstall left or took: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: installed into a temporary prefix, used from another folder, uninstalled"
