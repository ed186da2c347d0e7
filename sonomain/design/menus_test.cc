// The opening, output and change menus and the new-driver question, driven
// through the scripted console.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sonomain/design/design_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// Calls the menu functions directly with scripted answers and checks the Screen each returns, the
// state it leaves and the text, rows and colours on the console. A menu only names its successor,
// so a test that needs two menus in a row calls the second itself on the same session, where the
// output continues below the first. The case tables build a new session for each entry, so no
// state carries over between cases. Snapshots and prompt rows are both indexed by prompt, counted
// from 0.
bool ScreenHas(const ScreenImage& screen, const std::string& text) {
  return screen.Text().find(text) != std::string::npos;
}

TEST(StartNewDesign, ResetsTheDesignAndDrawsTheOpeningScreen) {
  TestSession t;
  DesignState& d = t.state;
  // Each field below starts with a value other than its reset value, so a reset that is left out
  // shows up as a failure.
  d.Mode = EntryMode::ChangeBox;
  d.DriverFromDatabase = 1;
  d.AlignmentLoaded = 1;
  d.DriverMaker = "ACME";
  d.DriverModel = "W10";
  d.DualConfig = 3;
  d.DriverCount = 2;
  d.Fs = 31;  // driver values are kept
  // A listing colour of 5 differs from the 10 and 14 used elsewhere on the screen, so the check at
  // row 3 shows which setting the text follows.
  d.ListingColour = 5;
  EXPECT_EQ(Screen::kOpeningMenu, StartNewDesign(t.session));
  EXPECT_EQ(EntryMode::ChangeAll, d.Mode);
  EXPECT_EQ(0, d.DriverFromDatabase);
  EXPECT_EQ(0, d.AlignmentLoaded);
  EXPECT_EQ("DRIVER", d.DriverMaker);
  EXPECT_EQ("TEMPORARY", d.DriverModel);
  EXPECT_EQ(1, d.DualConfig);
  EXPECT_EQ(1, d.DriverCount);  // a hand-typed design that follows is single
  EXPECT_EQ(31, d.Fs);

  const Console& con = t.console;
  EXPECT_EQ("                    S O N O B U I L D E R  v 2.32b   (TALVEN)", con.Row(1));
  EXPECT_EQ(10, con.At(1, 21).fg);
  EXPECT_EQ("", con.Row(2));
  EXPECT_EQ("  You can simulate the following systems...", con.Row(3));
  EXPECT_EQ(5, con.At(3, 3).fg);
  EXPECT_EQ(" | ORDER |  SYSTEM DESCRIPTION                                          |", con.Row(5));
  EXPECT_EQ(" |  3.5  |  CLOSED BOX with 2nd Order Active Equalizer (Natural Order=4)|", con.Row(9));
  EXPECT_EQ(" ------------------------------------------------------------------------", con.Row(13));
  EXPECT_EQ(10, con.At(13, 2).fg);
  // Equal lengths keep the right border of the table straight.
  for (int r = 4; r <= 13; ++r) EXPECT_EQ(73u, con.Row(r).size()) << r;
  EXPECT_EQ(14, con.foreground());
  // The cursor is left just below the table, which ends on row 13; the opening menu prints on from
  // there.
  EXPECT_EQ(14, con.row());
}

