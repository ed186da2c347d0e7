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
# Each form of the usage on a line of its own.
usages=$("$prefix/bin/sonosim" --help | sed -n -E '/^(Usage: | +(or: )?)sonosim /p' | wc -l)
[[ $(grep -c '^ *sonosim ' <<<"$synopsis") == "$usages" ]] || fail "sonosim.1's SYNOPSIS runs usages together: $synopsis"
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

# The database from a folder without one: the installed starter database is
# read, and the first stored driver makes the user's own from it.
unset SONOBUILDER_DATABASE
export XDG_DATA_HOME=$scratch/data
starter=$prefix/share/sonobuilder/SPKRLIB
own=$XDG_DATA_HOME/sonobuilder/SPKRLIB
empty=$scratch/empty
mkdir "$empty"
said_starter="the starter database $starter (there is no SPKRLIB here; a stored driver goes to $own, made from it)"
err=$(cd "$empty" && "$prefix/bin/sonosim" --record 5 --ideal 2>&1 >"$scratch/ideal.csv")
[[ $err == "sonosim: $said_starter" ]] || fail "sonosim on the starter database said: $err"
[[ $(cd "$empty" && "$prefix/bin/sonosim" --record 5 --ideal --database "$starter") == "$(cat "$scratch/ideal.csv")" ]] ||
  fail "sonosim --record 5 did not read the starter database"
found=$(cd "$empty" && "$prefix/bin/spkrtool" find 5fg44 2>&1)
[[ $found == "spkrtool: $said_starter"*"5FG44-8"*"found in $starter" ]] || fail "spkrtool find on the starter database: $found"
[[ ! -e $own ]] || fail "reading made $own"

# sonomain's database menu names the starter database and how to copy it.
screen=$(cd "$empty" && printf '
1
6
5
' | "$prefix/bin/sonomain" --plain 2>&1)
[[ $screen == *$'\n'"cp $starter ."$'\n'* || $screen == *$'\n'"Or copy the starter database: cp $starter ."$'\n'* ]] || fail "sonomain's database menu: ${screen: -1500}"

# sonoweb: reads the starter database, and its first stored driver makes the
# user's own from it, said in one line.
(cd "$empty" && exec "$prefix/bin/sonoweb" --port 0 >"$scratch/web.log" 2>&1) &
web=$!
port=""
for _ in $(seq 300); do
  port=$(sed -n -E 's|^sonoweb: open http://127.0.0.1:([0-9]+)/.*|\1|p' "$scratch/web.log")
  [[ -n $port ]] && break
  sleep 0.1
done
http() {  # METHOD PATH [BODY]: the whole answer
  local body=${3:-}
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$1" "$2" "$port" "${#body}" "$body" >&3
  cat <&3
  exec 3<&-
}
if [[ -z $port ]]; then
  fail "sonoweb did not start: $(cat "$scratch/web.log")"
else
  [[ $(head -n 1 "$scratch/web.log") == "sonoweb: $said_starter" ]] || fail "sonoweb's first line: $(head -n 1 "$scratch/web.log")"
  [[ $(http GET /api/drivers/5) == "HTTP/1.1 200"*'{"record":5,'* ]] || fail "sonoweb does not read the starter database"
  answer=$(http POST /api/drivers '{"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "qes": 0.44, "qms": 4.4, "xmax_in": 0.2, "model": "MINE", "manufacturer": "ME"}}')
  [[ $answer == "HTTP/1.1 201"* ]] || fail "sonoweb did not store the driver: ${answer:0:500}"
  [[ $(sed -n 3p "$scratch/web.log") == "sonoweb: made $own from the starter database $starter" ]] ||
    fail "sonoweb did not say it made $own: $(cat "$scratch/web.log")"
  starter_size=$(stat -c %s "$starter")
  [[ -e $own && $(stat -c %s "$own") == $((starter_size + 193)) ]] &&
    cmp -s -n "$starter_size" "$starter" "$own" || fail "$own is not the starter database and the stored driver"
  cmp -s "$starter" "$build/SPKRLIB" || fail "storing changed the starter database"
  kill "$web"
fi
wait "$web" 2>/dev/null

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
