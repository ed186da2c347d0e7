#include "console/graphics.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace sono {

namespace {

// Lines reaching further off the screen than this are cut at this margin
// before they are drawn, so that a huge coordinate costs no more than a
// short line. Within it a line is drawn exactly from its rounded ends.
constexpr double kMargin = 1024;

// Liang-Barsky: cuts the segment to the box; false when nothing is left.
// A cut end is put exactly on the edge that cut it, as interpolating far
// ends (1e300) would lose every digit of it.
bool ClipToBox(double& x1, double& y1, double& x2, double& y2, double lo_x, double lo_y, double hi_x,
               double hi_y) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
  const double edge[4] = {lo_x, hi_x, lo_y, hi_y};
  double t0 = 0, t1 = 1;
  int edge0 = -1, edge1 = -1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t, edge0 = i;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t, edge1 = i;
    }
  }
  auto cut = [&](double t, int i, double& x, double& y) {
    x = x1 + t * dx;
    y = y1 + t * dy;
    (i < 2 ? x : y) = edge[i];
  };
  double nx1 = x1, ny1 = y1, nx2 = x2, ny2 = y2;
  if (edge0 >= 0) cut(t0, edge0, nx1, ny1);
  if (edge1 >= 0) cut(t1, edge1, nx2, ny2);
  x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

bool Outside(double x, double y) {
  return x < -kMargin || y < -kMargin || x > GraphicsScreen::kWidth + kMargin ||
         y > GraphicsScreen::kHeight + kMargin;
}

}  // namespace

void GraphicsScreen::Clear() {
  bits_.reset();
  text_.fill(0);
  ++version_;
}

void GraphicsScreen::Plot(long x, long y) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
  if (bits_[i]) return;
  bits_[i] = true;
  ++version_;
  ++drawing_version_;
}

void GraphicsScreen::SetPoint(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || Outside(x, y)) return;
  Plot(std::lround(x), std::lround(y));
}

void GraphicsScreen::Line(double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (Outside(x1, y1) || Outside(x2, y2)) {
    if (!ClipToBox(x1, y1, x2, y2, -kMargin, -kMargin, kWidth + kMargin, kHeight + kMargin)) return;
    // Ends so far apart that their distance overflows cannot be cut.
    if (Outside(x1, y1) || Outside(x2, y2)) return;
  }
  // std::lround rounds halves away from zero.
  long x = std::lround(x1), y = std::lround(y1);
  const long xe = std::lround(x2), ye = std::lround(y2);
  const long dx = std::labs(xe - x), dy = -std::labs(ye - y);
  const long sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    Plot(x, y);
    if (x == xe && y == ye) break;
    long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void GraphicsScreen::DrawCharacter(int row, int col, uint8_t ch) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  const std::array<uint8_t, 8>& glyph = Glyph8x8(ch);
  const int x0 = 8 * (col - 1), y0 = 8 * (row - 1);
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      bits_[static_cast<size_t>(y0 + dy) * kWidth + x0 + dx] = (glyph[dy] >> (7 - dx)) & 1;
    }
  }
  text_[(row - 1) * kCols + (col - 1)] = ch;
  ++version_;
}

bool GraphicsScreen::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
  return bits_[static_cast<size_t>(y) * kWidth + x];
}

char32_t BrailleCell(const GraphicsScreen& g, int row, int col) {
  // Dot numbers of a braille character by (dot column, dot row).
  static constexpr int kDotBit[2][4] = {{0, 1, 2, 6}, {3, 4, 5, 7}};
  const int x0 = 8 * (col - 1), y0 = 8 * (row - 1);
  unsigned bits = 0;
  for (int dc = 0; dc < 2; ++dc) {
    for (int dr = 0; dr < 4; ++dr) {
      bool lit = false;
      for (int y = y0 + 2 * dr; y < y0 + 2 * dr + 2 && !lit; ++y) {
        for (int x = x0 + 4 * dc; x < x0 + 4 * dc + 4 && !lit; ++x) lit = g.Pixel(x, y);
      }
      if (lit) bits |= 1u << kDotBit[dc][dr];
    }
  }
  return bits == 0 ? U' ' : static_cast<char32_t>(0x2800 + bits);
}

char AsciiCell(const GraphicsScreen& g, int row, int col) {
  const int x0 = 8 * (col - 1), y0 = 8 * (row - 1);
  bool upper = false, lower = false;
  for (int y = y0; y < y0 + 8; ++y) {
    for (int x = x0; x < x0 + 8; ++x) {
      if (g.Pixel(x, y)) (y < y0 + 4 ? upper : lower) = true;
    }
  }
  return upper && lower ? ':' : upper ? '\'' : lower ? '.' : ' ';
}

}  // namespace sono
