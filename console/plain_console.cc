#include "console/plain_console.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "records/code_page.h"

namespace sono {

namespace {

std::string Utf8(char32_t u) {
  std::string out;
  AppendUtf8(u, out);
  return out;
}

// The character set of the locale the environment names, as setlocale
// would find it: LC_ALL, else LC_CTYPE, else LANG.
bool LocaleTakesUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

PlainConsole::PlainConsole(int in_fd, std::FILE* out)
    : in_fd_(in_fd),
      out_(out),
      echoing_terminal_(isatty(in_fd) == 1 && isatty(fileno(out)) == 1),
      utf8_(LocaleTakesUtf8()) {}

PlainConsole::~PlainConsole() {
  OnProgressDone();
  OnLeaveScreen();
  if (line_open_) std::fputc('\n', out_);
  std::fflush(out_);
}

void PlainConsole::MoveTo(int row, int col) {
  if (row != out_row_ || col < out_col_) {
    if (line_open_ || row == out_row_) std::fputc('\n', out_);
    line_open_ = false;
    out_col_ = 1;
  }
  out_row_ = row;
  for (; out_col_ < col; ++out_col_) std::fputc(' ', out_);
  if (col > 1) line_open_ = true;
}

void PlainConsole::OnText(int row, int col, std::string_view text) {
  if (echoed_by_terminal_) {
    out_row_ = this->row();
    out_col_ = this->col();
    return;
  }
  if (graphics_mode() && !graphics_answer_) {
    held_.push_back({row, col, std::string(text), false});
    return;
  }
  if (in_progress()) {
    progress_pending_ = true;
    progress_row_ = row;
    progress_col_ = col;
    progress_text_.assign(text);
    return;
  }
  WriteText(row, col, text, this->row(), this->col());
}

void PlainConsole::WriteText(int row, int col, std::string_view text, int after_row, int after_col) {
  MoveTo(row, col);
  // A control byte in a text (a driver's name from someone's update file can
  // hold an escape sequence) is shown as its symbol, as the terminal view
  // shows it, never sent to whatever the stream goes to.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ch >= 0x20 && ch != 0x7F) continue;
    std::fwrite(text.data() + start, 1, i - start, out_);
    const std::string symbol = Utf8(ConsoleCharToUnicode(ch));
    std::fwrite(symbol.data(), 1, symbol.size(), out_);
    start = i + 1;
  }
  std::fwrite(text.data() + start, 1, text.size() - start, out_);
  line_open_ = true;
  out_row_ = after_row;
  out_col_ = after_col;
}

void PlainConsole::OnLineEnd() {
  if (echoed_by_terminal_) {
    echoed_by_terminal_ = false;
    graphics_answer_ = false;
    line_open_ = false;
    out_row_ = row();
    out_col_ = 1;
    return;
  }
  if (graphics_mode() && !graphics_answer_) {
    held_.push_back({row(), 1, "", true});
    return;
  }
  if (in_progress()) return;
  graphics_answer_ = false;
  EndLine(row());
}

void PlainConsole::EndLine(int next_row) {
  std::fputc('\n', out_);
  line_open_ = false;
  out_row_ = next_row;
  out_col_ = 1;
}

void PlainConsole::OnProgressDone() {
  if (!progress_pending_) return;
  progress_pending_ = false;
  WriteText(progress_row_, progress_col_, progress_text_, progress_row_,
            progress_col_ + static_cast<int>(progress_text_.size()));
  EndLine(row());
}

void PlainConsole::FlushGraphics(bool at_prompt) {
  const uint64_t drawing = graphics().drawing_version();
  if (drawing != shown_drawing_) {
    held_.clear();
    shown_drawing_ = drawing;
    ShowGraphics(at_prompt);
    return;
  }
  for (const Held& h : held_) {
    if (h.line_end) {
      EndLine(h.row);
    } else {
      WriteText(h.row, h.col, h.text, h.row, h.col + static_cast<int>(h.text.size()));
    }
  }
  held_.clear();
  graphics_answer_ = at_prompt;
}

void PlainConsole::OnLeaveScreen() {
  if (!graphics_mode()) return;
  graphics_answer_ = false;
  FlushGraphics(false);
  graphics_answer_ = false;
}

void PlainConsole::ShowGraphics(bool at_prompt) {
  if (line_open_) std::fputc('\n', out_);
  const GraphicsScreen& g = graphics();
  // Each row as text, blanks at its end left out.
  auto row_text = [&](int r, int end) {
    std::string line;
    size_t kept = 0;  // bytes up to the last cell that is not blank
    for (int c = 1; c <= end; ++c) {
      const uint8_t text = g.CellText(r, c);
      if (text != 0 && text != ' ' && text != 0xFF) {
        line += text >= 0x20 && text < 0x7F ? std::string(1, static_cast<char>(text))
                                            : Utf8(ConsoleCharToUnicode(text));
      } else if (utf8_) {
        line += Utf8(BrailleCell(g, r, c));
      } else {
        line += AsciiCell(g, r, c);
      }
      if (line.back() != ' ') kept = line.size();
    }
    return std::make_pair(line, kept);
  };
  int last = kRows;
  while (last > 0 && row_text(last, kCols).second == 0) --last;
  const int prompt_row = std::min(row(), kRows);
  const int prompt_end = std::min(col(), kCols + 1) - 1;
  // A prompt below everything else is the picture's last row; one with the
  // drawing below it comes again after the picture.
  const bool prompt_last = at_prompt && prompt_row >= last;
  const int rows = prompt_last ? prompt_row - 1 : last;
  for (int r = 1; r <= rows; ++r) {
    auto [line, kept] = row_text(r, kCols);
    line.resize(kept);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out_);
  }
  if (at_prompt) {
    // The prompt as it stands, up to the cursor, where the answer follows.
    const std::string line = row_text(prompt_row, prompt_end).first;
    std::fwrite(line.data(), 1, line.size(), out_);
  }
  line_open_ = at_prompt;
  out_row_ = at_prompt ? row() : 1;
  out_col_ = at_prompt ? col() : 1;
  graphics_answer_ = at_prompt;
}

void PlainConsole::OnClear() {
  if (line_open_) std::fputc('\n', out_);
  line_open_ = false;
  out_row_ = 1;
  out_col_ = 1;
}

void PlainConsole::OnPrompt() {
  if (graphics_mode()) FlushGraphics(true);
  std::fflush(out_);
}

std::optional<std::string> PlainConsole::ReadLine() {
  // One byte at a time: whatever follows this line stays unread for the
  // next prompt or for a child process.
  std::string line;
  for (;;) {
    char ch;
    ssize_t n = ::read(in_fd_, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (ch == '\n') break;
    if (line.size() < 4096) line += ch;  // the console cuts to its own limit
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A terminal has echoed the line and its end as it was typed.
  echoed_by_terminal_ = echoing_terminal_;
  // The answer is echoed after the prompt by the console's own printing;
  // the stream then shows prompt and answer on one line.
  return line;
}

}  // namespace sono
