#include "filtdraw/filtdraw.h"

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/scripted_console.h"
#include "testing/test_support.h"

namespace sono {
namespace {

// Runs the program on the answers until they run out, as end of input ends it.
void RunUntilAnswersEnd(ScriptedConsole& con) { EXPECT_THROW(RunFiltdraw(con), InputClosed); }

// Columns col..80 of a row, trailing blanks removed.
std::string From(const ScreenImage& screen, int row, int col) {
  std::string text = screen.Row(row);
  return text.size() < static_cast<size_t>(col) ? "" : text.substr(col - 1);
}

// The number in "R1=  3521.76  Ohms" at row 10 or 11, column 50.
double ShownOhms(const ScreenImage& screen, int row) {
  std::string text = From(screen, row, 50);
  EXPECT_EQ("R", text.substr(0, 1)) << text;
  EXPECT_NE(std::string::npos, text.find(" Ohms")) << text;
  return std::atof(text.substr(4).c_str());
}

TEST(Filtdraw, FirstPassWithEmptyRepliesUsesTheInitialValues) {
  ScriptedConsole con({"", "", ""});
  RunUntilAnswersEnd(con);
  const ScreenImage& s = con.screen();
  EXPECT_EQ(std::string(19, ' ') + "2nd ORDER EQUALIZER CIRCUIT DIAGRAM", s.Row(2));
  EXPECT_EQ(std::string(19, ' ') + " for equalized loudspeaker systems", s.Row(4));

  // Each prompt at column 45 of its row, its "? " ending at column 75.
  ASSERT_EQ(4u, con.prompts().size());
  EXPECT_EQ(std::string(44, ' ') + "D (Damping factor [.2--1.414]?", con.PromptText(0));
  EXPECT_EQ(' ', con.prompts()[0].at(6, 75).ch);
  EXPECT_EQ(std::string(44, ' ') + "EQ Center frequency, Hz.)    ?", con.PromptText(1));
  EXPECT_EQ(std::string(44, ' ') + "C (Capactor value, uF)       ?", con.PromptText(2));
  EXPECT_EQ((std::vector<int>{6, 7, 8, 6}), con.prompt_rows());

  EXPECT_EQ(" 0.52", From(s, 6, 75));
  EXPECT_EQ(" 25", From(s, 7, 75));
  EXPECT_EQ(" 0.47", From(s, 8, 75));
  // R1 = D / (4 pi f C), R2 = 1 / (pi D f C): 3.52 and 52.1 kilohms.
  EXPECT_EQ("R1=  3521.", From(s, 10, 50).substr(0, 10));
  EXPECT_EQ("  Ohms", From(s, 10, 50).substr(From(s, 10, 50).size() - 6));
  EXPECT_NEAR(3521.73, ShownOhms(s, 10), 0.5);
  EXPECT_EQ("R2=  52", From(s, 11, 50).substr(0, 7));
  EXPECT_NEAR(52096.5, ShownOhms(s, 11), 5);
}

TEST(Filtdraw, ResistorsForTypedValues) {
  const struct {
    const char* d;
    const char* f;
    const char* c;
    double r1_ohms;
    double r2_ohms;
  } kCases[] = {
      {"1.414", "25", "0.47", 9576.4, 19158.6},  // the ends of the advisory D range
      {".2", "", "", 1354.5, 135451},
      {"3", "", "", 20317.7, 9030.07},  // outside the range: used as typed
      {"-0.52", "", "", -3521.73, -52096.5},  // negative: negative resistances
      {"0.707", "50", "0.1", 11252.3, 90045.2},
  };
  for (const auto& c : kCases) {
    ScriptedConsole con({c.d, c.f, c.c});
    RunUntilAnswersEnd(con);
    EXPECT_NEAR(c.r1_ohms, ShownOhms(con.screen(), 10), std::abs(c.r1_ohms) * 2e-4) << c.d;
    EXPECT_NEAR(c.r2_ohms, ShownOhms(con.screen(), 11), std::abs(c.r2_ohms) * 2e-4) << c.d;
  }
}

TEST(Filtdraw, ZeroOrEmptyReplyKeepsTheLastAcceptedValue) {
  ScriptedConsole con({"0.707", "40", "", "0", "", "0.1"});
  RunUntilAnswersEnd(con);
  const ScreenImage& first = con.prompts()[3];  // after pass 1
  const ScreenImage& second = con.screen();
  // 0.707 with its blanks is 7 characters from column 75: the last blank
  // wraps onto row 7, which the next prompt leaves alone.
  EXPECT_EQ(" 0.707", From(first, 6, 75));
  EXPECT_EQ(" 0.707", From(second, 6, 75));  // not the initial 0.52
  EXPECT_EQ(" 40", From(second, 7, 75));
  EXPECT_EQ(" 0.1", From(second, 8, 75));
  EXPECT_NEAR(0.707 / (4 * 3.14159265 * 40 * 0.1e-6), ShownOhms(second, 10), 3);
  EXPECT_NEAR(1 / (3.14159265 * 0.707 * 40 * 0.1e-6), ShownOhms(second, 11), 10);
}

TEST(Filtdraw, AnswerThatIsNotANumberIsAskedForAgainInPlace) {
  ScriptedConsole con({"abc", "0.707", "", ""});
  RunUntilAnswersEnd(con);
  ASSERT_EQ(5u, con.prompts().size());
  EXPECT_EQ(6, con.prompt_rows()[1]);
  EXPECT_EQ("Please type a number.", From(con.prompts()[1], 9, 45));
  // The refused answer is rubbed out: the next one is not typed over its tail.
  EXPECT_EQ(std::string(44, ' ') + "D (Damping factor [.2--1.414]?", con.PromptText(1));
  EXPECT_EQ("", From(con.screen(), 9, 45));  // the refusal is gone once answered
  EXPECT_EQ(" 0.707", From(con.screen(), 6, 75));
  EXPECT_EQ(std::string(44, ' ') + "EQ Center frequency, Hz.)    ?", con.PromptText(2));
  // Nothing ran down the left side over the diagram's rows.
  EXPECT_EQ(std::string(44, ' '), con.screen().Row(7).substr(0, 44));
  EXPECT_EQ(std::string(12, ' ') + "+15V", con.screen().Row(8).substr(0, 16));
}

TEST(Filtdraw, LaterPassWritesOverTheEarlierOneWithoutClearing) {
  // Pass 1 leaves long values; pass 2 short ones in the same places.
  ScriptedConsole two_passes({"0.707", "12.5", "1e-6", "3", "25", "1000"});
  RunUntilAnswersEnd(two_passes);
  const ScreenImage& s = two_passes.screen();
  EXPECT_EQ(" 3", From(s, 6, 75));  // no "07" of pass 1 behind it
  EXPECT_EQ(" 25", From(s, 7, 75));
  EXPECT_EQ(" 1000", From(s, 8, 75));
  // Pass 1 showed 4.500902E+09 and 3.601809E+10 ohms, longer texts.
  EXPECT_NEAR(9.5493, ShownOhms(s, 10), 1e-3);
  EXPECT_NEAR(4.2441, ShownOhms(s, 11), 1e-3);
  for (int row : {10, 11}) {
    std::string text = From(s, row, 50);
    EXPECT_EQ(text.size() - 5, text.find(" Ohms")) << text;  // nothing of pass 1 after it
  }
  // Title and diagram labels are still there: the screen was not cleared.
  EXPECT_EQ(std::string(19, ' ') + "2nd ORDER EQUALIZER CIRCUIT DIAGRAM", s.Row(2));
  EXPECT_EQ('R', two_passes.graphics().CellText(9, 33));

  // The second pass draws the same picture in the same place: the bitmap
  // equals that of a single pass.
  ScriptedConsole one_pass({"3", "25", "1000"});
  RunUntilAnswersEnd(one_pass);
  int differing = 0;
  for (int y = 0; y < GraphicsScreen::kHeight; ++y)
    for (int x = 0; x < GraphicsScreen::kWidth; ++x)
      differing += one_pass.graphics().Pixel(x, y) != two_passes.graphics().Pixel(x, y);
  EXPECT_EQ(0, differing);
}

TEST(Filtdraw, DiagramPixelsAndLabels) {
  ScriptedConsole con({"", "", ""});
  RunUntilAnswersEnd(con);
  const GraphicsScreen& g = con.graphics();
  struct Px {
    int x, y;
    bool lit;
    const char* what;
  };
  const Px kPixels[] = {
      // Junction dots: the wire pixel and the pixels set around it.
      {170, 115, true, "buffer output junction"}, {169, 114, true, "buffer output dot"},
      {171, 116, true, "buffer output dot"},      {109, 159, true, "negative supply dot"},
      {111, 161, true, "negative supply dot"},    {109, 77, true, "positive supply dot"},
      {209, 106, true, "capacitor junction dot"}, {249, 104, true, "R2 node dot"},
      {331, 116, true, "output node dot"},        {168, 113, false, "outside the dot"},
      // Ground symbol of the negative bypass capacitor: three bars shrinking.
      {170, 170, true, "ground bar 1"},           {180, 170, true, "ground bar 1"},
      {172, 172, true, "ground bar 2"},           {178, 172, true, "ground bar 2"},
      {171, 172, false, "ground bar 2 end"},      {174, 174, true, "ground bar 3"},
      {176, 174, true, "ground bar 3"},           {173, 174, false, "ground bar 3 end"},
      {175, 165, true, "lead to ground"},
      // First capacitor C: two plates with the wire broken between them.
      {185, 98, true, "plate 1 top"},             {185, 113, true, "plate 1 bottom"},
      {185, 114, false, "below plate 1"},         {190, 98, true, "plate 2 top"},
      {187, 105, false, "gap between plates"},    {184, 105, true, "wire to plate 1"},
      // R1 box corners and its open inside.
      {250, 76, true, "R1 corner"},               {274, 84, true, "R1 corner"},
      {262, 80, false, "inside R1"},
      // The output stage's edge crosses the cell of pin label "5", drawn
      // before it (cell 13,34 covers x 264-271, y 96-103).
      {270, 101, true, "triangle over label cell"},
  };
  for (const Px& p : kPixels) EXPECT_EQ(p.lit, g.Pixel(p.x, p.y)) << p.what << " (" << p.x << "," << p.y << ")";

  const struct {
    int row, col;
    const char* text;
  } kLabels[] = {
      {9, 33, "R1"},   {18, 29, "R2"},     {13, 23, "C"},    {13, 28, "C"},
      {14, 4, "input"}, {14, 43, "output"}, {8, 13, "+15V"}, {23, 13, "-15V"},
      {11, 16, ".1"},  {20, 16, ".1"},     {14, 40, "7"},
      {20, 40, "IC= TL072 dual BiFet op-amp"}, {21, 40, "Use TL074 for two channels."},
  };
  for (const auto& l : kLabels) {
    std::string cells;
    for (size_t i = 0; l.text[i]; ++i) cells += static_cast<char>(g.CellText(l.row, l.col + i));
    EXPECT_EQ(l.text, cells) << l.row << "," << l.col;
    EXPECT_EQ(l.text, From(con.screen(), l.row, l.col).substr(0, cells.size()));
  }
  // A printed label lights pixels of its cell: "R" of R1 at x 256-263, y 64-71.
  int lit = 0;
  for (int y = 64; y < 72; ++y)
    for (int x = 256; x < 264; ++x) lit += g.Pixel(x, y);
  EXPECT_GT(lit, 5);
}

TEST(Filtdraw, BottomLineWrapsOntoTheNextRow) {
  ScriptedConsole con({"", "", ""});
  RunUntilAnswersEnd(con);
  // 50 characters from column 35: 46 on row 23, the last 4 on row 24.
  EXPECT_EQ("Press Ctrl+Break to Quit" + std::string(19, ' ') + "TAL", From(con.screen(), 23, 35));
  EXPECT_EQ("VEN", con.screen().Row(24));
  EXPECT_EQ('V', con.graphics().CellText(24, 1));
  EXPECT_EQ('L', con.graphics().CellText(23, 80));
}

TEST(Filtdraw, AbsurdValuesNeverShowInfinityOrNaN) {
  const struct {
    const char* d;
    const char* f;
    const char* c;
    const char* r1;
    const char* r2;
  } kCases[] = {
      // pi D f Cf underflows to zero: R2 overflows.
      {"1e-30", "", "1e-30", nullptr, "R2= too large Ohms"},
      // pi D f overflows: R2 underflows to zero.
      {"1e30", "1e30", "", nullptr, "R2= too small Ohms"},
      // (pi f) Cf overflows: R1 underflows; pi D f too: R2 as well.
      {"1e-3", "3e38", "1e38", "R1= too small Ohms", "R2= too small Ohms"},
      {"-1e-30", "", "1e-30", nullptr, "R2= too large Ohms"},
  };
  for (const auto& c : kCases) {
    ScriptedConsole con({c.d, c.f, c.c});
    RunUntilAnswersEnd(con);
    if (c.r1) {
      EXPECT_EQ(c.r1, From(con.screen(), 10, 50)) << c.d;
    }
    EXPECT_EQ(c.r2, From(con.screen(), 11, 50)) << c.d;
    std::string all = con.screen().Text();
    for (char& ch : all) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(std::string::npos, all.find("inf")) << c.d;
    EXPECT_EQ(std::string::npos, all.find("nan")) << c.d;
  }
}

TEST(FiltdrawProgram, EndOfPipedInputEndsItAndGraphicsAreSaved) {
  namespace fs = std::filesystem;
  // A folder of this run's own: other runs of the suite may be at this test
  // at the same moment.
  TempDir scratch{"filtdraw"};
  const fs::path dir = scratch.path();
  // timeout guards against an endless loop at end of input; it is generous,
  // as a sanitizer build on a busy machine is slow to start.
  std::string command = "printf '1.414\\n\\n\\n0.2\\n' | timeout 300 " + std::string(SONO_BIN_DIR) +
                        "/filtdraw --save-graphics " + (dir / "png").string() + " 2>" + (dir / "err").string();
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));  // not 0, and not 124 from timeout
  EXPECT_NE(std::string::npos, out.find("R1= ")) << out;
  EXPECT_NE(std::string::npos, out.find("R2= ")) << out;
  EXPECT_NE(std::string::npos, out.find("2nd ORDER EQUALIZER CIRCUIT DIAGRAM")) << out;
  std::ifstream err(dir / "err");
  std::string err_text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, err_text.find("end of input")) << err_text;

  // A picture at the first prompt (title only) and one after the pass.
  for (const char* name : {"diagram-001.png", "diagram-002.png"}) {
    std::ifstream png(dir / "png" / name, std::ios::binary);
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(sig, 8)) << name;
  }
}

}  // namespace
}  // namespace sono
