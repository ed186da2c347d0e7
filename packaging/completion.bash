# bash completion for the SONOBUILDER programs: their options, read from the
# program's own --help so that they are always the ones it takes, the values
# of the options that name a file or folder, and spkrtool's commands.

_sonobuilder_complete() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --option=VALUE arrives as three words: --option, = and VALUE.
  if [[ $cur == "=" ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cur=""
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  local help
  help=$("${program/#\~/$HOME}" --help 2>/dev/null) || return 0

  # An option's value: its name in --help says what it is.
  if [[ $prev == --* ]]; then
    local value
    value=$(sed -n -E "s/^ {1,4}(-[a-z], )?${prev}[ =]([^ ]+).*/\\2/p" <<<"$help" | head -n 1)
    case $value in
      DIR) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return 0 ;;
      FILE* | PATH | CSV | SPKRLIB) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return 0 ;;
      ?*) return 0 ;;  # a number or a word: nothing to offer
    esac
  fi

  local words=""
  if [[ $cur == -* ]]; then
    # The names on the option lines: indented, up to two blanks.
    words=$(sed -n -E 's/^ {1,4}(-[^ ]*( [^ ]+)*).*/\1/p' <<<"$help" | grep -o -E -- '--?[a-zA-Z][a-zA-Z0-9-]*' | sort -u)
  elif [[ ${program##*/} == spkrtool ]] && ((COMP_CWORD == 1)); then
    words=$(sed -n -E 's/^ *(Usage|or): spkrtool ([a-z][a-z-]*).*/\2/p' <<<"$help" | sort -u)
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -o filenames -F _sonobuilder_complete sonomain filtdraw dbmerge dborder spkrtool sonosim sonoweb
