#!/usr/bin/env bash
# sonomain, filtdraw and dbmerge in a real terminal: each program runs in a detached
# tmux pane of exactly 80x25, keys are typed with send-keys, and the screen
# tmux keeps is read back (text with capture-pane -p, colours with -e). What
# the unit tests cannot see is checked here: the terminal console's cursor
# placement, colour sequences and UTF-8 braille, and that Ctrl+C leaves the
# terminal as it found it.
#
#   terminal_test.sh BIN_DIR SPKRLIB CASE
#
# CASE is sonomain, filtdraw or dbmerge (the program's own walk-through),
# dbmerge-thousand (a merge of 1,000 new drivers takes seconds),
# sonomain-keys (answers typed over old text, answers asked again, line
# editing and recall, keys typed under the small-window notice),
# sonomain-term-unset or filtdraw-term-dumb (the plain-text fallback).
#
# Exit status 0 passes, 1 fails (the pane is printed), 77 skips (no tmux).
set -uo pipefail
export LC_ALL=C.UTF-8 LANG=C.UTF-8  # ${line:col:n} counts characters, not bytes

bin_dir=${1:?usage: terminal_test.sh BIN_DIR SPKRLIB sonomain|filtdraw}
spkrlib=${2:?SPKRLIB path}
program=${3:?sonomain, filtdraw or dbmerge}
exe=${program%%-*}
# What the pane's shell does to TERM before the program starts, and where
# the program's standard error goes.
term_setup=':'
stderr_to=''
case $program in
  *-term-unset) term_setup='unset TERM' stderr_to=' 2>stderr' ;;
  *-term-dumb) term_setup='export TERM=dumb' stderr_to=' 2>stderr' ;;
  *-no-color) term_setup='export NO_COLOR=1' ;;
esac

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sono-terminal-XXXXXX")
# A server of our own, apart from any the user runs; its socket goes with
# the folder.
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
screen=()  # the pane's 25 rows as last captured

capture() { mapfile -t screen < <(tm capture-pane -p -t sono); }

show_pane() {
  echo "---- pane (80x25) ----"
  tm capture-pane -p -t sono | cat -n
  echo "----------------------"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  show_pane
}

# Polls the pane until TEXT shows (30 s at most: a sanitized build on a busy
# machine is slow). A program that never gets there ends the test: the rest
# would only fail on its account.
wait_for() {
  local text=$1 tries=300
  while ((tries-- > 0)); do
    capture
    local row
    for row in "${screen[@]}"; do
      [[ $row == *"$text"* ]] && return 0
    done
    sleep 0.1
  done
  fail "timed out waiting for: $text"
  exit 1
}

# Polls until FILE exists (30 s at most).
wait_file() {
  local tries=300
  while ((tries-- > 0)); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  fail "timed out waiting for the file $(basename "$1")"
  exit 1
}

# Polls until row N of the pane (from 0, as in screen[]) reads TEXT (15 s at
# most): what was typed may take a moment to show on a busy machine.
expect_row() {
  local n=$1 text=$2 what=$3 tries=150
  while ((tries-- > 0)); do
    capture
    [[ ${screen[n]:-} == "$text" ]] && return 0
    sleep 0.1
  done
  fail "$what: '${screen[n]:-}'"
}

type_line() { tm send-keys -t sono -l "$1" && tm send-keys -t sono Enter; }

