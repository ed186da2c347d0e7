// The console on a real terminal. The virtual screen of Console is the
// truth; this back end keeps a copy of what the terminal shows and sends
// only the cells that differ, at most every kRedrawInterval while output
// runs and at once when the program waits for input.
#include "console/terminal_console.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/line_editor.h"
#include "console/word_wrap.h"
#include "records/code_page.h"

namespace sono {

namespace {

// For a terminal whose locale cannot show Unicode.
char AsciiFallback(char32_t u) {
  if (u < 0x7F) return static_cast<char>(u);
  if (u == 0x2502 || u == 0x2551) return '|';
  if (u == 0x2500 || u == 0x2550) return '-';
  if (u >= 0x2500 && u < 0x2580) return '+';
  if (u >= 0x2580 && u < 0x25A0) return '#';
  if (u >= 0x2800 && u < 0x2900) return u == 0x2800 ? ' ' : '*';
  return '?';
}

// Console colour numbers (IBM order: blue is 1, red is 4) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr auto kRedrawInterval = std::chrono::milliseconds(30);

// What one terminal cell shows.
struct Shown {
  char32_t ch = 0;  // 0: unknown, must be drawn
  uint8_t fg = 0;   // 0..31 as in Cell
  uint8_t bg = 0;
  bool operator==(const Shown&) const = default;
};

// State that the signal handlers need: written once at start, read only.
struct SavedTerminal {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t suspended = 0;
  bool have_termios = false;
  struct termios termios {};
  std::string restore;  // escape sequences that end the full-screen mode
};
SavedTerminal g_saved;

// Async-signal-safe: no curses, only tcsetattr and write.
void RestoreTerminalFromSignal() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  if (!g_saved.restore.empty()) {
    ssize_t ignored = write(STDOUT_FILENO, g_saved.restore.data(), g_saved.restore.size());
    (void)ignored;
  }
  if (g_saved.have_termios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved.termios);
}

void OnBreakSignal(int sig) {
  // While a child shell has the terminal, its Ctrl+C is not ours.
  if (g_saved.suspended && sig == SIGINT) return;
  RestoreTerminalFromSignal();
  if (sig == SIGINT) _exit(130);
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnCrashSignal(int sig) {
  RestoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  if (g_saved.active && !isendwin()) endwin();
  g_saved.active = 0;
}

std::string TermString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  void PrintLastScreen() const;

  void Pause(long count) override;
  void Suspend() override;
  void Resume() override;

 protected:
  std::optional<std::string> ReadLine() override;
  void OnChange() override;
  void OnPrompt() override { Draw(); }

 private:
  std::optional<LineEditor::Key> ReadEscapeSequence();
  bool WindowTooSmall() const;
  void Draw();
  void DrawScreen();
  void DrawSmallWindowNotice();
  struct InputView {
    int start = 0;   // screen index (row * 80 + column, from 0) of its first character
    int length = 0;  // characters shown
    int skip = 0;    // characters scrolled out at its start
  };
  InputView Input() const;
  Shown Wanted(int row, int col) const;
  void PutCell(int row, int col, const Shown& cell);
  short PairFor(short fg, short bg);
  void InvalidateAll();
  void PlaceInputCursor();
  void Break();

  std::array<Shown, kRows * kCols> shown_{};
  bool small_notice_shown_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
  bool unicode_ = true;
  bool colours_ = false;
  std::map<std::pair<short, short>, short> pairs_;
  // The line being typed, drawn over the screen from the cursor on.
  bool reading_ = false;
  LineEditor editor_{kMaxLine};
};

TerminalConsole::TerminalConsole() {
  std::setlocale(LC_ALL, "");
  unicode_ = MB_CUR_MAX > 1;
  if (tcgetattr(STDIN_FILENO, &g_saved.termios) == 0) g_saved.have_termios = true;
  initscr();
  // cbreak, not raw: Ctrl+C stays a signal, so it ends the program at once
  // even during a pause or a long output, not only at a prompt.
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  // NO_COLOR set and not empty: the same screens without colour.
  const char* no_colour = std::getenv("NO_COLOR");
  if (has_colors() && (no_colour == nullptr || *no_colour == '\0')) {
    start_color();
    colours_ = true;
  }
  g_saved.restore = TermString("sgr0") + TermString("cnorm") + TermString("rmkx") + TermString("rmcup");
  g_saved.active = 1;
  static bool at_exit_set = false;
  if (!at_exit_set) {
    std::atexit(RestoreAtExit);
    at_exit_set = true;
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, OnBreakSignal);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) signal(sig, OnCrashSignal);
  clear();
  InvalidateAll();
  Draw();
}

