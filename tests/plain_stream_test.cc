// Texts from files on the plain stream: a control byte stored in a record
// (an escape sequence in a driver's name from someone's update file) is
// shown as its symbol, as the terminal view shows it, and never reaches the
// stream raw.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

TEST(PlainStream, ControlBytesFromARecordAreShownAsSymbols) {
  ScratchDir dir;
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  std::string record = starter.substr(0, kRecordSize);
  record.replace(0, 20, std::string("\x1b[2J\x07NAME\x7f", 10) + std::string(10, ' '));
  WriteFileBytes(dir.File("SPKRLIB"), record + starter.substr(kRecordSize, kRecordSize));
  // Title, database menu, LIST, then back and quit.
  const RunResult run =
      RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain"}, "\n1\n1\n\n6\n5\n", std::chrono::seconds(20));
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\u2190[2J\u2022NAME\u2302")) << run.out;
  for (char control : {'\x1b', '\x07', '\x7f'}) {
    EXPECT_EQ(std::string::npos, run.out.find(control)) << "raw control byte " << static_cast<int>(control);
  }
}

// A typed driver, a vented box, the Bode plot and back, then quit.
const char kBodePlotSession[] = "\n2\n30\n0.4\n3\n0.44\n4.4\n\n0.2\n\n\n4\n3\n30\n1\n\n7\n5\n\n\n5\n";

std::string PlotOnThePlainStream(const char* locale) {
  ScratchDir dir;
  setenv("LC_ALL", locale, 1);
  const RunResult run = RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain"}, kBodePlotSession,
                                   std::chrono::seconds(20));
  unsetenv("LC_ALL");
  EXPECT_EQ(0, run.exit_code) << run.Describe() << run.err;
  const size_t from = run.out.find("Your choice... 1\n");
  const size_t to = run.out.find("( Bode Plot )", from);
  EXPECT_NE(std::string::npos, to) << run.out;
  // A pass tells its progress in one line.
  size_t lines = 0;
  for (size_t at = run.out.find("Calculating data"); at != std::string::npos; at = run.out.find("Calculating data", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(1u, lines) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("Calculating data for the frequency of  200  Hz.\n"));
  return from == std::string::npos || to == std::string::npos ? "" : run.out.substr(from, to - from);
}

// The plots are drawn as text on the plain stream, labels in their places:
// braille dots where the locale takes UTF-8, ASCII marks where it does not.
TEST(PlainStream, PlotsAreDrawnAsText) {
  const std::string braille = PlotOnThePlainStream("C.UTF-8");
  EXPECT_NE(std::string::npos, braille.find("\n+5dB\u2846")) << braille;  // the frame's top left corner
  EXPECT_NE(std::string::npos, braille.find("The -3 dB point is  29  Hz.")) << braille;
  EXPECT_NE(std::string::npos, braille.find("\n   10              20        30     40   50  60  70  8  9 100")) << braille;
  size_t dots = 0;
  for (size_t at = braille.find("\xe2\xa0"); at != std::string::npos; at = braille.find("\xe2\xa0", at + 1)) ++dots;
  EXPECT_GT(dots, 300u);

  const std::string ascii = PlotOnThePlainStream("C");
  EXPECT_NE(std::string::npos, ascii.find("\n+5dB:")) << ascii;
  EXPECT_NE(std::string::npos, ascii.find("The -3 dB point is  29  Hz.")) << ascii;
  EXPECT_EQ(ascii.end(), std::find_if(ascii.begin(), ascii.end(), [](char c) { return (c & 0x80) != 0; }));
  EXPECT_GT(std::count(ascii.begin(), ascii.end(), ':'), 50);
}

}  // namespace
}  // namespace sono
