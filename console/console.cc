#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "console/word_wrap.h"
#include "records/number_format.h"

namespace sono {

std::string ScreenImage::Row(int row) const {
  std::string text(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) text[c - 1] = static_cast<char>(at(row, c).ch);
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string ScreenImage::Text() const {
  std::string text;
  for (int r = 1; r <= kRows; ++r) text += Row(r) + "\n";
  return text;
}

std::string ScreenImage::ColourGrid() const {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string grid;
  for (int r = 1; r <= kRows; ++r) {
    std::string fg, bg;
    for (int c = 1; c <= kCols; ++c) {
      fg += kDigits[at(r, c).fg & 31];
      bg += kDigits[at(r, c).bg & 7];
    }
    grid += fg + " " + bg + "\n";
  }
  return grid;
}

Console::Console() { Clear(); }
Console::~Console() = default;

void Console::SelectTextScreen() {
  if (!graphics_mode_) return;
  OnLeaveScreen();
  graphics_mode_ = false;
  Clear();
}

void Console::SelectGraphicsScreen(std::string_view picture) {
  OnLeaveScreen();
  graphics_picture_ = picture;
  graphics_mode_ = true;
  Clear();
}

void Console::Clear() {
  ProgressDone();
  OnLeaveScreen();
  for (Cell& cell : screen_.cells) cell = Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
  if (graphics_mode_) graphics_.Clear();
  row_ = 1;
  col_ = 1;
  answer_row_ = 0;
  OnClear();
  OnChange();
}

void Console::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

namespace {
int Wrap(double value, int modulus) {
  long v = RoundChoice(value) % modulus;
  return static_cast<int>(v < 0 ? v + modulus : v);
}
}  // namespace

void Console::SetColour(double fg, double bg, double border) {
  fg_ = Wrap(fg, 32);
  bg_ = Wrap(bg, 8);
  border_ = Wrap(border, 8);
}

void Console::SetForeground(double fg) { fg_ = Wrap(fg, 32); }

void Console::SetColours(double fg, double bg) {
  fg_ = Wrap(fg, 32);
  bg_ = Wrap(bg, 8);
}

void Console::LineFeed() {
  col_ = 1;
  if (row_ == kRows) {
    Scroll();
  } else {
    ++row_;
  }
}

void Console::Scroll() {
  ++scrolls_;
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kCols; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
  for (int c = 1; c <= kCols; ++c)
    screen_.at(kRows, c) = Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
}

void Console::PutChar(uint8_t ch) {
  // Column 81 stands for "past the end of the row": the next character
  // starts the next row, a line end does not add an empty one.
  if (col_ > kCols) LineFeed();
  screen_.at(row_, col_) = Cell{ch, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
  if (graphics_mode_) graphics_.DrawCharacter(row_, col_, ch);
  ++col_;
}

void Console::Print(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view part = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!part.empty()) {
      if (col_ > kCols) LineFeed();
      int row = row_, col = col_;
      if (graphics_mode_) {
        for (char ch : part) PutChar(static_cast<uint8_t>(ch));
      } else {
        // Row by row: the cells of a row in one loop.
        const Cell blank{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
        for (size_t done = 0; done < part.size();) {
          if (col_ > kCols) LineFeed();
          const size_t n = std::min(part.size() - done, static_cast<size_t>(kCols - col_ + 1));
          Cell* cell = &screen_.at(row_, col_);
          for (size_t i = 0; i < n; ++i) cell[i] = Cell{static_cast<uint8_t>(part[done + i]), blank.fg, blank.bg};
          col_ += static_cast<int>(n);
          done += n;
        }
      }
      OnText(row, col, part);
    }
    if (nl == std::string_view::npos) break;
    NewLine();
    start = nl + 1;
  }
  OnChange();
}

void Console::PrintLine(std::string_view text) {
  Print(text);
  NewLine();
}

void Console::NewLine() {
  LineFeed();
  OnLineEnd();
  OnChange();
}

void Console::Column(int col) {
  col = std::clamp(col, 1, kCols);
  if (col_ == col) return;
  if (col_ > col) NewLine();
  if (col_ < col) Print(std::string(col - col_, ' '));
}

void Console::NextZone() {
  int next = ((std::min(col_, kCols) - 1) / 14 + 1) * 14 + 1;
  if (next > 71) {
    NewLine();
  } else {
    Column(next);
  }
}

void Console::PrintNumber(double value) { Print(FormatNumber(value)); }

void Console::ProgressLine(int row, int col, std::string_view text) {
  in_progress_ = true;
  Locate(row, col);
  Print(text);
  NewLine();
}

void Console::ProgressDone() {
  if (!in_progress_) return;
  in_progress_ = false;
  OnProgressDone();
}

void Console::PrintWrapped(std::string_view text) {
  if (col_ > kCols) LineFeed();
  const int start_col = col_;
  bool first = true;
  for (const std::string& line : WrapWords(text, static_cast<size_t>(kCols - start_col + 1))) {
    if (!first) {
      NewLine();
      Column(start_col);
    }
    Print(line);
    first = false;
  }
}

void Console::Notice(std::string_view text) {
  if (col_ != 1) NewLine();
  PrintWrapped(text);
  NewLine();
}

std::string Console::ReadAnswer(std::string_view prompt, Ask ask) {
  ProgressDone();
  Print(prompt);
  if (ask == Ask::kQuestion) Print("? ");
  OnPrompt();
  LogScreen("prompt");
  SaveGraphics();
  std::optional<std::string> line = ReadLine();
  if (!line) throw InputClosed();
  if (line->size() > kMaxLine) line->resize(kMaxLine);
  // The answer's row is cleared from where the answer starts, so that what
  // stood there before (an earlier answer, a longer text) does not read as
  // part of it. Elsewhere the screen keeps what it shows.
  // A prompt that filled its row leaves the answer to start the next one
  // (an empty answer there starts nothing).
  if (col_ > kCols && !line->empty()) LineFeed();
  if (col_ <= kCols) {
    answer_row_ = row_;
    answer_col_ = col_;
    const int to_row_end = kCols - col_ + 1;
    const int typed = static_cast<int>(line->size());
    answer_cells_ = typed <= to_row_end ? to_row_end : to_row_end + ((typed - to_row_end + kCols - 1) / kCols) * kCols;
    if (!graphics_mode_) BlankCells(answer_row_, answer_col_, to_row_end);
    answer_scrolls_ = scrolls_;
  } else {
    answer_row_ = 0;
  }
  Print(*line);
  NewLine();
  return *line;
}

void Console::BlankCells(int row, int col, int count) {
  if (row < 1) {
    count -= (1 - row) * kCols;
    row = 1;
  }
  int index = (row - 1) * kCols + (col - 1);
  for (; count > 0 && index < kRows * kCols; --count, ++index) {
    screen_.cells[index] = Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
    if (graphics_mode_) graphics_.DrawCharacter(index / kCols + 1, index % kCols + 1, ' ');
  }
  OnChange();
}

void Console::RubOutAnswer() {
  if (answer_row_ == 0) return;
  // Scrolling since has moved the answer up with the rest of the screen.
  const long moved = scrolls_ - answer_scrolls_;
  if (moved >= kRows) return;
  BlankCells(answer_row_ - static_cast<int>(moved), answer_col_, answer_cells_);
}

void Console::BlankRow(int row) {
  if (row >= 1 && row <= kRows) BlankCells(row, 1, kCols);
}

float Console::InputNumber(std::string_view prompt, Ask ask) {
  for (;;) {
    std::string answer = ReadAnswer(prompt, ask);
    if (std::optional<float> v = ParseNumber(answer)) return *v;
    PrintLine(LooksLikeNumber(answer) ? "That number is too large; please type a smaller one." : "Please type a number.");
  }
}

int Console::InputRecordNumber(std::string_view prompt, Ask ask) {
  for (;;) {
    std::string answer = ReadAnswer(prompt, ask);
    if (std::optional<int> v = ParseRecordNumber(answer)) return *v;
    PrintLine("Please type a whole number from -32768 to 32767.");
  }
}

Console::NumberOrWords Console::InputNumberOrWords(std::string_view prompt, Ask ask, bool whole) {
  for (;;) {
    std::string answer = ReadAnswer(prompt, ask);
    if (whole) {
      if (std::optional<int> v = ParseRecordNumber(answer)) return {static_cast<float>(*v), ""};
    } else if (std::optional<float> v = ParseNumber(answer)) {
      return {*v, ""};
    }
    if (!LooksLikeNumber(answer)) return {std::nullopt, Trim(answer)};
    PrintLine(whole ? "Please type a whole number from -32768 to 32767."
                    : "That number is too large; please type a smaller one.");
  }
}

std::string Console::InputText(std::string_view prompt, Ask ask) { return Trim(ReadAnswer(prompt, ask)); }

std::string Console::InputLine(std::string_view prompt) { return ReadAnswer(prompt, Ask::kNoQuestion); }

void Console::LogScreen(std::string_view why) {
  if (screen_log_.empty()) return;
  // Every write checked: a log cut short is said at the program's end.
  auto failed = [this] {
    if (output_failure_.empty()) {
      output_failure_ = "could not write the screen log: " + std::string(std::strerror(errno ? errno : EIO));
    }
  };
  errno = 0;
  std::FILE* f = std::fopen(screen_log_.c_str(), "ab");
  if (!f) return failed();
  std::fprintf(f, "=== %.*s: cursor row %d, column %d, %s screen\n", static_cast<int>(why.size()), why.data(),
               row_, std::min(col_, kCols), graphics_mode_ ? "graphics" : "text");
  std::string text = screen_.Text();
  std::string grid = screen_.ColourGrid();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputs("--- colours (foreground, background)\n", f);
  std::fwrite(grid.data(), 1, grid.size(), f);
  if (std::fflush(f) != 0 || std::ferror(f)) failed();
  if (std::fclose(f) != 0) failed();
}

namespace {

// The highest number of the pictures NAME-NNN.png in dir; 0 when none.
int LastPictureNumber(const std::string& dir) {
  namespace fs = std::filesystem;
  int last = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || !name.ends_with(".png")) continue;
    const std::string digits = name.substr(dash + 1, name.size() - dash - 5);
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    last = std::max(last, std::stoi(digits));
  }
  return last;
}

}  // namespace

void Console::SaveGraphics() {
  if (!graphics_mode_ || graphics_dir_.empty() || graphics_.version() == graphics_saved_version_) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(graphics_dir_, ec);
  if (graphics_saved_ < 0) graphics_saved_ = LastPictureNumber(graphics_dir_);
  std::string path;
  do {
    char number[32];
    std::snprintf(number, sizeof number, "-%03d.png", ++graphics_saved_);
    path = (fs::path(graphics_dir_) / (graphics_picture_ + number)).string();
  } while (fs::exists(path, ec));
  Status status = WritePng(graphics_, path);
  graphics_saved_version_ = graphics_.version();
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    if (output_failure_.empty()) output_failure_ = status.message();
  }
}

}  // namespace sono