// The limits 1 and 5 apply to the number as typed, before rounding: 0.7 and 5.2 would round to 1
// and 5 but are refused, while 4.6 is accepted and becomes 5. An empty answer selects 1.
TEST(OpeningMenu, ChoicesAndTheirRounding) {
  const struct {
    std::vector<std::string> answers;
    Screen next;
    float opening_choice;
    size_t prompts;
  } kCases[] = {
      {{""}, Screen::kDatabaseMenu, 1, 1},
      {{"1.4"}, Screen::kDatabaseMenu, 1, 1},
      {{"0.7", "5.2", "2"}, Screen::kBeginDesign, 2, 3},
      {{"2.3"}, Screen::kBeginDesign, 2, 1},
      {{"3"}, Screen::kDatabaseLocation, 3, 1},
      {{"-1", "4"}, Screen::kCommandShell, 4, 2},
      {{"4.6"}, Screen::kEnd, 5, 1},
      {{"5"}, Screen::kEnd, 5, 1},
  };
  for (const auto& c : kCases) {
    TestSession t(c.answers);
    // The opening screen has to be drawn first, because the menu rows checked below are counted
    // from under its table.
    StartNewDesign(t.session);
    EXPECT_EQ(c.next, OpeningMenu(t.session)) << c.answers.back();
    EXPECT_EQ(c.opening_choice, t.state.OpeningChoice) << c.answers.back();
    // Stops the test here on a wrong count, as back() on an empty list below would be undefined.
    ASSERT_EQ(c.prompts, t.console.prompts().size()) << c.answers.back();
    // A refused answer asks again on the next line, nothing redrawn.
    const ScreenImage& last = t.console.prompts().back();
    EXPECT_EQ("                  (3) Change default SPKRLIB disk drive. (DOS Default)", last.Row(17));
    // The first prompt is on row 21 and each refused answer moves it down by one, so the case with
    // three answers ends on row 23.
    EXPECT_EQ(21 + static_cast<int>(c.prompts) - 1, t.console.prompt_rows().back());
    EXPECT_EQ("            Your choice...  (1)", last.Row(t.console.prompt_rows().back()));
  }
}

TEST(OpeningMenu, ColoursAndLabel) {
  TestSession t({"5"});
  // The label is printed as it stands at the end of choice 3, in the place of the default text.
  t.state.DatabaseDirLabel = "(A:\\DATA\\)";
  StartNewDesign(t.session);
  OpeningMenu(t.session);
  const ScreenImage& at_prompt = t.console.prompts()[0];
  EXPECT_EQ("            ENTER (1) For AUTOMATIC Parameter Entry.", at_prompt.Row(15));
  EXPECT_EQ(14, at_prompt.at(15, 13).fg);
  EXPECT_EQ("                  (3) Change default SPKRLIB disk drive. (A:\\DATA\\)", at_prompt.Row(17));
  // The choices are drawn in colour 14 and the prompt in 10; columns 13 and 21 rows down are the
  // first letters after the indent.
  EXPECT_EQ(10, at_prompt.at(21, 13).fg);
}

// The typed text loses its outer blanks and is put directly before SPKRLIB with no separator
// added, so a path meant as a folder has to end in one. Only COLOR in capitals is the keyword; in
// small letters it is taken as a path.
TEST(DatabaseLocation, PathsAndTheColourKeyword) {
  const struct {
    const char* typed;
    Screen next;
    const char* file_spec;
    const char* label;
  } kCases[] = {
      {"", Screen::kStartNewDesign, "SPKRLIB", "()"},
      {"A:\\DATA", Screen::kStartNewDesign, "A:\\DATASPKRLIB", "(A:\\DATA)"},
      {"  /srv/lib/  ", Screen::kStartNewDesign, "/srv/lib/SPKRLIB", "(/srv/lib/)"},
      {"color", Screen::kStartNewDesign, "colorSPKRLIB", "(color)"},
      {"COLOR", Screen::kColourOptions, "SPKRLIB", "(before)"},
  };
  for (const auto& c : kCases) {
    TestSession t({c.typed});
    // Both starting values differ from the expected file names, which makes the COLOR case
    // telling: the file name goes back to plain SPKRLIB while the label keeps its old text.
    t.state.DatabaseFileSpec = "B:\\SPKRLIB";
    t.state.DatabaseDirLabel = "(before)";
    EXPECT_EQ(c.next, DatabaseLocation(t.session)) << c.typed;
    EXPECT_EQ(c.file_spec, t.state.DatabaseFileSpec) << c.typed;
    EXPECT_EQ(c.label, t.state.DatabaseDirLabel) << c.typed;
    const ScreenImage& at_prompt = t.console.prompts()[0];
    EXPECT_EQ("Enter the full path to the SPKRLIB file.", at_prompt.Row(2));
    EXPECT_EQ("   i.e. a:\\directory\\         =>", at_prompt.Row(4));
  }
}