TerminalConsole::~TerminalConsole() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) {
    signal(sig, SIG_DFL);
  }
  if (g_saved.active) {
    endwin();
    g_saved.active = 0;
    if (!graphics_mode()) PrintLastScreen();
  }
}

// endwin() leaves the alternate screen, which takes the program's last
// screen with it: a merge's count or the sort's closing words would vanish
// as the program ends. So the text screen is written once more to the
// normal screen, down to its last row that is not blank. Ctrl+C leaves by
// the signal path and shows nothing.
void TerminalConsole::PrintLastScreen() const {
  const ScreenImage& image = screen();
  int last_row = kRows;
  while (last_row > 0 && image.Row(last_row).empty()) --last_row;
  std::string out;
  for (int r = 1; r <= last_row; ++r) {
    for (unsigned char ch : image.Row(r)) {
      char32_t u = ConsoleCharToUnicode(ch);
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      size_t n = unicode_ ? std::wcrtomb(bytes, static_cast<wchar_t>(u), &state) : static_cast<size_t>(-1);
      if (n == static_cast<size_t>(-1)) {
        out += AsciiFallback(u);
      } else {
        out.append(bytes, n);
      }
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void TerminalConsole::InvalidateAll() { shown_.fill(Shown{}); }

short TerminalConsole::PairFor(short fg, short bg) {
  auto key = std::make_pair(fg, bg);
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  short pair = 0;
  // Pair 0 is the terminal's default; the rest are made as they are needed.
  if (static_cast<int>(pairs_.size()) + 1 < COLOR_PAIRS) {
    pair = static_cast<short>(pairs_.size() + 1);
    init_pair(pair, fg, bg);
  }
  pairs_[key] = pair;
  return pair;
}

void TerminalConsole::PutCell(int row, int col, const Shown& cell) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  int fg = cell.fg & 15;
  if (cell.fg >= 16) attrs |= A_BLINK;
  if (colours_) {
    short curses_fg = kCursesColour[fg & 7];
    if (fg >= 8) {
      if (COLORS >= 16) {
        curses_fg = static_cast<short>(curses_fg + 8);
      } else {
        attrs |= A_BOLD;
      }
    }
    pair = PairFor(curses_fg, kCursesColour[cell.bg & 7]);
  } else {
    if (fg >= 8) attrs |= A_BOLD;
    if (cell.bg != 0) attrs |= A_REVERSE;
  }
  wchar_t text[2] = {static_cast<wchar_t>(cell.ch), 0};
  if (!unicode_) text[0] = static_cast<wchar_t>(AsciiFallback(cell.ch));
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

// The typed line runs on from the cursor, over the following rows; when it
// is longer than the rest of the screen, its end is what shows, or as much
// before it as keeps the cursor in view.
TerminalConsole::InputView TerminalConsole::Input() const {
  InputView view;
  const std::string& text = editor_.text();
  view.start = std::min((row() - 1) * kCols + (std::min(col(), kCols + 1) - 1), kRows * kCols - 1);
  int room = std::max(1, kRows * kCols - 1 - view.start);
  view.length = std::min(static_cast<int>(text.size()), room);
  view.skip = std::min(static_cast<int>(text.size()) - view.length, static_cast<int>(editor_.cursor()));
  return view;
}

Shown TerminalConsole::Wanted(int row, int col) const {
  const int index = (row - 1) * kCols + (col - 1);
  if (reading_) {
    InputView view = Input();
    if (index >= view.start && index < view.start + view.length) {
      auto ch = static_cast<uint8_t>(editor_.text()[view.skip + index - view.start]);
      if (graphics_mode()) return Shown{ConsoleCharToUnicode(ch), 15, 0};
      return Shown{ConsoleCharToUnicode(ch), static_cast<uint8_t>(foreground()), static_cast<uint8_t>(background())};
    }
    // The rest of the answer's row is blank while it is typed, as it will
    // be once the answer is read.
    const int row_end = (view.start / kCols + 1) * kCols;
    if (!graphics_mode() && index >= view.start + view.length && index < row_end) {
      return Shown{U' ', static_cast<uint8_t>(foreground()), static_cast<uint8_t>(background())};
    }
  }
  if (graphics_mode()) {
    // The graphics screen is two-colour: white on black.
    uint8_t text = graphics().CellText(row, col);
    if (text != 0 && text != ' ' && text != 0xFF) return Shown{ConsoleCharToUnicode(text), 15, 0};
    return Shown{BrailleCell(graphics(), row, col), 15, 0};
  }
  const Cell& cell = At(row, col);
  return Shown{ConsoleCharToUnicode(cell.ch), cell.fg, cell.bg};
}

void TerminalConsole::PlaceInputCursor() {
  InputView view = Input();
  int at = reading_ ? static_cast<int>(editor_.cursor()) - view.skip : 0;
  int pos = std::min(view.start + at, kRows * kCols - 1);
  move(pos / kCols, pos % kCols);
}

void TerminalConsole::DrawSmallWindowNotice() {
  if (!small_notice_shown_) {
    erase();
    InvalidateAll();
    small_notice_shown_ = true;
  }
  std::string notice = "Please make the window at least 80 x 25 (it is now " + std::to_string(COLS) + " x " +
                       std::to_string(LINES) + ").";
  attrset(A_NORMAL);
  // Broken between words to the width there is.
  const std::vector<std::string> notice_rows = WrapWords(notice, static_cast<size_t>(std::max(COLS, 1)));
  for (int row = 0; row < static_cast<int>(notice_rows.size()) && row < LINES; ++row) {
    move(row, 0);
    clrtoeol();
    mvaddstr(row, 0, notice_rows[row].c_str());
  }
}

void TerminalConsole::DrawScreen() {
  if (small_notice_shown_) {
    erase();
    InvalidateAll();
    small_notice_shown_ = false;
    // Keys typed while the notice was shown were meant for no prompt.
    flushinp();
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      Shown want = Wanted(r, c);
      Shown& have = shown_[(r - 1) * kCols + (c - 1)];
      if (want == have) continue;
      PutCell(r, c, want);
      have = want;
    }
  }
  PlaceInputCursor();
}

void TerminalConsole::Draw() {
  if (!g_saved.active) return;
  if (WindowTooSmall()) {
    DrawSmallWindowNotice();
  } else {
    DrawScreen();
  }
  refresh();
  last_draw_ = std::chrono::steady_clock::now();
}

void TerminalConsole::OnChange() {
  if (std::chrono::steady_clock::now() - last_draw_ >= kRedrawInterval) Draw();
}

void TerminalConsole::Pause(long count) {
  Draw();
  long us = std::clamp(count, 0L, 10000L) * 40;
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void TerminalConsole::Suspend() {
  if (!g_saved.active) return;
  def_prog_mode();
  endwin();
  g_saved.suspended = 1;
}

void TerminalConsole::Resume() {
  if (!g_saved.active) return;
  g_saved.suspended = 0;
  reset_prog_mode();
  // Redraw everything: the child may have left anything on the terminal.
  clearok(curscr, TRUE);
  InvalidateAll();
  Draw();
}

void TerminalConsole::Break() {
  endwin();
  g_saved.active = 0;
  std::exit(130);
}

// A key whose sequence the terminal description does not know (Home as
// ESC [ 1 ~ under a TERM that expects ESC O H, say) reaches us byte by byte;
// its bytes are already waiting, so take them now rather than type "[1~".
// The editing keys among them are returned; the others are dropped.
std::optional<LineEditor::Key> TerminalConsole::ReadEscapeSequence() {
  using Key = LineEditor::Key;
  std::optional<Key> result;
  nodelay(stdscr, TRUE);
  wint_t key = 0;
  int kind = get_wch(&key);
  if (kind == OK && (key == '[' || key == 'O')) {
    const bool csi = key == '[';
    // CSI: parameter and intermediate bytes, then one final byte; SS3: one byte.
    std::string params;
    while ((kind = get_wch(&key)) == OK && csi && key >= 0x20 && key <= 0x3F) params += static_cast<char>(key);
    if (kind == OK) {
      const std::string number = params.substr(0, params.find(';'));
      switch (key) {
        case 'A': result = Key::kUp; break;
        case 'B': result = Key::kDown; break;
        case 'C': result = Key::kRight; break;
        case 'D': result = Key::kLeft; break;
        case 'H': result = Key::kHome; break;
        case 'F': result = Key::kEnd; break;
        case '~':
          if (number == "1" || number == "7") result = Key::kHome;
          if (number == "4" || number == "8") result = Key::kEnd;
          if (number == "3") result = Key::kDelete;
          break;
        default: break;
      }
    }
  } else if (kind == KEY_CODE_YES) {
    ungetch(static_cast<int>(key));  // ESC alone, then a known key
  } else if (kind == OK) {
    unget_wch(static_cast<wchar_t>(key));  // ESC alone, then an ordinary key (Alt+key)
  }
  nodelay(stdscr, FALSE);
  return result;
}

// The editing key that a key code of the terminal description stands for.
std::optional<LineEditor::Key> EditingKey(wint_t code) {
  using Key = LineEditor::Key;
  switch (code) {
    case KEY_LEFT: return Key::kLeft;
    case KEY_RIGHT: return Key::kRight;
    case KEY_HOME: return Key::kHome;
    case KEY_END: return Key::kEnd;
    case KEY_BACKSPACE: return Key::kBackspace;
    case KEY_DC: return Key::kDelete;
    case KEY_UP: return Key::kUp;
    case KEY_DOWN: return Key::kDown;
    default: return std::nullopt;
  }
}

bool TerminalConsole::WindowTooSmall() const { return LINES < kRows || COLS < kCols; }

std::optional<std::string> TerminalConsole::ReadLine() {
  using Key = LineEditor::Key;
  reading_ = true;
  editor_.Begin();
  Draw();
  int errors = 0;
  for (;;) {
    wint_t key = 0;
    int kind = get_wch(&key);
    if (kind == ERR) {
      // A terminal that is gone answers ERR at once, for ever.
      if (++errors > 100) {
        reading_ = false;
        return std::nullopt;
      }
      continue;
    }
    errors = 0;
    if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
      // Redraw everything: the terminal may have been resized.
      clear();
      InvalidateAll();
      Draw();
      continue;
    }
    // The prompt is not in view while the notice asks for a larger window:
    // what is typed then answers nothing.
    if (WindowTooSmall()) continue;
    std::optional<Key> edit;
    bool changed = true;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_ENTER) break;
      edit = EditingKey(key);
      changed = edit.has_value();
    } else if (key == 27) {
      edit = ReadEscapeSequence();
      changed = edit.has_value();
    } else if (key == 3) {
      Break();
    } else if (key == 4) {
      if (editor_.text().empty()) {
        reading_ = false;
        Draw();
        return std::nullopt;
      }
      changed = false;
    } else if (key == '\r' || key == '\n') {
      break;
    } else if (key == 8 || key == 127) {
      edit = Key::kBackspace;
    } else if (key == 21) {  // Ctrl+U: start the line again
      edit = Key::kClear;
    } else if (key == 1) {  // Ctrl+A, Ctrl+E, Ctrl+W, Ctrl+K as in readline
      edit = Key::kHome;
    } else if (key == 5) {
      edit = Key::kEnd;
    } else if (key == 23) {
      edit = Key::kRubOutWord;
    } else if (key == 11) {
      edit = Key::kKillToEnd;
    } else if (uint8_t ch = UnicodeToConsoleChar(static_cast<char32_t>(key)); ch != 0) {
      editor_.Insert(static_cast<char>(ch));
    } else {
      changed = false;
    }
    if (edit) editor_.Press(*edit);
    if (changed) Draw();
  }
  std::string line = editor_.Finish();
  reading_ = false;
  return line;
}

}  // namespace

std::optional<std::string> TerminalUnusable() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    return std::string("the terminal type ") + term + " is not known";
  }
  const bool addressable = !TermString("cup").empty();
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!addressable) return std::string("the terminal type ") + term + " cannot place the cursor";
  return std::nullopt;
}

std::unique_ptr<Console> MakeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace sono
