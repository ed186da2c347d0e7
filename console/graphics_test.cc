/*
 * Checks the graphics screen by reading pixels back after lines, points and characters are drawn,
 * and the PNG writer by decoding its file with libpng. Two helpers turn pixels into a list of
 * coordinates or a picture of one cell, so that a failure shows what was drawn. Each test starts
 * from a blank screen of its own, but drawing adds up within a test, so later counts rest on
 * earlier steps.
 */
#include "console/graphics.h"

#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace sono {
namespace {

// The lit pixels of a screen with few of them, as (x, y) pairs in row order.
std::vector<std::pair<int, int>> LitPixels(const GraphicsScreen& g) {
  // Expected lists must be in this order, top row first and left to right, whichever way the line
  // was drawn.
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < GraphicsScreen::kHeight; ++y)
    for (int x = 0; x < GraphicsScreen::kWidth; ++x)
      if (g.Pixel(x, y)) lit.emplace_back(x, y);
  return lit;
}

// The 8x8 cell (row, col) as eight strings of '#' and '.'.
std::string CellPicture(const GraphicsScreen& g, int row, int col) {
  std::string picture;
  for (int y = 8 * (row - 1); y < 8 * row; ++y) {
    for (int x = 8 * (col - 1); x < 8 * col; ++x) picture += g.Pixel(x, y) ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

using Pixels = std::vector<std::pair<int, int>>;

TEST(GraphicsLine, ExactPixels) {
  const struct {
    const char* name;
    double x1, y1, x2, y2;
    Pixels lit;
  } kCases[] = {
      {"vertical, both ends", 5, 2, 5, 4, {{5, 2}, {5, 3}, {5, 4}}},
      {"reversed ends", 5, 4, 5, 2, {{5, 2}, {5, 3}, {5, 4}}},
      {"single point", 7, 7, 7, 7, {{7, 7}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"halves round away from zero", 1.5, 2.5, 3.49, 2.5, {{2, 3}, {3, 3}}},
      {"shallow slope", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"clipped at the left edge", -2.4, 0, 1, 0, {{0, 0}, {1, 0}}},
      {"clipped at the bottom right", 638, 198, 641, 201, {{638, 198}, {639, 199}}},
      {"wholly off the screen", -10, -10, -1, -1, {}},
      {"a negative half rounds to -1, off", -0.5, 5, -0.5, 6, {}},
  };
  // In the shallow slope, dx 5 and dy -2 start the error at 3. Doubled to 6 it moves x alone, to
  // (1,0); then at 1, doubled to 2, it moves both, to (2,1). The clipped cases lie within the
  // margin, so they are walked in full and Plot drops the pixels off the screen.
  for (const auto& c : kCases) {
    GraphicsScreen g;
    g.Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(c.lit, LitPixels(g)) << c.name;
  }
}

TEST(GraphicsLine, HugeAndNonFiniteCoordinatesDoNotHang) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  GraphicsScreen g;
  g.Line(kNan, 0, 10, 10);
  g.Line(0, 0, kInf, 10);
  g.SetPoint(kNan, kNan);
  // With an infinite dx the cut leaves the left end far outside the margin, and Line gives up
  // instead of walking there.
  g.Line(-1.7e308, 0, 1.7e308, 10);  // their distance overflows
  EXPECT_EQ(0, g.LitPixelCount());

  // A horizontal line from far off the left to far off the right covers the
  // whole row and nothing else.
  g.Line(-1e300, 100, 1e300, 100);
  // The ends are cut to x -1024 and 1664, so the walk takes 2689 pixels, of which 640 are on the
  // screen.
  EXPECT_EQ(GraphicsScreen::kWidth, g.LitPixelCount());
  EXPECT_TRUE(g.Pixel(0, 100));
  EXPECT_TRUE(g.Pixel(639, 100));

  // A steep line from far away still crosses the screen where it should:
  // x = 320 + (y - 100) / 1e6, which is x 320 on every row.
  GraphicsScreen steep;
  // The ends are at x 220 and 420, but cutting at y -1024 and 1224 brings both within about 0.001
  // of 320.
  steep.Line(320 - 1e8 / 1e6, -1e8 + 100, 320 + 1e8 / 1e6, 1e8 + 100);
  EXPECT_EQ(GraphicsScreen::kHeight, steep.LitPixelCount());
  EXPECT_TRUE(steep.Pixel(320, 0));
  EXPECT_TRUE(steep.Pixel(320, 199));
}

TEST(GraphicsPoint, RoundsAndSkipsOffScreen) {
  GraphicsScreen g;
  g.SetPoint(10.5, 20.49);
  g.SetPoint(-1, 5);
  g.SetPoint(640, 5);
  g.SetPoint(5, 200);
  // The edge is tested after rounding, so 639.4 still lights the last column while 640 does not.
  g.SetPoint(639.4, 199.4);
  EXPECT_EQ((Pixels{{11, 20}, {639, 199}}), LitPixels(g));
  EXPECT_FALSE(g.Pixel(-1, 0));
  EXPECT_FALSE(g.Pixel(640, 0));
}

TEST(GraphicsText, CharacterFillsItsCell) {
  GraphicsScreen g;
  // Lit pixels in the cell of row 2, column 3 (x 16..23, y 8..15) and one
  // just outside it.
  g.Line(16, 8, 23, 15);
  // This point is in the first pixel column of cell (2, 4). It must outlast both characters drawn
  // beside it, and it does not count as text in its own cell.
  g.SetPoint(24, 8);
  g.DrawCharacter(2, 3, 'A');
  EXPECT_EQ(
      "..###...\n"
      ".##.##..\n"
      "##...##.\n"
      "#######.\n"
      "##...##.\n"
      "##...##.\n"
      "##...##.\n"
      "........\n",
      CellPicture(g, 2, 3));
  EXPECT_TRUE(g.Pixel(24, 8));
  EXPECT_EQ('A', g.CellText(2, 3));
  EXPECT_EQ(0, g.CellText(2, 4));

  g.DrawCharacter(25, 80, 0xC5);  // ┼ in the last cell
  EXPECT_EQ(
      "...##...\n"
      "...##...\n"
      "...##...\n"
      "...##...\n"
      "########\n"
      "...##...\n"
      "...##...\n"
      "...##...\n",
      CellPicture(g, 25, 80));

  // A blank clears what was drawn in its cell.
  g.DrawCharacter(2, 3, ' ');
  std::string blank_cell;
  for (int i = 0; i < 8; ++i) blank_cell += "........\n";
  EXPECT_EQ(blank_cell, CellPicture(g, 2, 3));
  // The point gives 1; the cross has seven rows of 2 pixels and one of 8, so 23 in all.
  EXPECT_EQ(1 + 7 * 2 + 8, g.LitPixelCount());  // the point beside it and the ┼

  uint64_t before = g.version();
  g.Clear();
  EXPECT_GT(g.version(), before);
  EXPECT_EQ(0, g.LitPixelCount());
  EXPECT_EQ(0, g.CellText(25, 80));
}

TEST(GraphicsText, EveryPrintableCharacterHasAGlyph) {
  for (int ch = 0x21; ch <= 0x7E; ++ch) {
    const auto& glyph = Glyph8x8(static_cast<uint8_t>(ch));
    bool any = false;
    for (uint8_t row : glyph) any = any || row != 0;
    EXPECT_TRUE(any) << static_cast<char>(ch);
  }
  // The blank has to be empty, since printing it is how a cell is cleared.
  for (uint8_t row : Glyph8x8(' ')) EXPECT_EQ(0, row);
}

TEST(GraphicsScreenVersion, BumpsOnChangeOnly) {
  GraphicsScreen g;
  uint64_t v = g.version();
  g.SetPoint(1, 1);
  EXPECT_GT(g.version(), v);
  v = g.version();
  // Plot returns before it touches the version when the pixel is off the screen, so a display has
  // no reason to redraw.
  g.SetPoint(-5, -5);
  EXPECT_EQ(v, g.version());
}

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("sono_png_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(PngTest, WritesScreenThatReadsBack) {
  GraphicsScreen g;
  // Opposite corners would show a flipped or shifted picture; the dark pixels checked below lie
  // right beside lit ones.
  g.SetPoint(0, 0);
  g.SetPoint(639, 199);
  g.Line(100, 50, 103, 50);
  std::string path = (dir_ / "screen.png").string();
  ASSERT_TRUE(WritePng(g, path).ok());

  png_image image{};
  // libpng wants the structure zeroed and its version set before reading begins. The format is
  // chosen between the two read calls, and the buffer size follows from it: one byte per grey
  // pixel.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  EXPECT_EQ(640u, image.width);
  EXPECT_EQ(200u, image.height);
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
  auto at = [&](int x, int y) { return grey[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(255, at(0, 0));
  EXPECT_EQ(255, at(639, 199));
  EXPECT_EQ(255, at(101, 50));
  EXPECT_EQ(0, at(1, 0));
  EXPECT_EQ(0, at(104, 50));
  EXPECT_EQ(0, at(320, 100));
}

TEST_F(PngTest, ReportsFileThatCannotBeWritten) {
  GraphicsScreen g;
  // The parent folder does not exist, so the file cannot be opened; the message must name the
  // path.
  Status status = WritePng(g, (dir_ / "no such folder" / "screen.png").string());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(std::string::npos, status.message().find("no such folder")) << status.message();
}

}  // namespace
}  // namespace sono