// Leaving the database menu without a loaded driver starts over; with one, the design begins.
// RecordDisplay is where the flag gets set once a driver is accepted.
TEST(AfterDatabaseMenu, DependsOnTheLoadedDriver) {
  TestSession t;
  EXPECT_EQ(Screen::kStartNewDesign, AfterDatabaseMenu(t.session));
  t.state.DriverFromDatabase = 1;
  EXPECT_EQ(Screen::kBeginDesign, AfterDatabaseMenu(t.session));
}

// The output menu as a hand-typed (opening choice 2) or database design.
struct OutputCase {
  const char* answer;
  float opening_choice;
  Screen next;
};

// The choice is rounded before it is judged: 7.4 counts as 7, but 7.5 becomes 8 and draws the menu
// again, and -0.2 becomes 0, the same as an empty answer. Choices 5 and 6 need a database design;
// with opening choice 2 they also redraw the menu.
TEST(OutputMenu, Branches) {
  const OutputCase kCases[] = {
      {"", 2, Screen::kChangeMenu},          {"0.4", 2, Screen::kChangeMenu},
      {"7", 2, Screen::kChangeMenuChoices},  {"7.4", 2, Screen::kChangeMenuChoices},
      {"8", 2, Screen::kOutputMenu},         {"7.5", 2, Screen::kOutputMenu},
      {"-1", 2, Screen::kOutputMenu},        {"-0.2", 2, Screen::kChangeMenu},
      {"1", 2, Screen::kBodePlot},           {"2", 2, Screen::kExcursionPlot},
      {"3", 2, Screen::kResultsTableScreen}, {"4", 2, Screen::kResultsTablePrinter},
      {"5", 2, Screen::kOutputMenu},         {"6", 2, Screen::kOutputMenu},
      {"5", 1, Screen::kWorksheet},          {"6", 1, Screen::kAlignmentLoadSave},
      {"5.4", 1, Screen::kWorksheet},
  };
  for (const auto& c : kCases) {
    TestSession t({c.answer});
    t.state.OpeningChoice = c.opening_choice;
    EXPECT_EQ(c.next, OutputMenu(t.session)) << c.answer << " opening " << c.opening_choice;
  }
}

TEST(OutputMenu, PlotSelector) {
  TestSession t({"1", "2"});
  t.state.HumpDb = 3;
  OutputMenu(t.session);
  EXPECT_EQ(PlotKind::kBode, t.state.LastPlot);
  EXPECT_EQ(0, t.state.HumpDb);
  // Set again because the Bode choice has just cleared it; the second call then shows that the
  // excursion plot leaves the value alone.
  t.state.HumpDb = 3;
  OutputMenu(t.session);
  EXPECT_EQ(PlotKind::kExcursionLimit, t.state.LastPlot);
  EXPECT_EQ(3, t.state.HumpDb);
}

// A hand-typed design lacks the two lines for choices 5 and 6, so everything below them moves up
// by two: choice 7 from row 10 to row 8, the prompt from row 12 to row 10.
TEST(OutputMenu, Layout) {
  for (float opening : {1.0f, 2.0f}) {
    TestSession t({""});
    t.state.OpeningChoice = opening;
    t.console.SelectGraphicsScreen();  // a plot left the graphics screen on
    OutputMenu(t.session);
    EXPECT_FALSE(t.console.graphics_mode());
    const ScreenImage& m = t.console.prompts()[0];
    EXPECT_EQ("   Choose the type of OUTPUT that you want...", m.Row(1));
    EXPECT_EQ(10, m.at(1, 4).fg);
    EXPECT_EQ("            (1) Bode Plot.            (Amplitude vs. Frequency)", m.Row(3));
    EXPECT_EQ(14, m.at(3, 13).fg);
    EXPECT_EQ("            (4) Table of values.      (Printer)", m.Row(6));
    if (opening == 2) {
      EXPECT_FALSE(ScreenHas(m, "(5)"));
      EXPECT_FALSE(ScreenHas(m, "(6)"));
      EXPECT_EQ("            (7) CONTINUE with SONOBUILDER. (RETURN)", m.Row(8));
      EXPECT_EQ(10, t.console.prompt_rows()[0]);
    } else {
      EXPECT_EQ("            (5) Driver Worksheet.     (Printer)", m.Row(7));
      EXPECT_EQ("            (6) Load/Save Alignment.  (Disk)", m.Row(8));
      EXPECT_EQ("            (7) CONTINUE with SONOBUILDER. (RETURN)", m.Row(10));
      EXPECT_EQ(12, t.console.prompt_rows()[0]);
    }
    EXPECT_EQ("             Your choice...", t.console.PromptText(0));
    // The prompt text starts with 13 blanks, so column 14 holds its first visible letter.
    EXPECT_EQ(10, m.at(t.console.prompt_rows()[0], 14).fg);
  }
}

