/*
 * Drives the console through ScriptedConsole, which takes its answers from a list and lets a test
 * read rows, cells and the cursor back, then through PlainConsole on pipes and a pseudo-terminal.
 * Rows and columns count from 1 on a screen of 25 by 80. A prompt uses up one scripted answer, or
 * more when an answer is refused and asked for again. The PlainConsole tests look at the collected
 * output only once the console is destroyed and its stream closed.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/plain_console.h"
#include "console/scripted_console.h"
#include "testing/test_support.h"

namespace sono {
namespace {

TEST(Console, PlacesAndWrapsText) {
  ScriptedConsole con;
  // Columns 78 to 80 hold "abc"; "de" wraps to row 4 and leaves the cursor at column 3.
  con.Locate(3, 78);
  con.Print("abcde");
  EXPECT_EQ(std::string(77, ' ') + "abc", con.Row(3));
  EXPECT_EQ("de", con.Row(4));
  EXPECT_EQ(4, con.row());
  EXPECT_EQ(3, con.col());
}

TEST(Console, FullRowThenLineEndAddsNoEmptyRow) {
  ScriptedConsole con;
  // The 80 characters fill row 1 exactly, so the line end must count as the wrap instead of adding
  // a second one.
  con.PrintLine(std::string(80, 'x'));
  con.PrintLine("next");
  EXPECT_EQ("next", con.Row(2));
  EXPECT_EQ(3, con.row());
}

TEST(Console, LineEndOnLastRowScrolls) {
  ScriptedConsole con;
  for (int i = 1; i <= 25; ++i) con.PrintLine("line " + std::to_string(i));
  EXPECT_EQ("line 2", con.Row(1));
  EXPECT_EQ("line 25", con.Row(24));
  EXPECT_EQ("", con.Row(25));
  EXPECT_EQ(25, con.row());
}

TEST(Console, ColumnMoves) {
  ScriptedConsole con;
  // The text is 23 characters long, so the cursor stands at 24; after the X, Column(30) fills 25
  // to 29 with five blanks.
  con.Print("Ideal vented volume is ");
  con.Column(24);  // already there: nothing
  con.Print("X");
  con.Column(30);  // before it: blanks
  con.Print("Y");
  con.Column(5);   // past it: column 5 of the next line
  con.Print("Z");
  EXPECT_EQ("Ideal vented volume is X     Y", con.Row(1));
  EXPECT_EQ("    Z", con.Row(2));
}

TEST(Console, PrintZones) {
  ScriptedConsole con;
  // Zones are 14 columns wide. These 15 characters run past the zone at 15, so "1" goes to 29 and
  // "ACME" to 43. From the zone at 71 none is left on the row, and the next one is column 1 of the
  // row below.
  con.Print("ITEM BEING READ");
  con.NextZone();
  con.Print("1");
  con.NextZone();
  con.Print("ACME");
  EXPECT_EQ("ITEM BEING READ             1             ACME", con.Row(1));
  con.Locate(2, 71);
  con.Print("x");
  con.NextZone();
  EXPECT_EQ(3, con.row());
  EXPECT_EQ(1, con.col());
}

TEST(Console, ColoursAreRoundedAndKeptPerCell) {
  ScriptedConsole con;
  con.SetColour(13.6, 1.4, 2);
  EXPECT_EQ(14, con.foreground());
  EXPECT_EQ(1, con.background());
  EXPECT_EQ(2, con.border());
  con.Print("A");
  // A new foreground leaves the background at 1 and the printed A at 14; Clear then fills the
  // blanks with the colours current at that moment.
  con.SetForeground(30);
  con.Print("B");
  EXPECT_EQ((Cell{'A', 14, 1}), con.At(1, 1));
  EXPECT_EQ((Cell{'B', 30, 1}), con.At(1, 2));
  con.Clear();
  EXPECT_EQ((Cell{' ', 30, 1}), con.At(5, 5));
}

TEST(Console, NumberInputRefusesTextAndEchoes) {
  ScriptedConsole con({"abc", " 2.5 "});
  // The refused "abc" stays on row 1, the message takes row 2 and the prompt is asked again on row
  // 3. Blanks around a number do no harm.
  EXPECT_FLOAT_EQ(2.5f, con.InputNumber("Enter System Order =>", Ask::kNoQuestion));
  EXPECT_EQ("Enter System Order =>abc", con.Row(1));
  EXPECT_EQ("Please type a number.", con.Row(2));
  EXPECT_EQ("Enter System Order => 2.5", con.Row(3));
  EXPECT_EQ(4, con.row());
  ASSERT_EQ(2u, con.prompts().size());
  EXPECT_EQ("Enter System Order =>", con.PromptText(0));
}

TEST(Console, PromptForms) {
  // In order: an empty answer reads as 0, InputText trims the blanks, InputLine keeps them and the
  // comma, and a record number is rounded, 7.6 to 8. The echo on row 2 still shows the answer as
  // typed.
  ScriptedConsole con({"", "  Acme Audio  ", "  a, b  ", "7.6"});
  EXPECT_EQ(0.0f, con.InputNumber("BOX VOLUME (Ft^3)        ", Ask::kQuestion));
  EXPECT_EQ("Acme Audio", con.InputText("Driver Manufacturer      ", Ask::kNoQuestion));
  EXPECT_EQ("  a, b  ", con.InputLine("Change Comment to ? "));
  EXPECT_EQ(8, con.InputRecordNumber("Enter the Driver Record Number (999 to quit)", Ask::kQuestion));
  EXPECT_EQ("BOX VOLUME (Ft^3)        ?", con.PromptText(0));
  EXPECT_EQ("Driver Manufacturer        Acme Audio", con.Row(2));
  EXPECT_EQ("Enter the Driver Record Number (999 to quit)? 7.6", con.Row(4));
}

// The answer's row is cleared from the answer's start: what stood there
// does not read as part of it; text before the answer stays.
TEST(Console, AnswerClearsItsRowFromWhereItStarts) {
  ScriptedConsole con({"0.2", "2"});
  con.Locate(5, 1);
  con.Print("Driver PEAK EXCURSION in inches.(Xmax) (Driver SUSPENSION COMPLIANCE duration.)");
  con.Locate(5, 1);
  // Prompt and question mark take columns 1 to 41, so the old text is blanked from column 42,
  // where the answer starts.
  con.InputNumber("Driver PEAK EXCURSION in inches.(Xmax) ", Ask::kQuestion);
  EXPECT_EQ("Driver PEAK EXCURSION in inches.(Xmax) ? 0.2", con.Row(5));
  con.Locate(8, 40);
  con.Print("? 23   tail");
  con.Locate(8, 1);
  con.Print("left");
  con.Locate(8, 40);
  con.InputNumber("", Ask::kQuestion);
  EXPECT_EQ("left" + std::string(35, ' ') + "? 2", con.Row(8));
}

// A screen that asks again in place rubs out the refused answer, however
// far it ran; the cursor stays, the rest of the screen too.
TEST(Console, RubOutAnswerBlanksTheRefusedAnswer) {
  ScriptedConsole con({"77777", std::string(100, '9')});
  con.Locate(23, 20);
  // The console itself accepts 77777 as a number; turning it down as a choice is up to the calling
  // screen, which then rubs it out.
  con.InputNumber("Your choice ...(1) ", Ask::kNoQuestion);
  con.Locate(24, 1);
  con.Print("below");
  con.Locate(23, 20);
  con.RubOutAnswer();
  EXPECT_EQ(std::string(19, ' ') + "Your choice ...(1)", con.Row(23));
  EXPECT_EQ("below", con.Row(24));
  EXPECT_EQ(23, con.row());
  EXPECT_EQ(20, con.col());
  // From column 70, eleven of the hundred 9s fit on row 1, eighty on row 2 and nine on row 3, so
  // the rubbing out must follow both wraps.
  con.Locate(1, 70);
  con.InputText("", Ask::kNoQuestion);  // runs on over row 2 and into row 3
  con.RubOutAnswer();
  EXPECT_EQ("", con.Row(1));
  EXPECT_EQ("", con.Row(2));
  EXPECT_EQ("", con.Row(3));
}

TEST(Console, PromptThatFillsItsRowAddsNoEmptyRowForAnEmptyAnswer) {
  ScriptedConsole con({"", "5"});
  // The prompt already wrapped to row 2, so the line end of an empty answer adds nothing. A real
  // answer, as below, is written on the wrapped row and ends it.
  con.InputLine(std::string(80, 'p'));
  EXPECT_EQ(2, con.row());
  con.Locate(3, 1);
  con.InputLine(std::string(80, 'q'));
  EXPECT_EQ("5", con.Row(4));
  EXPECT_EQ(5, con.row());
}

TEST(Console, RubOutAnswerFollowsScrolling) {
  ScriptedConsole con({"abc"});
  con.Locate(25, 1);
  con.InputText("x ", Ask::kNoQuestion);  // its line end scrolls the screen
  EXPECT_EQ("x abc", con.Row(24));
  // The answer was typed on row 25 but now stands on row 24; a remembered position that did not
  // move with the scroll would leave "abc" standing.
  con.RubOutAnswer();
  EXPECT_EQ("x", con.Row(24));
}

TEST(Console, NoticesWrapBetweenWords) {
  ScriptedConsole con;
  con.Print("Your choice ? 3");
  const std::string path = "/home/someone/speakers/" + std::string(70, 'd');
  // The cursor is not at column 1, so the notice starts a row of its own. The path is 93
  // characters: it moves whole to row 3, breaks after 80 and leaves 13 for row 4.
  con.Notice("Printer problem: could not write to " + path + " because the disk is full of other printouts");
  EXPECT_EQ("Printer problem: could not write to", con.Row(2));
  EXPECT_EQ(path.substr(0, 80), con.Row(3));  // a word longer than the row is all that breaks
  EXPECT_EQ(path.substr(80) + " because the disk is full of other printouts", con.Row(4));
  EXPECT_EQ(5, con.row());
  EXPECT_EQ(1, con.col());
  // From column 61 there are 20 columns, and the following rows start at column 61 too. "twenty
  // characters wide" would need 22.
  con.Locate(10, 61);
  con.PrintWrapped("twenty characters wide is the room here");
  EXPECT_EQ(std::string(60, ' ') + "twenty characters", con.Row(10));
  EXPECT_EQ(std::string(60, ' ') + "wide is the room", con.Row(11));
  EXPECT_EQ(std::string(60, ' ') + "here", con.Row(12));
}

TEST(Console, NumberTooLargeForASingleIsSaidSo) {
  // 1e99 is a proper number but beyond the range of a float, so it gets its own message instead of
  // becoming infinity.
  ScriptedConsole con({"1e99", "3"});
  EXPECT_EQ(3.0f, con.InputNumber("Fs ", Ask::kQuestion));
  EXPECT_EQ("That number is too large; please type a smaller one.", con.Row(2));
}

TEST(Console, RecordNumberOutOfRangeIsRefusedNotWrapped) {
  // Squeezed into 16 signed bits, 40000 would turn into -25536, a different record number.
  ScriptedConsole con({"40000", "12"});
  EXPECT_EQ(12, con.InputRecordNumber("No? ", Ask::kNoQuestion));
  EXPECT_EQ("Please type a whole number from -32768 to 32767.", con.Row(2));
}

TEST(Console, LongLinesAreCut) {
  ScriptedConsole con({std::string(300, 'x')});
  EXPECT_EQ(255u, con.InputLine("").size());
}

TEST(Console, EndOfInputThrows) {
  ScriptedConsole con({"1"});
  EXPECT_EQ(1.0f, con.InputNumber("a", Ask::kNoQuestion));
  // Running out of answers must differ from an empty answer, which reads as 0, so it is thrown.
  EXPECT_THROW(con.InputNumber("a", Ask::kNoQuestion), InputClosed);
  EXPECT_THROW(con.InputText("a", Ask::kNoQuestion), InputClosed);
}

TEST(Console, GraphicsModeDrawsTextIntoCells) {
  ScriptedConsole con;
  con.SelectGraphicsScreen();
  con.Locate(2, 3);
  con.Print("#");
  EXPECT_EQ('#', con.graphics().CellText(2, 3));
  EXPECT_GT(con.graphics().LitPixelCount(), 0);
  con.SelectTextScreen();
  EXPECT_FALSE(con.graphics_mode());
  // What was printed in graphics mode does not carry over to the text screen.
  EXPECT_EQ("", con.Row(2));
}

// --save-graphics: each new graphics screen at a prompt is saved, named by
// what it shows, numbered in the order of the run after the pictures the
// folder already holds; text screens and unchanged pictures are not.
TEST(Console, SavedPicturesAreNamedByWhatTheyShow) {
  TempDir dir;
  // Only the name counts here, as the content is no picture: numbering goes on from 004 even for
  // pictures with other names.
  std::ofstream(dir.File("diagram-004.png")) << "an earlier run";
  ScriptedConsole con({"", "", "", ""});
  con.set_graphics_dir(dir.path());
  con.SelectGraphicsScreen("bode");
  con.graphics().Line(0, 0, 639, 199);
  con.InputLine("");
  con.InputLine("");  // nothing new to save
  con.SelectGraphicsScreen("excursion");
  con.graphics().SetPoint(5, 5);
  con.InputLine("");
  con.SelectTextScreen();
  con.InputLine("");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"bode-005.png", "diagram-004.png", "excursion-006.png"}), names);
}

// Runs a PlainConsole on a pipe and returns what it wrote.
std::string PlainOutput(const std::string& input, void (*body)(Console&)) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  // The whole input is written before anything reads it, so it must fit in the pipe's buffer.
  // Closing the write end makes the console see the end of input instead of waiting for more.
  EXPECT_EQ(static_cast<ssize_t>(input.size()), write(fds[1], input.data(), input.size()));
  close(fds[1]);
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  {
    // The console must go before the stream closes: the line end after an unfinished last row is
    // written only then, as the "back" in the next test shows.
    PlainConsole con(fds[0], out);
    try {
      body(con);
    } catch (const InputClosed&) {
    }
  }
  // The buffer and length of open_memstream are valid only after a flush or close, and the buffer
  // is the caller's to free.
  std::fclose(out);
  close(fds[0]);
  std::string text(buf, len);
  free(buf);
  return text;
}

TEST(PlainConsole, StreamsTextInOrder) {
  std::string out = PlainOutput("4\nrest\n", [](Console& con) {
    con.SetColour(10, 0, 0);
    con.Clear();
    con.PrintLine("title");
    // Skipped rows are not written out: moving down from row 2 to row 5 only indents, and moving
    // back on row 7 starts a new line.
    con.Locate(5, 5);
    con.Print("at 5,5");
    con.Column(20);
    con.Print("col 20");
    con.Locate(7, 1);
    con.InputNumber("Your choice ", Ask::kQuestion);
    con.Locate(7, 3);
    con.Print("back");
  });
  EXPECT_EQ("title\n    at 5,5         col 20\nYour choice ? 4\n  back\n", out);
  EXPECT_EQ(std::string::npos, out.find('\x1b'));
}

// Typed at a terminal, an answer is echoed by the terminal; the stream then
// writes it only when it goes elsewhere (a pipe, a log), so that it shows
// once on the terminal and is not lost from the log.
TEST(PlainConsole, AnswersTypedAtATerminalStillReachAStreamThatIsNotOne) {
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  // The line waits in the terminal before the console reads. The terminal's own echo goes back to
  // the master side, so the 7 in the output comes from the console.
  ASSERT_EQ(2, write(master, "7\n", 2));
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  {
    PlainConsole con(slave, out);
    EXPECT_EQ(7.0f, con.InputNumber("Your choice ", Ask::kQuestion));
  }
  std::fclose(out);
  EXPECT_EQ("Your choice ? 7\n", std::string(buf, len));
  free(buf);
  close(slave);
  close(master);
}

TEST(PlainConsole, ReadsNoFurtherThanTheLine) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(8, write(fds[1], "one\ntwo\n", 8));
  close(fds[1]);
  std::FILE* out = std::fopen("/dev/null", "w");
  {
    PlainConsole con(fds[0], out);
    EXPECT_EQ("one", con.InputText("", Ask::kNoQuestion));
  }
  // Zeroed and longer than the four bytes left, so the text stays terminated for the comparison. A
  // console that read ahead would have swallowed "two".
  char rest[8] = {};
  EXPECT_EQ(4, read(fds[0], rest, sizeof rest));
  EXPECT_STREQ("two\n", rest);
  std::fclose(out);
  close(fds[0]);
}

}  // namespace
}  // namespace sono
