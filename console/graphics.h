// The 640x200 two-colour graphics screen: a bitmap with x 0..639 from the
// left and y 0..199 from the top, and a text layer of 25 rows by 80 columns
// of 8x8 cells. Cell (r, c), both from 1, covers x 8(c-1)..8c-1 and
// y 8(r-1)..8r-1; a printed character fills its whole cell.
//
// The console owns one GraphicsScreen and switches to it with
// Console::SelectGraphicsScreen(); text is printed through the console as on
// the text screen, lines and points are drawn here.
#ifndef CONSOLE_GRAPHICS_H_
#define CONSOLE_GRAPHICS_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "records/status.h"

namespace sono {

class GraphicsScreen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 200;
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  void Clear();

  // Both ends are drawn; coordinates are rounded to the nearest pixel and
  // the parts off the screen are not drawn.
  void Line(double x1, double y1, double x2, double y2);
  void SetPoint(double x, double y);

  // Draws the 8x8 glyph of an 8-bit console character into cell (row, col),
  // lit pixels in the foreground, the rest of the cell cleared.
  void DrawCharacter(int row, int col, uint8_t ch);

  bool Pixel(int x, int y) const;
  int LitPixelCount() const { return static_cast<int>(bits_.count()); }

  // The character last printed into a cell, 0 when the cell holds no text.
  uint8_t CellText(int row, int col) const { return text_[(row - 1) * kCols + (col - 1)]; }

  // Bumped at every change, so that a display can tell whether to redraw.
  uint64_t version() const { return version_; }
  // Bumped only when a line or point lights a pixel, not by text.
  uint64_t drawing_version() const { return drawing_version_; }

 private:
  void Plot(long x, long y);

  std::bitset<kWidth * kHeight> bits_;
  std::array<uint8_t, kRows * kCols> text_{};
  uint64_t version_ = 0;
  uint64_t drawing_version_ = 0;
};

// Cell (row, col) of the graphics screen as one character of text: the
// braille pattern whose dots stand for its lit pixels (each dot 4x2 pixels;
// U+2800 plus the dots, a blank when none is lit), or, where only ASCII can
// be shown, "'" for the upper half lit, "." for the lower, ":" for both.
char32_t BrailleCell(const GraphicsScreen& screen, int row, int col);
char AsciiCell(const GraphicsScreen& screen, int row, int col);

// The 8x8 glyph of an 8-bit console character: 8 rows, top first, bit 7 the
// leftmost pixel.
const std::array<uint8_t, 8>& Glyph8x8(uint8_t ch);

// Writes the screen as a 640x200 PNG, lit pixels white on black.
Status WritePng(const GraphicsScreen& screen, const std::string& path);

}  // namespace sono

#endif  // CONSOLE_GRAPHICS_H_