TEST(ChangeMenu, HeadingOnlyOnTheFullMenu) {
  TestSession t({"", "4"});
  t.state.OpeningChoice = 2;
  t.state.SystemOrder = 4;
  // This call is part of the setup as well as a check: ChangeMenu does not clear the screen, so
  // its rows follow from the output menu's prompt on row 10.
  ASSERT_EQ(Screen::kChangeMenu, OutputMenu(t.session));
  EXPECT_EQ(Screen::kOutputMenu, ChangeMenu(t.session));
  // Snapshot 1 is taken at the change menu's own prompt. Below the old prompt come a blank row,
  // the heading on row 12, another blank row and then the choices from row 14.
  const ScreenImage& m = t.console.prompts()[1];
  EXPECT_EQ("             Your choice...", m.Row(10));
  EXPECT_EQ("", m.Row(11));
  EXPECT_EQ("   Choose the type of CHANGE for the next simulation.", m.Row(12));
  EXPECT_EQ(10, m.at(12, 4).fg);
  EXPECT_EQ("            (1)  Change EQUALIZER Frequency or D.", m.Row(14));
  EXPECT_EQ(14, m.at(14, 13).fg);
  EXPECT_EQ("            (4)  Go back to OUTPUT menu above.", m.Row(17));
  EXPECT_EQ("", m.Row(18));
  EXPECT_EQ("            (5)  NO CHANGES, Continue with SONOBUILDER.", m.Row(19));
  EXPECT_EQ(21, t.console.prompt_rows()[1]);
  EXPECT_EQ(10, m.at(21, 14).fg);
}

// ChangeMenuChoices prints in whatever colour is in force. OutputMenu leaves the prompt colour
// behind, so the choices appear in 10 here, not in the 14 that ChangeMenu sets, and start on row
// 11, right below the old prompt.
TEST(ChangeMenu, SevenShowsTheChoicesWithoutHeadingInThePromptColour) {
  TestSession t({"7", "4"});
  t.state.OpeningChoice = 2;
  t.state.SystemOrder = 4;
  ASSERT_EQ(Screen::kChangeMenuChoices, OutputMenu(t.session));
  EXPECT_EQ(Screen::kOutputMenu, ChangeMenuChoices(t.session));
  const ScreenImage& m = t.console.prompts()[1];
  EXPECT_EQ("            (1)  Change EQUALIZER Frequency or D.", m.Row(11));
  EXPECT_EQ(10, m.at(11, 13).fg);
  EXPECT_FALSE(ScreenHas(m, "CHANGE for the next"));
}

