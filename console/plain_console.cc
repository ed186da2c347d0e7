#include "console/plain_console.h"

#include <unistd.h>

#include <cerrno>

namespace sono {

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
  std::fwrite(text.data(), 1, text.size(), out_);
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
