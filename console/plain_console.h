// The plain stream: the screen's text as a stream of lines, without escape
// sequences, for pipes and scripts. A line end is a newline; a move forward
// on the same row pads with blanks; a move to another row starts a new line;
// what was read at a prompt is echoed after it, unless input and output are
// a terminal, which has shown it already. Input is read one byte at a
// time, never ahead of the current line, so a child process started later
// sees the rest of it.
#ifndef CONSOLE_PLAIN_CONSOLE_H_
#define CONSOLE_PLAIN_CONSOLE_H_

#include <cstdio>
#include <string>

#include "console/console.h"

namespace sono {

class PlainConsole : public Console {
 public:
  // in_fd is read with read(2); out receives the text.
  PlainConsole(int in_fd, std::FILE* out);
  ~PlainConsole() override;

 protected:
  std::optional<std::string> ReadLine() override;
  void OnText(int row, int col, std::string_view text) override;
  void OnLineEnd() override;
  void OnClear() override;
  void OnPrompt() override;

 private:
  void MoveTo(int row, int col);

  int in_fd_;
  std::FILE* out_;
  int out_row_ = 1;  // where the stream stands, in screen terms
  int out_col_ = 1;
  bool line_open_ = false;  // something was written on the current line
  bool echoing_terminal_ = false;  // input and output are a terminal, which echoes what is typed
  bool echoed_by_terminal_ = false;  // the answer just read, and its line end, are on show
};

}  // namespace sono

#endif  // CONSOLE_PLAIN_CONSOLE_H_
