#include "console/plain_console.h"

#include <unistd.h>

#include <cerrno>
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

}  // namespace

PlainConsole::PlainConsole(int in_fd, std::FILE* out)
    : in_fd_(in_fd), out_(out), echoing_terminal_(isatty(in_fd) == 1 && isatty(fileno(out)) == 1) {}

PlainConsole::~PlainConsole() {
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
  out_row_ = this->row();
  out_col_ = this->col();
}

void PlainConsole::OnLineEnd() {
  if (echoed_by_terminal_) {
    echoed_by_terminal_ = false;
  } else {
    std::fputc('\n', out_);
  }
  line_open_ = false;
  out_row_ = row();
  out_col_ = 1;
}

void PlainConsole::OnClear() {
  if (line_open_) std::fputc('\n', out_);
  line_open_ = false;
  out_row_ = 1;
  out_col_ = 1;
}

void PlainConsole::OnPrompt() { std::fflush(out_); }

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