# TEXT at row and column (both from 1) of the last capture.
expect_at() {
  local row=$1 col=$2 text=$3
  local line=${screen[row - 1]:-}
  if [[ ${line:col - 1:${#text}} != "$text" ]]; then
    fail "row $row column $col: expected '$text', found '${line:col - 1:${#text}}'"
  fi
}

# The foreground colour (0-255, or "default") in effect at a cell, from the
# SGR sequences tmux writes for the row with capture-pane -e.
fg_at() {
  local row=$1 col=$2
  local line
  line=$(tm capture-pane -p -e -t sono -S $((row - 1)) -E $((row - 1)))
  local fg=default cells=0 i=0 n=${#line}
  while ((i < n)); do
    local ch=${line:i:1}
    if [[ $ch == $'\e' && ${line:i+1:1} == "[" ]]; then
      local rest=${line:i+2}
      local params=${rest%%m*}
      i=$((i + 3 + ${#params}))
      local -a p
      IFS=';' read -ra p <<<"${params:-0}"
      local k=0
      while ((k < ${#p[@]})); do
        local v=${p[k]:-0}
        if ((v == 0 || v == 39)); then fg=default
        elif ((v >= 30 && v <= 37)); then fg=$((v - 30))
        elif ((v >= 90 && v <= 97)); then fg=$((v - 90 + 8))
        elif ((v == 38)) && [[ ${p[k + 1]:-} == 5 ]]; then fg=${p[k + 2]}; k=$((k + 2))
        fi
        k=$((k + 1))
      done
      continue
    fi
    cells=$((cells + 1))
    if ((cells == col)); then
      echo "$fg"
      return
    fi
    i=$((i + 1))
  done
  echo default  # a cell past the written text
}

# A console colour (IBM order: 1 blue, 4 red, +8 bright) as the terminal's
# colour number (ANSI order: 1 red, 4 blue, +8 bright): 14 yellow is 11.
terminal_colour() {
  local -a ansi=(0 4 2 6 1 5 3 7)
  echo $((ansi[$1 & 7] + ($1 & 8)))
}

# The cell's foreground is console colour WANT.
expect_fg() {
  local row=$1 col=$2 want what=$4
  want=$(terminal_colour "$3")
  local got
  got=$(fg_at "$row" "$col")
  [[ $got == "$want" ]] || fail "$what: colour at row $row column $col is $got, expected $want"
}

# Braille cells (U+2800..U+28FF) in rows first..last, columns first_col..last_col.
braille_count() {
  local first=$1 last=$2 first_col=${3:-1} last_col=${4:-80} total=0 row
  for ((row = first; row <= last; ++row)); do
    local line=${screen[row - 1]:-}
    local part=${line:first_col - 1:last_col - first_col + 1}
    local n
    n=$(printf '%s' "$part" | grep -oP '[\x{2800}-\x{28FF}]' | wc -l)
    total=$((total + n))
  done
  echo "$total"
}

is_braille() {
  local line=${screen[$1 - 1]:-}
  local ch=${line:$2 - 1:1}
  [[ -n $ch ]] && (($(printf '%d' "'$ch") >= 0x2800 && $(printf '%d' "'$ch") <= 0x28FF))
}

# The pane runs this: the terminal settings before and after the program, its
# exit status, then an interactive shell to type into afterwards. The INT trap
# keeps the script going when Ctrl+C ends the program (the program itself
# gets the default action, as a trapped signal is reset for children).
cp "$spkrlib" "$work/SPKRLIB"
if [[ $program == dbmerge-thousand ]]; then
  # An update file of 1,000 new models: the first starter record under new
  # model numbers.
  tail -c +21 <(head -c 193 "$spkrlib") >"$work/tail"
  for ((i = 1; i <= 1000; ++i)); do
    printf '%-20s' "THOUSAND-$i"
    cat "$work/tail"
  done >"$work/DATAUP.DAT"
  rm "$work/tail"
fi
cat >"$work/run.sh" <<EOF
trap 'true' INT
cd '$work'
stty -g >stty.before
$term_setup
'$bin_dir/$exe'$stderr_to
code=\$?
export TERM=xterm-256color
stty -g >stty.after
# Last: the tests wait for this file, so everything above is there by then.
echo \$code >status
export PS1='sono-test\$ '
exec bash --norc --noprofile -i
EOF

unset TMUX
if ! tm new-session -d -s sono -x 80 -y 25 \
    "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 bash '$work/run.sh'"; then
  echo "FAIL: tmux could not start a session"
  exit 1
fi
tm set-option -t sono status off >/dev/null  # the pane alone is the window
tm resize-window -t sono -x 80 -y 25 >/dev/null 2>&1
size=$(tm display-message -p -t sono '#{pane_width}x#{pane_height}')
[[ $size == 80x25 ]] || fail "the pane is $size, not 80x25"

# After Ctrl+C: status 130, the settings as before, the program's screen gone,
# the cursor shown, and a shell that reads and answers a typed line.
check_terminal_after_ctrl_c() {
  tm send-keys -t sono C-c
  wait_file "$work/status"
  wait_for 'sono-test$'  # capture-pane drops the blank after it
  local status
  status=$(<"$work/status")
  [[ $status == 130 ]] || fail "exit status after Ctrl+C is $status, expected 130"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "terminal settings changed: before $(<"$work/stty.before"), after $(<"$work/stty.after")"
  [[ $(tm display-message -p -t sono '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
  [[ $(tm display-message -p -t sono '#{cursor_flag}') == 1 ]] || fail "the cursor is hidden"
  type_line 'echo "cols=$(tput cols) lines=$(tput lines) sum=$((6*7))"'
  wait_for 'cols=80 lines=25 sum=42'
}

case $program in
  sonomain)
    # Title, typed driver entry, a vented 4th order box of 3 ft^3 at 30 Hz.
    wait_for 'Press RETURN to begin'
    type_line ''
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 2
    wait_for 'Driver FREE AIR RESONANCE (Fs) ?'
    # Home and End as this terminal sends them (ESC [ 1 ~, ESC [ 4 ~), which
    # the xterm description does not know: nothing of them is typed.
    tm send-keys -t sono Home End
    sleep 0.3
    type_line 30
    wait_for 'Driver Q TOTAL'
    capture
    [[ ${screen[0]} == ' Driver FREE AIR RESONANCE (Fs) ? 30' ]] || fail "keys typed into the answer: '${screen[0]}'"
    type_line 0.4
    wait_for 'Driver Vas (Ft^3)'
    type_line 3
    # Each question, then its answer.
    while IFS='|' read -r answer next; do
      wait_for "$next"
      type_line "$answer"
    done <<'ANSWERS'
0.44|Driver ELECTRICAL Q (Qes)
4.4|Driver MECHANICAL Q (Qms)
75|Driver THERMAL POWER RATING  (W)
0.2|(Xmax)
5.5|Driver D.C. RESISTANCE (Re)
9.5|Driver PISTON DIAMETER IN INCHES
ANSWERS
    wait_for 'Enter System Order =>'
    type_line 4
    wait_for 'BOX VOLUME'
    type_line 3
    wait_for 'BOX VENT FREQUENCY (Hz.) ?'
    type_line 30

    wait_for 'Choose the type of OUTPUT that you want...'
    capture
    expect_at 1 1 '   Choose the type of OUTPUT that you want...'
    expect_at 3 13 '(1) Bode Plot.            (Amplitude vs. Frequency)'
    expect_at 8 13 '(7) CONTINUE with SONOBUILDER. (RETURN)'
    expect_at 10 14 'Your choice...'
    expect_fg 1 4 10 'menu heading in the prompt colour (bright green)'
    expect_fg 8 13 14 'choice in the choices colour (yellow)'
    expect_fg 10 14 10 'Your choice in the prompt colour'
    [[ $(tm display-message -p -t sono '#{alternate_on}') == 1 ]] || fail "the program is not on the alternate screen"

    # The Bode plot: braille curve and grid, the legend inside the frame.
    type_line 1
    wait_for 'Press RETURN to continue.'
    capture
    expect_at 3 7 'The -3 dB point is  29  Hz.'
    expect_at 4 8 'and the - 10 dB point is  22  Hz.'
    expect_at 24 1 '( Bode Plot )'
    expect_at 23 4 '10'
    dots=$(braille_count 1 22 4 80)
    ((dots >= 300)) || fail "only $dots braille cells in the plot area (rows 1-22)"
    [[ $(braille_count 23 25) == 0 ]] || fail "braille below the plot"

    type_line ''
    wait_for 'Choose the type of OUTPUT that you want...'
    check_terminal_after_ctrl_c
    ;;

  filtdraw)
    wait_for 'D (Damping factor [.2--1.414]?'
    type_line ''
    wait_for 'EQ Center frequency, Hz.)    ?'
    type_line ''
    wait_for 'C (Capactor value, uF)       ?'
    type_line ''
    wait_for 'R1= '
    wait_for 'Press Ctrl+Break to Quit'
    capture
    expect_at 2 20 '2nd ORDER EQUALIZER CIRCUIT DIAGRAM'
    expect_at 10 50 'R1=  3521.'
    expect_at 11 50 'R2=  52096.'
    # The labels in their cells of the diagram.
    while read -r row col label; do
      expect_at "$row" "$col" "$label"
    done <<'LABELS'
8 13 +15V
9 33 R1
13 23 C
13 28 C
14 4 input
14 43 output
18 29 R2
23 13 -15V
LABELS
    # The circuit in braille in rows 9-22 left of the values; none above it.
    dots=$(braille_count 9 22 1 48)
    ((dots >= 150)) || fail "only $dots braille cells in the circuit (rows 9-22)"
    [[ $(braille_count 1 7) == 0 ]] || fail "braille among the questions (rows 1-7)"
    # The wires reach their labels: the supplies below +15V and above -15V,
    # the output line up to "output".
    is_braille 9 14 || fail "no wire below +15V (row 9 column 14)"
    is_braille 22 14 || fail "no wire above -15V (row 22 column 14)"
    is_braille 14 42 || fail "no wire before output (row 14 column 42)"
    check_terminal_after_ctrl_c
    ;;

  dbmerge)
    # A normal end: the program's last screen stays in view on the normal
    # screen, so its closing words can be read (here, with no update file in
    # the folder, why nothing was done).
    wait_for 'File which contains the NEW SPKRLIB parameters.'
    type_line ''
    wait_for 'Is this correct (Y/N) ?'
    type_line Y
    wait_file "$work/status"
    wait_for 'sono-test$'
    [[ $(<"$work/status") == 1 ]] || fail "exit status is $(<"$work/status"), expected 1"
    [[ $(tm display-message -p -t sono '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
    expect_at 1 10 'SONOBUILDER Data file update utility.'
    expect_at 5 5 'The update file DATAUP.DAT was not found.'
    expect_at 7 5 'Nothing was changed.'
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"
    ;;

  dbmerge-thousand)
    # 1,000 new drivers appended on a terminal: the pauses that let each
    # record be seen add up to about a second, so the merge takes seconds,
    # not minutes.
    wait_for 'File which contains the NEW SPKRLIB parameters.'
    type_line ''
    wait_for 'Is this correct (Y/N) ?'
    type_line Y
    wait_for 'Your choice   (3)   ==>'
    started=$(date +%s%N)
    type_line 1
    wait_file "$work/status"
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    ((elapsed_ms < 5000)) || fail "the merge of 1,000 drivers took $elapsed_ms ms"
    [[ $(<"$work/status") == 0 ]] || fail "exit status is $(<"$work/status"), expected 0"
    wait_for 'sono-test$'
    [[ ${screen[14]} == *' 1000  Records have been added to your SPKRLIB file.'* ]] || fail "row 15: '${screen[14]}'"
    size=$(stat -c %s "$work/SPKRLIB") expected=$(($(stat -c %s "$spkrlib") + 1000 * 193))
    ((size == expected)) || fail "SPKRLIB is $size bytes, expected $expected"
    ;;

  sonomain-keys)
    wait_for 'Press RETURN to begin'
    type_line ''
    # The database menu asks again in place: the refused answer is gone.
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 1
    wait_for 'Your choice ...(1)'
    type_line 77777
    expect_row 22 "$(printf '%19s' '')Your choice ...(1)" "refused answer left standing"
    tm send-keys -t sono -l 6
    expect_row 22 "$(printf '%19s' '')Your choice ...(1) 6" "typed over the refused answer"
    tm send-keys -t sono Enter
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 2
    wait_for 'Driver FREE AIR RESONANCE (Fs) ?'
    type_line x
    wait_for 'Please type a number.'
    type_line 23
    wait_for 'Driver Q TOTAL'
    type_line 0.4
    # Vas is asked at the row where Fs was asked again: its old answer is
    # not read as part of the new one, neither while it is typed nor after.
    wait_for 'Driver Vas (Ft^3)'
    tm send-keys -t sono -l 2
    expect_row 2 'Driver Vas (Ft^3)               ? 2' "Vas typed over the old answer"
    tm send-keys -t sono Enter
    wait_for 'Driver ELECTRICAL Q (Qes)'
    capture
    [[ ${screen[2]} == 'Driver Vas (Ft^3)               ? 2' ]] || fail "Vas read over the old answer: '${screen[2]}'"
    # Editing within the answer: 044, Left Left, "." gives 0.44; Home,
    # Delete, "0" keeps it; End, "9", Backspace too.
    tm send-keys -t sono -l 044
    tm send-keys -t sono Left Left
    tm send-keys -t sono -l .
    tm send-keys -t sono Home DC
    tm send-keys -t sono -l 0
    tm send-keys -t sono End
    tm send-keys -t sono -l 9
    tm send-keys -t sono BSpace Enter
    wait_for 'Driver MECHANICAL Q (Qms)'
    capture
    [[ ${screen[12]} == ' Driver ELECTRICAL Q (Qes)       ? 0.44' ]] || fail "edited Qes: '${screen[12]}'"
    # Up recalls the earlier answers, newest first, Down goes back: Up Up
    # Down is 0.44 again; Home Delete Delete Right "." makes it 4.4.
    tm send-keys -t sono Up Up
    expect_row 13 ' Driver MECHANICAL Q (Qms)       ? 2' "Up Up did not recall the Vas answer"
    tm send-keys -t sono Down Home DC DC Right
    tm send-keys -t sono -l .
    tm send-keys -t sono Enter
    wait_for 'Driver THERMAL POWER RATING'
    capture
    [[ ${screen[13]} == ' Driver MECHANICAL Q (Qms)       ? 4.4' ]] || fail "recalled and edited Qms: '${screen[13]}'"
    type_line 75
    # Xmax is asked over the longer text of an earlier line.
    wait_for '(Xmax) ?'
    tm send-keys -t sono -l 0.2
    expect_row 8 ' Driver PEAK EXCURSION in inches.(Xmax) ? 0.2' "Xmax typed over old text"
    tm send-keys -t sono Enter
    wait_for 'Driver D.C. RESISTANCE (Re)'
    capture
    [[ ${screen[8]} == ' Driver PEAK EXCURSION in inches.(Xmax) ? 0.2' ]] || fail "Xmax read over old text: '${screen[8]}'"
    # Ctrl+A, Ctrl+K, Ctrl+E and Ctrl+W as in readline: "5 tail", start,
    # right, kill to the end, end, ".5 x y", two words rubbed out: "5.5 ".
    tm send-keys -t sono -l '5 tail'
    tm send-keys -t sono C-a Right C-k C-e
    tm send-keys -t sono -l '.5 x y'
    tm send-keys -t sono C-w C-w
    expect_row 9 ' Driver D.C. RESISTANCE (Re)            ? 5.5' "Ctrl+A, Ctrl+K, Ctrl+E, Ctrl+W"
    tm send-keys -t sono Enter
    wait_for 'Driver PISTON DIAMETER IN INCHES'
    type_line 9.5
    # A window too small: what is typed under the notice answers nothing.
    wait_for 'Enter System Order =>'
    tm resize-window -t sono -x 45 -y 20 >/dev/null
    wait_for 'Please make the window at least 80 x 25'
    # 60 characters in 45 columns: broken between words.
    capture
    [[ ${screen[0]} == 'Please make the window at least 80 x 25 (it' && ${screen[1]} == 'is now 45 x 20).' ]] ||
      fail "the notice is broken inside a word: '${screen[0]}' '${screen[1]}'"
    type_line 5
    sleep 0.3
    tm resize-window -t sono -x 80 -y 25 >/dev/null
    wait_for 'Enter System Order =>'
    sleep 0.3
    capture
    for row in "${screen[@]}"; do
      if [[ $row == *'Enter System Order =>'* && $row != *'Enter System Order =>' ]]; then
        fail "keys typed under the notice reached the prompt: '$row'"
      fi
    done
    # The order is still to be chosen: 4, a box and its tuning, then the
    # output menu (order 5 would ask for its equalizer first).
    type_line 4
    wait_for 'BOX VOLUME'
    type_line 3
    wait_for 'BOX VENT FREQUENCY (Hz.) ?'
    type_line 30
    wait_for 'Choose the type of OUTPUT that you want...'
    check_terminal_after_ctrl_c
    ;;

  sonomain-edit-search)
    # Words at EDIT's record prompt: the drivers that hold them below it,
    # the prompt again on the next row; the number then gives the record's
    # screen as ever.
    wait_for 'Press RETURN to begin'
    type_line ''
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 1
    wait_for 'Your choice ...(1)'
    type_line 4
    wait_for 'Enter the Driver Record Number for EDIT (RETURN to Quit) ?'
    type_line 'b&c 5FG'
    prompt='Enter the Driver Record Number for EDIT (RETURN to Quit) ?'
    expect_row 5 "$prompt" "the prompt again below the drivers found"
    expect_at 1 1 '      EDIT SONOBUILDER DATA'
    expect_at 3 1 "$prompt b&c 5FG"
    expect_at 4 1 ' 296    5FG44-16       B&C Speakers  '
    expect_at 5 1 ' 297    5FG44-8        B&C Speakers  '
    [[ $(tm display-message -p -t sono '#{cursor_y} #{cursor_x}') == "5 $((${#prompt} + 1))" ]] ||
      fail "the cursor is at $(tm display-message -p -t sono '#{cursor_y} #{cursor_x}'), not after the prompt"
    expect_fg 4 2 3 'found drivers in the listing colour (cyan)'
    # Nothing found: said in two rows, broken between words.
    type_line 'no-such-maker'
    expect_row 8 "$prompt" "the prompt again below the words' answer"
    expect_row 6 "No driver's manufacturer or model holds those words; type a record number or" "no driver found"
    expect_row 7 'other words.' "no driver found, its second row"
    type_line 297
    wait_for 'EDIT WHICH ONE OF THESE PARAMETERS ?'
    capture
    expect_at 1 1 'Record Number =>  297'
    expect_at 2 1 '(1)......... Manufacturer  => B&C Speakers'
    expect_at 3 1 '(2)......... Model Number  => 5FG44-8'
    check_terminal_after_ctrl_c
    ;;

  sonomain-term-unset)
    # No TERM: the plain stream on the terminal, said in one line on stderr,
    # each answer shown once (as the terminal echoed it).
    wait_for 'Press RETURN to begin'
    [[ $(tm display-message -p -t sono '#{alternate_on}') == 0 ]] || fail "the plain stream is on the alternate screen"
    type_line ''
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 5
    wait_file "$work/status"
    [[ $(<"$work/status") == 0 ]] || fail "exit status is $(<"$work/status"), expected 0"
    [[ $(<"$work/stderr") == 'sonomain: TERM is not set; using plain text.' ]] ||
      fail "standard error: '$(<"$work/stderr")'"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings changed"
    ;;

  sonomain-no-color)
    # NO_COLOR: the same screen, every cell in the terminal's own colour.
    wait_for 'Press RETURN to begin'
    type_line ''
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 1
    wait_for 'Your choice ...(1)'
    capture
    expect_at 2 5 'Automatic Parameter Entry'
    expect_at 11 20 '(1)..... LIST current Drivers in database.'
    for cell in '2 5' '5 2' '11 20' '23 20'; do
      read -r r c <<<"$cell"
      [[ $(fg_at "$r" "$c") == default ]] || fail "colour at row $r column $c with NO_COLOR: $(fg_at "$r" "$c")"
    done
    type_line 6
    wait_for 'ENTER (1) For AUTOMATIC Parameter Entry.'
    type_line 5
    wait_file "$work/status"
    [[ $(<"$work/status") == 0 ]] || fail "exit status is $(<"$work/status"), expected 0"
    ;;

  filtdraw-term-dumb)
    wait_for 'D (Damping factor [.2--1.414]?'
    type_line 0.5
    wait_for 'EQ Center frequency, Hz.)'
    capture
    # The answer once, as typed (the value below it is filtdraw's own).
    expect_at 3 1 "$(printf '%44s' '')D (Damping factor [.2--1.414]? 0.5"
    [[ ${screen[2]} == *'? 0.5' ]] || fail "the answer is shown twice: '${screen[2]}'"
    expect_at 5 45 'EQ Center frequency, Hz.)    ?'
    [[ $(printf '%s\n' "${screen[@]}" | grep -c $'\e') == 0 ]] || fail "escape sequences in the plain stream"
    tm send-keys -t sono C-c
    wait_file "$work/status"
    [[ $(<"$work/status") == 130 ]] || fail "exit status after Ctrl+C is $(<"$work/status"), expected 130"
    [[ $(<"$work/stderr") == 'filtdraw: the terminal type dumb cannot place the cursor; using plain text.' ]] ||
      fail "standard error: '$(<"$work/stderr")'"
    ;;

  *)
    echo "unknown program $program"
    exit 2
    ;;
esac

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: $program in an 80x25 terminal"
