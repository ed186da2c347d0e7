// Title screen, colour options and the temporary shell.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sonomain/design/design_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// Runs the title, colour and shell screens against a scripted console and checks what the user
// would see. Each prompt takes the next scripted answer and keeps an image of the screen at that
// moment, so a test can look at a state that was later overwritten. Rows and columns count from 1,
// and row texts come without trailing blanks. Where no prompt falls at the moment of interest, a
// small console or shell subclass takes the picture instead.
TEST(TitleScreen, BannerAndPrompt) {
  // The title screen ignores what is typed before RETURN, so any text will do.
  TestSession t({"anything"});
  ShowTitleScreen(t.session);
  const ScreenImage& m = t.console.prompts()[0];
  EXPECT_EQ("   ////////////////////// S O N O B U I L D E R (tm.) //////////////////////", m.Row(1));
  EXPECT_EQ("   //        SONOBUILDER is a Computer Aided Design (CAD) program         //", m.Row(3));
  EXPECT_EQ("   //        for simulation and design of loudspeaker systems.            //", m.Row(4));
  for (int r = 1; r <= 11; ++r) {
    const std::string row = m.Row(r);
    // The frame is 76 columns wide, so offset 74 holds its closing two slashes.
    ASSERT_EQ(76u, row.size()) << r;
    EXPECT_EQ("   //", row.substr(0, 5)) << r;
    EXPECT_EQ("//", row.substr(74)) << r;
  }
  EXPECT_NE(std::string::npos, m.Text().find("Thiele/Small"));
  EXPECT_NE(std::string::npos, m.Text().find("2.32b"));
  EXPECT_EQ("", m.Row(12));
  EXPECT_EQ(14, m.at(1, 4).fg);
  EXPECT_EQ(1, m.at(1, 4).bg);
  EXPECT_EQ(1, t.console.pauses());
  // The text is placed at column 29 and starts with a blank of its own, which makes 28 blanks plus
  // one.
  EXPECT_EQ(std::string(28, ' ') + " Press RETURN to begin", m.Row(23));
  // 30 is colour 14 plus 16 for blinking. Column 30 is the P of "Press", the first visible letter.
  EXPECT_EQ(30, m.at(23, 30).fg);  // blinking yellow
  EXPECT_EQ(1, m.at(23, 30).bg);
}

TEST(ColourOptions, TableOfSixteenColours) {
  // One empty answer for each of the five questions; each takes its default.
  TestSession t({"", "", "", "", ""});
  EXPECT_EQ(Screen::kStartNewDesign, ColourOptions(t.session));
  const ScreenImage& m = t.console.prompts()[0];
  EXPECT_EQ(std::string(34, ' ') + "SONOBUILDER COLOR OPTIONS", m.Row(1));
  // Numbers print with a leading blank, so those placed at columns 1 and 30 show their first digit
  // at 2 and 31, where the colours are probed below.
  EXPECT_EQ(" 0  IS IN THIS COLOR.         8    IS IN THIS COLOR.", m.Row(4));
  // "IS BLUE." covers the start of the row's own text; the rest of that is
  // in colour 1, which cannot be seen on blue.
  EXPECT_EQ(" 1  IS BLUE.IS COLOR.         9    IS IN THIS COLOR.", m.Row(5));
  // "IS BLUE." fills columns 5 to 12, so column 13 is the first one left from the row's own text.
  EXPECT_EQ(1, m.at(5, 13).fg);
  EXPECT_EQ(" 7  IS IN THIS COLOR.         15   IS IN THIS COLOR.", m.Row(11));
  for (int n = 0; n <= 7; ++n) {
    // Row 5 is left out because its number is rewritten in another colour, checked after the loop.
    if (n != 1) {
      EXPECT_EQ(n, m.at(n + 4, 2).fg) << n;
    }
    EXPECT_EQ(n + 8, m.at(n + 4, 31).fg) << n;
    EXPECT_EQ(1, m.at(n + 4, 2).bg) << n;
  }
  // Row 5 was written over last in the colour of the round before.
  EXPECT_EQ(14, m.at(5, 2).fg);
  // Round 6 ends in colour 6 + 8 = 14, and round 7 rewrites this row before it sets its own
  // colour.
  EXPECT_EQ(14, m.at(5, 5).fg);
  EXPECT_EQ(std::string(19, ' ') + "ENTER THE PROMPT COLOR NUMBER (1-15) ?", m.Row(15));
  // The questions set no colour themselves, so they keep 7 + 8 = 15 from the last round of the
  // table.
  EXPECT_EQ(15, m.at(15, 20).fg);
  const std::vector<std::string> rows = t.console.PromptTexts();
  EXPECT_EQ(std::string(19, ' ') + "ENTER THE BORDER COLOR NUMBER (0-7) ?", rows[4]);
  EXPECT_EQ(19, t.console.prompt_rows()[4]);
}

