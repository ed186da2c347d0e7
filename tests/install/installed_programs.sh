# Checks of an installed copy of the programs, for install_test.sh and
# package_test.sh (sourced). ROOT is the folder that holds bin/, lib/ and
# share/; each check runs the programs from WORK, a folder of its own, and
# calls fail with what went wrong.

sono_programs=(sonomain filtdraw dbmerge dborder spkrtool sonosim sonoweb)

# Every program in ROOT/bin says its version.
check_versions() {
  local root=$1 version=$2 program
  for program in "${sono_programs[@]}"; do
    [[ -x $root/bin/$program ]] || { fail "$program is not in bin/"; continue; }
    local said
    said=$("$root/bin/$program" --version 2>&1)
    [[ $said == "$program (SONOBUILDER) $version" ]] || fail "$program --version: $said"
  done
}

# A design, and its plot as PNG, SVG and PDF, by the installed sonosim.
check_design_and_plots() {
  local root=$1 work=$2 format magic
  local driver=(--fs 30 --qts 0.4 --vas-ft3 3 --xmax-in 0.2 --order 4 --vb 3 --fb 30)
  local rows
  rows=$(cd "$work" && "$root/bin/sonosim" "${driver[@]}" 2>&1)
  [[ $rows == "frequency_hz,response_db,"*$'\n'"200,"* ]] || fail "sonosim's design: ${rows:0:300}"
  for format in png svg pdf; do
    local err
    err=$(cd "$work" && "$root/bin/sonosim" "${driver[@]}" --plot "plot.$format" 2>&1 >/dev/null) ||
      { fail "sonosim --plot plot.$format: $err"; continue; }
    case $format in
      png) magic=$'\x89PNG' ;;
      svg) magic='<?xml' ;;
      pdf) magic='%PDF' ;;
    esac
    [[ $(head -c ${#magic} "$work/plot.$format") == "$magic" ]] || fail "plot.$format is not a $format file"
  done
}

# A database report printed as a PDF page by the installed sonomain, on a
# copy of the installed starter database.
check_pdf_printout() {
  local root=$1 work=$2
  cp "$root/share/sonobuilder/SPKRLIB" "$work/SPKRLIB" || { fail "no starter database in share/sonobuilder"; return; }
  # Title, database menu, reports, parameter report, RETURN at top of form,
  # then the end of the input.
  local err
  err=$(cd "$work" && printf '\n1\n5\n1\n\n' | "$root/bin/sonomain" --plain --printer=report.pdf 2>&1 >/dev/null)
  [[ $(head -c 4 "$work/report.pdf" 2>/dev/null) == "%PDF" ]] || fail "sonomain printed no PDF page: $err"
  [[ $err != *"cannot be loaded"* ]] || fail "sonomain: $err"
}
