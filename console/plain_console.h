// The plain stream: the screen's text as a stream of lines, without escape
// sequences, for pipes and scripts. A line end is a newline; a move forward
// on the same row pads with blanks; a move to another row starts a new line;
// what was read at a prompt is echoed after it, unless input and output are
// a terminal, which has shown it already. A progress line rewritten in
// place is shown once, as it stands at the end. A graphics screen with a
// drawing on it is shown whole when the program waits with it or leaves it:
// rows of text, its labels as text and its drawing as braille dots where
// the locale takes UTF-8 (else ASCII marks), a prompt on the last row shown;
// without a new drawing its text streams as the text screen's does. Input
// is read one byte at a
// time, never ahead of the current line, so a child process started later
// sees the rest of it.
#ifndef CONSOLE_PLAIN_CONSOLE_H_
#define CONSOLE_PLAIN_CONSOLE_H_

#include <cstdio>
#include <string>
#include <vector>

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
  void OnProgressDone() override;
  void OnLeaveScreen() override;

 private:
  void MoveTo(int row, int col);
  // Text at (row, col), after which the screen's cursor stands at
  // (after_row, after_col); a line end after which it stands on next_row.
  void WriteText(int row, int col, std::string_view text, int after_row, int after_col);
  void EndLine(int next_row);
  // Every row down to the last that is not blank; at a prompt, then its row
  // up to the cursor (once: the last row when nothing stands below it).
  void ShowGraphics(bool at_prompt);
  // The graphics screen's text as it was printed, or the whole screen when
  // it holds a drawing not shown yet.
  void FlushGraphics(bool at_prompt);

  int in_fd_;
  std::FILE* out_;
  int out_row_ = 1;  // where the stream stands, in screen terms
  int out_col_ = 1;
  bool line_open_ = false;  // something was written on the current line
  bool echoing_terminal_ = false;  // input and output are a terminal, which echoes what is typed
  bool echoed_by_terminal_ = false;  // the answer just read, and its line end, are on show
  bool utf8_ = false;  // the locale takes UTF-8: plots in braille
  bool graphics_answer_ = false;  // the graphics screen is shown; its answer goes after it
  uint64_t shown_drawing_ = 0;  // drawing_version() of the graphics screen last shown
  // Text printed on the graphics screen, held until it is known whether the
  // screen is shown whole. An empty text with line_end set is a line end.
  struct Held {
    int row, col;
    std::string text;
    bool line_end;
  };
  std::vector<Held> held_;
  // The last progress line, not yet written.
  bool progress_pending_ = false;
  int progress_row_ = 0, progress_col_ = 0;
  std::string progress_text_;
};

}  // namespace sono

#endif  // CONSOLE_PLAIN_CONSOLE_H_