TEST(ColourOptions, DefaultsAndAnswers) {
  TestSession t({"", "", "", "", ""});
  // Values other than the defaults, to show that an empty answer gives the fixed default and does
  // not keep the current colour.
  t.state.PromptColour = 2;
  t.state.BackgroundColour = 4;
  ColourOptions(t.session);
  EXPECT_EQ(10, t.state.PromptColour);
  EXPECT_EQ(14, t.state.ChoicesColour);
  EXPECT_EQ(3, t.state.ListingColour);
  EXPECT_EQ(0, t.state.BackgroundColour);
  EXPECT_EQ(0, t.state.BorderColour);

  // The border may equal the listing colour, 7 here, because only the background is compared with
  // the text colours.
  TestSession u({"12", "9", "7", "1", "7"});
  ColourOptions(u.session);
  EXPECT_EQ(12, u.state.PromptColour);
  EXPECT_EQ(9, u.state.ChoicesColour);
  EXPECT_EQ(7, u.state.ListingColour);
  EXPECT_EQ(1, u.state.BackgroundColour);
  EXPECT_EQ(7, u.state.BorderColour);
}

// Every screen stays readable: no black, blinking or hidden text colour.
TEST(ColourOptions, UnreadableAnswersAskAgainInPlace) {
  // -1 and 0.3 fail because they round below 1, and 16 is above 15. The upper limit is tested
  // unrounded, so 15.4 fails too although it would round to 15.
  TestSession t({"-1", "16", "0.3", "12",  // prompt colour
                 "15.4", "14.6",           // choices: above 15 asks again
                 "5",                      // listing
                 "8", "-1", "5", "6",      // background: 5 would hide the listing
                 "7.5", "2"});             // border
  ColourOptions(t.session);
  EXPECT_EQ(12, t.state.PromptColour);
  // The answer is stored as typed, not as the rounded 15 that the check used.
  EXPECT_FLOAT_EQ(14.6f, t.state.ChoicesColour);
  EXPECT_EQ(5, t.state.ListingColour);
  EXPECT_EQ(6, t.state.BackgroundColour);
  EXPECT_EQ(2, t.state.BorderColour);
  const std::vector<int>& rows = t.console.prompt_rows();
  // One entry for each of the 13 answers: a refused one repeats its own row, and the next question
  // starts only after an accepted one.
  const std::vector<int> expected = {15, 15, 15, 15, 16, 16, 17, 18, 18, 18, 18, 19, 19};
  EXPECT_EQ(expected, rows);
  // The longer wrong answer does not show through the repeat.
  EXPECT_EQ(std::string(19, ' ') + "ENTER THE PROMPT COLOR NUMBER (1-15) ?", t.console.PromptText(3));
}

TEST(ColourOptions, ARefusedAnswerUpToTheLastColumnIsBlanked) {
  // The prompt ends at column 58, so this answer fills the row to column 80;
  // it is not 0 but rounds to 0, and is refused.
  const std::string prompt = std::string(19, ' ') + "ENTER THE PROMPT COLOR NUMBER (1-15) ? ";
  // 22 characters after a prompt of 58 columns. The value is not 0, so the default does not
  // replace it.
  const std::string answer = "0.00000000000000000001";
  // Guards the setup: if the prompt's length changed, the answer would no longer reach the last
  // column.
  ASSERT_EQ(80u, prompt.size() + answer.size());
  TestSession t({answer, "12", "", "", "", ""});
  ColourOptions(t.session);
  EXPECT_EQ(12, t.state.PromptColour);
  EXPECT_EQ(15, t.console.prompt_rows()[1]);
  EXPECT_EQ(std::string(19, ' ') + "ENTER THE PROMPT COLOR NUMBER (1-15) ?", t.console.PromptText(1));
  // Blanking writes 61 blanks, columns 20 to 80, and must leave nothing on the row below.
  EXPECT_EQ("", t.console.prompts()[1].Row(16));
}