// Choice 1 is refused for orders 2 and 4, which have no equalizer, and so are numbers outside 1 to
// 5 such as 0.9 and 5.1. The rest are compared exactly, so 1.2, 2.5 and 4.9 match none of 1 to 4
// and act like 5. That is also why 1.2 passes for order 2, where 1 does not.
TEST(ChangeMenu, Choices) {
  const struct {
    std::vector<std::string> answers;
    float order;
    Screen next;
    EntryMode mode;
  } kCases[] = {
      {{"1"}, 5, Screen::kOrderStep, EntryMode::ChangeEqualizer},
      {{"1"}, 3.5f, Screen::kOrderStep, EntryMode::ChangeEqualizer},
      {{"1", "0", "", "6", "5.1", "3"}, 4, Screen::kOrderStep, EntryMode::ChangeAll},
      {{"1", "2"}, 2, Screen::kOrderCheck, EntryMode::ChangeBox},
      {{"3"}, 6, Screen::kOrderStep, EntryMode::ChangeAll},
      {{"4"}, 6, Screen::kOutputMenu, EntryMode::FirstPass},
      {{"5"}, 6, Screen::kNewDriverQuestion, EntryMode::ChangeAll},
      {{"2.5"}, 4, Screen::kNewDriverQuestion, EntryMode::ChangeAll},
      {{"1.2"}, 2, Screen::kNewDriverQuestion, EntryMode::ChangeAll},
      {{"0.9", "4.9"}, 4, Screen::kNewDriverQuestion, EntryMode::ChangeAll},
  };
  for (const auto& c : kCases) {
    TestSession t(c.answers);
    t.state.SystemOrder = c.order;
    // FirstPass is expected back only for choice 4, which returns to the output menu without
    // touching the mode; the other choices must each replace it.
    t.state.Mode = EntryMode::FirstPass;
    EXPECT_EQ(c.next, ChangeMenu(t.session)) << c.answers.back() << " order " << c.order;
    EXPECT_EQ(c.mode, t.state.Mode) << c.answers.back() << " order " << c.order;
    // One prompt per answer: nothing is asked beyond the script, and no answer is left unused.
    EXPECT_EQ(c.answers.size(), t.console.prompts().size());
    // A refused choice repeats the prompt alone, in the choices colour.
    for (size_t i = 1; i < t.console.prompts().size(); ++i) {
      const ScreenImage& m = t.console.prompts()[i];
      const int row = t.console.prompt_rows()[i];
      // Consecutive rows show that a refusal does not print the list of choices again.
      EXPECT_EQ(row - 1, t.console.prompt_rows()[i - 1]);
      EXPECT_EQ(14, m.at(row, 14).fg);
    }
  }
}

// Only an exact 1 means a new driver, and 3 or more goes to the output menu. Everything else
// counts as no, including an empty answer, -1, 1.5 and 2.9. After a no the order decides: 2, 3 and
// 3.5 are closed boxes and end the program, while 2.5 and the orders from 4 up go on to the vent
// lengths.
TEST(NewDriverQuestion, Answers) {
  const struct {
    const char* answer;
    float order;
    Screen next;
  } kCases[] = {
      {"1", 4, Screen::kStartNewDesign}, {"1", 2, Screen::kStartNewDesign},
      {"3", 2, Screen::kOutputMenu},     {"7", 6, Screen::kOutputMenu},
      {"", 2, Screen::kEnd},             {"2", 3, Screen::kEnd},
      {"2.9", 3.5f, Screen::kEnd},       {"1.5", 2, Screen::kEnd},
      {"", 4, Screen::kVentLengths},     {"0", 5, Screen::kVentLengths},
      {"-1", 6, Screen::kVentLengths},   {"1.5", 4, Screen::kVentLengths},
      {"2.9", 2.5f, Screen::kVentLengths},
  };
  for (const auto& c : kCases) {
    TestSession t({c.answer});
    t.state.SystemOrder = c.order;
    EXPECT_EQ(c.next, NewDriverQuestion(t.session)) << c.answer << " order " << c.order;
    EXPECT_EQ("NEW DRIVER (1=YES, 2=NO, 3= Goto OUTPUT menu above.) (2)?", t.console.PromptText(0));
    // This question starts in column 1 and uses the choices colour, unlike the prompts of the
    // output and change menus, which begin in the prompt colour.
    EXPECT_EQ(14, t.console.prompts()[0].at(t.console.prompt_rows()[0], 1).fg);
  }
}

}  // namespace
}  // namespace sono
