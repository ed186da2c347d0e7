// The 25x80 colour text console that every program of the suite writes to.
//
// Console keeps the virtual screen (characters and colours of every cell, the
// cursor, the graphics screen) and implements the printing and input rules
// once; the back ends differ only in how they show it and where answers come
// from:
//   TerminalConsole  a real terminal (ncursesw), see terminal_console.h
//   PlainConsole     a plain text stream for pipes and scripts, plain_console.h
//   ScriptedConsole  in-process answers for tests, scripted_console.h
//
// Rows and columns count from 1. Text is 8-bit console characters (ASCII in
// the programs' own texts, any byte in stored driver names).
#ifndef CONSOLE_CONSOLE_H_
#define CONSOLE_CONSOLE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/graphics.h"

namespace sono {

// Number and text prompts: followed by "? " or by nothing.
enum class Ask { kQuestion, kNoQuestion };

// Thrown by every input function when the input is closed (end of file). The
// program's main() reports it in one line and exits non-zero.
class InputClosed : public std::runtime_error {
 public:
  InputClosed() : std::runtime_error("input closed") {}
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // 0..31; 16..31 are the blinking forms of 0..15
  uint8_t bg = 0;  // 0..7
  bool operator==(const Cell&) const = default;
};

struct ScreenImage {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  std::array<Cell, kRows * kCols> cells;
  const Cell& at(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
  Cell& at(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  // Row text, 80 characters with trailing blanks removed.
  std::string Row(int row) const;
  // All 25 rows, each ended by '\n', trailing blanks removed.
  std::string Text() const;
  // One character per cell: foreground as hex digit 0-f, or g-v for the
  // blinking forms; then a blank and the background digit grid. For logs.
  std::string ColourGrid() const;
};

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr size_t kMaxLine = 255;

  Console();
  virtual ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Screen modes -------------------------------------------------------
  // The 80-column colour text screen; switching from graphics clears it.
  void SelectTextScreen();
  // The 640x200 two-colour screen with 80 text columns; always cleared.
  // `picture` says what it is going to show ("bode", "diagram"): saved
  // pictures are named after it.
  void SelectGraphicsScreen(std::string_view picture = "screen");
  bool graphics_mode() const { return graphics_mode_; }
  GraphicsScreen& graphics() { return graphics_; }
  const GraphicsScreen& graphics() const { return graphics_; }

  // --- Output -------------------------------------------------------------
  void Clear();
  void Locate(int row, int col);
  // Foreground, background and border, each the nearest whole number.
  // Foreground 0..31 (16 and up blink), background and border 0..7; values
  // outside are wrapped into range.
  void SetColour(double fg, double bg, double border);
  void SetForeground(double fg);
  void SetColours(double fg, double bg);  // border unchanged
  void Print(std::string_view text);      // no line end
  void PrintLine(std::string_view text = "");
  void NewLine();
  // Move to column c of the current line: nothing when already there, blanks
  // up to it when before it, column c of the next line when past it.
  void Column(int col);
  // The print zones of 14 columns (1, 15, 29, 43, 57, 71).
  void NextZone();
  // Print a number in the standard number form (no line end).
  void PrintNumber(double value);
  // How far a long step has come: `text` at (row, col), then a line end,
  // each call over the one before. A stream back end shows only the last
  // one, when ProgressDone() is called or the next prompt comes.
  void ProgressLine(int row, int col, std::string_view text);
  void ProgressDone();

  // --- Input --------------------------------------------------------------
  // Number prompt; refuses text that is not a number and asks again.
  float InputNumber(std::string_view prompt, Ask ask);
  // 16-bit whole number, a fraction rounded; out of range asks again.
  int InputRecordNumber(std::string_view prompt, Ask ask);
  // A number prompt that also takes words (a name to look for): a number,
  // or an empty answer as 0, comes back in `number`; any other answer in
  // `words`, trimmed. A number too large to keep is refused and asked again.
  // `whole`: read as a record number (InputRecordNumber).
  struct NumberOrWords {
    std::optional<float> number;
    std::string words;
  };
  NumberOrWords InputNumberOrWords(std::string_view prompt, Ask ask, bool whole = false);
  // One text item: the answer without leading and trailing blanks.
  std::string InputText(std::string_view prompt, Ask ask);
  // Whole line as typed (cut to 255 characters); no question mark is added.
  std::string InputLine(std::string_view prompt);

  // Blanks what the last answer shows on the screen, from where it starts to
  // the end of its row (and any further cells it ran into), for a screen
  // that asks again at the same place: the next answer is then not typed
  // over the refused one's tail. The cursor does not move.
  void RubOutAnswer();
  // Blanks a whole row in the current colours, as RubOutAnswer does: what a
  // stream back end has written stays written. The cursor does not move.
  void BlankRow(int row);

  // A wait of `count` steps (40 us each, at most 0.4 s): short on a terminal, nothing
  // in the plain stream and in tests.
  virtual void Pause(long count) { (void)count; }

  // --- State, for tests, logs and back ends -------------------------------
  int row() const { return row_; }
  int col() const { return col_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  int border() const { return border_; }
  const ScreenImage& screen() const { return screen_; }
  std::string Row(int row) const { return screen_.Row(row); }
  const Cell& At(int row, int col) const { return screen_.at(row, col); }

  // --screen-log: the whole screen is appended to this file at every prompt
  // and when the program ends. --save-graphics: every graphics screen is
  // written as a PNG into this folder when the program waits, named by what
  // it shows and numbered in the order of the run ("bode-001.png",
  // "excursion-002.png"), the numbers going on after those already there.
  void set_screen_log(std::string path) { screen_log_ = std::move(path); }
  void set_graphics_dir(std::string dir) { graphics_dir_ = std::move(dir); }
  void LogScreen(std::string_view why);
  // The first of the console's files that could not be written all (the
  // screen log, a saved picture), with why, for the program to say at its
  // end; "" when every one was.
  const std::string& output_failure() const { return output_failure_; }

  // Text printed from the cursor and broken at blanks so that no word is
  // split at the end of a row; each further line starts in the column where
  // the text started. Only a word longer than the room is broken. No line
  // end after it.
  void PrintWrapped(std::string_view text);

  // A message outside the screen's own texts (a printer that failed, ...):
  // printed on lines of its own, wrapped between words.
  void Notice(std::string_view text);

  // Give the real terminal to a child process and take it back afterwards.
  virtual void Suspend() {}
  virtual void Resume() {}

 protected:
  // One line typed by the user, without its line end; nothing at end of
  // input. The back end shows the typed characters as it sees fit; the
  // console then writes the answer into the screen after the prompt.
  virtual std::optional<std::string> ReadLine() = 0;

  // Hooks for back ends that follow the output as a stream.
  virtual void OnText(int row, int col, std::string_view text) { (void)row, (void)col, (void)text; }
  virtual void OnLineEnd() {}
  virtual void OnClear() {}
  // The screen is about to be cleared, or the graphics screen left.
  virtual void OnLeaveScreen() {}
  // The screen changed; a display may redraw now or later.
  virtual void OnChange() {}
  // ProgressLine's text is being printed; the step it tells of is done.
  bool in_progress() const { return in_progress_; }
  virtual void OnProgressDone() {}
  // Waiting for input: a display must be up to date now.
  virtual void OnPrompt() {}

 private:
  std::string ReadAnswer(std::string_view prompt, Ask ask);
  void PutChar(uint8_t ch);
  void LineFeed();
  void Scroll();
  void SaveGraphics();
  // Blanks count cells from (row, col) on, in the current colours, without
  // telling the stream back ends: what they wrote stays written.
  void BlankCells(int row, int col, int count);

  ScreenImage screen_;
  GraphicsScreen graphics_;
  bool graphics_mode_ = false;
  int row_ = 1;
  int col_ = 1;
  bool pending_wrap_ = false;  // the last print filled column 80
  int fg_ = 7;
  int bg_ = 0;
  int border_ = 0;
  std::string screen_log_;
  std::string output_failure_;
  std::string graphics_dir_;
  int answer_row_ = 0;  // where the last answer starts; 0 before the first
  int answer_col_ = 0;
  int answer_cells_ = 0;  // cells it covers, from its start to the end of its last row
  long answer_scrolls_ = 0;  // scrolls_ when it was read
  long scrolls_ = 0;         // rows scrolled off the top so far
  bool in_progress_ = false;
  std::string graphics_picture_ = "screen";
  int graphics_saved_ = -1;  // the number of the last picture saved; -1 before the folder was looked at
  uint64_t graphics_saved_version_ = ~0ull;
};

}  // namespace sono

#endif  // CONSOLE_CONSOLE_H_