class FailingShell : public CommandShell {
 public:
  Status Run(Console&) override { return Status::Error("could not start the shell /bin/nosuch: No such file"); }
};

TEST(CommandShell, WarningPauseShellThenANewDesign) {
  // No answers are scripted: after a successful shell the screen must not ask for anything.
  TestSession t;
  // Starting in graphics mode makes the check for text mode below meaningful.
  t.console.SelectGraphicsScreen();
  EXPECT_EQ(Screen::kStartNewDesign, CommandShellScreen(t.session));
  EXPECT_EQ(1, t.shell.runs);
  EXPECT_EQ(1, t.console.pauses());
  EXPECT_FALSE(t.console.graphics_mode());
  // An empty screen reads as 25 line ends, one for each row.
  EXPECT_EQ(std::string(25, '\n'), t.console.screen().Text());  // cleared for the opening screen
}

TEST(CommandShell, TheWarningIsShownDuringThePause) {
  // A console that keeps the screen of its pause.
  struct PauseCapture : ScriptedConsole {
    void Pause(long count) override {
      ScriptedConsole::Pause(count);
      // The screen is cleared right after the pause and no prompt comes before that, so the
      // warning has to be copied here.
      at_pause = screen();
    }
    ScreenImage at_pause;
  };
  PauseCapture con;
  MemoryPrinter printer;
  CountingShell shell;
  Session s(con, printer, shell);
  CommandShellScreen(s);
  EXPECT_EQ("WARNING: DO NOT EXECUTE ANY PROGRAM THAT IS MEMORY RESIDENT.", con.at_pause.Row(1));
  EXPECT_EQ(28, con.at_pause.at(1, 1).fg);
  EXPECT_EQ(1, con.at_pause.at(1, 1).bg);
  // "WARNING: " takes nine columns, so column 10 is the first in the second pair of colours.
  EXPECT_EQ(14, con.at_pause.at(1, 10).fg);
  EXPECT_EQ(0, con.at_pause.at(1, 10).bg);
  EXPECT_EQ("", con.at_pause.Row(2));
  EXPECT_EQ("             Type EXIT to return to SONOBUILDER.", con.at_pause.Row(3));
}

TEST(CommandShell, TheScreenIsClearedBeforeTheShellStarts) {
  struct ScreenAtRun : CommandShell {
    Status Run(Console& con) override {
      // Copied on entry, because the screen is cleared again after the shell returns and a later
      // look would prove nothing.
      text = con.screen().Text();
      return Status::Ok();
    }
    std::string text;
  };
  ScriptedConsole con;
  MemoryPrinter printer;
  ScreenAtRun shell;
  Session s(con, printer, shell);
  CommandShellScreen(s);
  EXPECT_EQ(std::string(25, '\n'), shell.text);
}

TEST(CommandShell, AFailureIsOneLineAndWaitsForReturn) {
  // The single answer is for the RETURN that holds the message; without the wait, the next screen
  // would clear it at once.
  ScriptedConsole con({""});
  MemoryPrinter printer;
  FailingShell shell;
  Session s(con, printer, shell);
  // A failed shell leads to the same next screen as a successful one.
  EXPECT_EQ(Screen::kStartNewDesign, CommandShellScreen(s));
  ASSERT_EQ(1u, con.prompts().size());
  EXPECT_EQ("could not start the shell /bin/nosuch: No such file", con.prompts()[0].Row(1));
  EXPECT_EQ("Press RETURN to continue.", con.PromptText(0));
}

}  // namespace
}  // namespace sono
