// The database menu, the listing and loading a driver, on real files.
#include <gtest/gtest.h>

#include <cmath>

#include "records/number_format.h"
#include "sonomain/database/database_screens.h"
#include "sonomain/database/test_database.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

using testing::Driver;
using testing::MakeRecord;
using testing::NumberedRecords;
using testing::TempDir;
using testing::WriteRecords;

// GoogleTest builds a new fixture object for each test, so a record file written by one test is
// never seen by the next. The aliases below give this one fixture several suite names. The path is
// only a name at first: a test that calls neither WriteRecords nor WriteFile runs against a
// missing file.
struct DatabaseFixture : public ::testing::Test {
  TempDir dir;
  // Must stay below dir: members are initialised in the order they are declared, and this one
  // calls dir.
  std::string path = dir.File("SPKRLIB");
};

using DatabaseMenuTest = DatabaseFixture;
using ListingTest = DatabaseFixture;
using RetrievalTest = DatabaseFixture;
using RecordDisplayTest = DatabaseFixture;

TEST_F(DatabaseMenuTest, CountsRecordsAndRoundsTheChoice) {
  WriteRecords(path, NumberedRecords(12));
  // 0.5 and 6.5 are refused and use up one answer each; 2.4 is rounded to 2, the retrieval screen.
  testing::DbSession t(path, {"0.5", "6.5", "2.4"});
  // Set to something other than 0 so that the check below proves the menu itself clears a choice
  // left by an earlier listing.
  t.state.ListedChoice = 7;
  EXPECT_EQ(Screen::kRetrieval, DatabaseMenu(t.session));
  EXPECT_EQ(" for future SONOBUILDER simulations.  Up to 998     |   12  records", t.console.Row(6));
  EXPECT_EQ(0, t.state.ListedChoice);
  // The refused answers are asked again at the same place.
  EXPECT_EQ(std::vector<int>({23, 23, 23}), t.console.prompt_rows());
}

// No file is written here, so the six choices must lead to their screens without one. RETURN alone
// stands for the 1 shown in the prompt.
TEST_F(DatabaseMenuTest, ReturnListsAndEveryChoiceHasItsScreen) {
  const std::pair<const char*, Screen> kCases[] = {
      {"", Screen::kListing},        {"2", Screen::kRetrieval},   {"3", Screen::kStoreDriver},
      {"4", Screen::kEditDriver},    {"5", Screen::kReportsMenu}, {"6", Screen::kStartNewDesign},
  };
  for (const auto& [answer, screen] : kCases) {
    // A new session for each answer, so that no screen depends on state left by the answer before
    // it.
    testing::DbSession t(path, {answer});
    EXPECT_EQ(screen, DatabaseMenu(t.session)) << answer;
  }
}

TEST_F(DatabaseMenuTest, OrderFiveStillShowsTheMenu) {
  testing::DbSession t(path, {"6"});
  t.state.SystemOrder = 5;
  t.state.DriverFromDatabase = 1;
  EXPECT_EQ(Screen::kStartNewDesign, DatabaseMenu(t.session));
  // prompts()[0] is the screen as it stood at the first question, which shows that the menu was
  // drawn and not skipped.
  EXPECT_EQ("    Automatic Parameter Entry", t.console.prompts()[0].Row(2));
}

TEST_F(DatabaseMenuTest, MissingFileHasNoRecordsAndIsNotCreated) {
  testing::DbSession t(path, {"6"});
  EXPECT_EQ(Screen::kStartNewDesign, DatabaseMenu(t.session));
  EXPECT_EQ(0, t.state.RecordCount);
  // Counting the records has to open the file, and that must not leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DatabaseMenuTest, MissingFileIsNamedOnTheMenu) {
  // The 8 is the length of "/SPKRLIB". With a folder /t/d the second case names /t/dSPKRLIB, a
  // file beside the folder instead of in it, and the menu has to tell this slip from a file that
  // was never started.
  const std::string folder = path.substr(0, path.size() - 8);  // without "/SPKRLIB"
  const struct {
    std::string file_spec, says;
  } kCases[] = {
      {path, "No SPKRLIB at " + path + "; STORE (choice 3) starts one."},
      // Opening choice 3 with a folder typed without its final "/".
      {folder + "SPKRLIB", "No SPKRLIB at " + folder + "SPKRLIB: type the folder with its final /"},
  };
  for (const auto& c : kCases) {
    testing::DbSession t(c.file_spec, {"6"});
    EXPECT_EQ(Screen::kStartNewDesign, DatabaseMenu(t.session));
    // The temporary path can make the message longer than the row, so only its first 79 characters
    // are compared; find giving 0 means that the row starts with them.
    EXPECT_EQ(0u, t.console.prompts()[0].Row(25).find(c.says.substr(0, 79))) << t.console.prompts()[0].Row(25);
    EXPECT_LE(t.console.prompts()[0].Row(25).size(), 79u);
  }
  // Once the file exists the same row stays empty, so the notice depends on the file and is not a
  // fixed part of the menu.
  WriteRecords(path, NumberedRecords(1));
  testing::DbSession t(path, {"6"});
  DatabaseMenu(t.session);
  EXPECT_EQ("", t.console.prompts()[0].Row(25));
}

// The first answer has five digits and the second only one. If the row were not rubbed out, the 2
// would cover just the first 7 and the row would end in 27777.
TEST_F(DatabaseMenuTest, RefusedChoiceIsRubbedOutBeforeItIsAskedAgain) {
  testing::DbSession t(path, {"77777", "2"});
  EXPECT_EQ(Screen::kRetrieval, DatabaseMenu(t.session));
  EXPECT_EQ(std::string(19, ' ') + "Your choice ...(1)", t.console.PromptText(1));
  EXPECT_EQ(std::string(19, ' ') + "Your choice ...(1) 2", t.console.Row(23));
}

TEST_F(DatabaseMenuTest, UnopenableFileIsNamedOnTheMenu) {
  // The name now exists but cannot be opened as a record file, which the menu must word
  // differently from a missing one.
  std::filesystem::create_directory(path);  // a folder where the file should be
  testing::DbSession t(path, {"6"});
  EXPECT_EQ(Screen::kStartNewDesign, DatabaseMenu(t.session));
  EXPECT_NE(std::string::npos, t.console.prompts()[0].Row(25).find("cannot be used")) << t.console.screen().Text();
}

TEST_F(DatabaseMenuTest, UnopenableFileIsReportedOnACleanScreen) {
  std::filesystem::create_directory(path);
  // The 1 answers the menu and the empty answer the problem message in Listing. Both screens use
  // the same console, so menu text would still be found in the second image if Listing did not
  // clear the screen first.
  testing::DbSession t(path, {"1", ""});
  ASSERT_EQ(Screen::kListing, DatabaseMenu(t.session));
  EXPECT_EQ(Screen::kDatabaseMenu, Listing(t.session));
  ASSERT_EQ(2u, t.console.prompts().size());
  const ScreenImage& shown = t.console.prompts()[1];
  EXPECT_EQ(0u, shown.Row(1).find("The driver file cannot be used: could not open " + path)) << shown.Text();
  EXPECT_EQ(std::string::npos, shown.Text().find("Automatic Parameter Entry")) << shown.Text();
  EXPECT_EQ("Press RETURN to continue.", t.console.PromptText(1));
}

TEST_F(ListingTest, PagesOf22LinesWithTheMorePrompt) {
  // One more than a page holds. The title takes row 1, records 1 to 22 take rows 2 to 23 and the
  // prompt row 24; record 23 is left for a second page.
  WriteRecords(path, NumberedRecords(23));
  testing::DbSession t(path, {"", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, Listing(t.session));
  ASSERT_EQ(2u, t.console.prompts().size());
  const ScreenImage& first = t.console.prompts()[0];
  EXPECT_EQ(" SPKRLIB File Listing:  You may choose the driver now by record number.", first.Row(1));
  // Column 51 is the n of "now". 26 is colour 10 plus 16, the amount that makes a colour blink.
  EXPECT_EQ(26, first.at(1, 51).fg);  // "now" blinks
  EXPECT_EQ(" 1    M1             MAKER1          comment 1", first.Row(2));
  // The fields follow the number and have no fixed column: M1 starts in column 7, M22 in column 8.
  EXPECT_EQ(" 22    M22            MAKER22         comment 22", first.Row(23));
  EXPECT_EQ(24, t.console.prompt_rows()[0]);
  EXPECT_EQ("Press RETURN for more (or # of driver)...", t.console.PromptText(0));
  // The second page is cleared and holds the last record only.
  const ScreenImage& second = t.console.prompts()[1];
  EXPECT_EQ(" 23    M23            MAKER23         comment 23", second.Row(1));
  EXPECT_EQ("Press return to continue.", t.console.PromptText(1));
  // The second page has no title, so its one record is on row 1 and the prompt directly below it.
  EXPECT_EQ(2, t.console.prompt_rows()[1]);
}

// The last record falls on the last row of the page. A listing that paused after each 22 lines
// without looking for a further record would ask for more and then show an empty page.
TEST_F(ListingTest, ExactlyOnePageNeedsNoMorePrompt) {
  WriteRecords(path, NumberedRecords(22));
  testing::DbSession t(path, {""});
  EXPECT_EQ(Screen::kDatabaseMenu, Listing(t.session));
  EXPECT_EQ(std::vector<std::string>({"Press return to continue."}), t.console.PromptTexts());
}

TEST_F(ListingTest, NumberAtMorePromptLoadsThatRecordAtOnce) {
  WriteRecords(path, NumberedRecords(30));
  // The first answer goes to the listing; the other two accept the driver and take the default
  // count in RecordDisplay.
  testing::DbSession t(path, {"7.4", "", ""});
  EXPECT_EQ(Screen::kRecordDisplay, Listing(t.session));
  EXPECT_EQ(7, t.state.RecordNumber);
  // The choice is kept as typed, 7.4, while the record number is rounded to 7.
  EXPECT_FLOAT_EQ(7.4f, t.state.ListedChoice);
  EXPECT_EQ(1u, t.console.prompts().size());  // the rest is not listed
  EXPECT_EQ(Screen::kBeginDesign, RecordDisplay(t.session));
  // The design keeps the model at the full 20 characters of its field, so the blanks belong to the
  // expected value.
  EXPECT_EQ("M7                  ", t.state.DriverModel);
}

TEST_F(ListingTest, QuitNumberAtAnyListingPromptReturnsToTheMenu) {
  WriteRecords(path, NumberedRecords(23));
  // The first list quits at the prompt between the pages, the second at the prompt after the last
  // record.
  for (const std::vector<std::string>& answers :
       {std::vector<std::string>{"999"}, std::vector<std::string>{"", "999"}}) {
    testing::DbSession t(path, answers);
    // Listing hands 999 on like a record number; it is RecordDisplay that takes it as the wish to
    // quit, so the two have to agree on that value.
    EXPECT_EQ(Screen::kRecordDisplay, Listing(t.session));
    EXPECT_EQ(Screen::kDatabaseMenu, RecordDisplay(t.session));
  }
}

TEST_F(ListingTest, NumberPastTheEndIsRefusedWithAMessage) {
  WriteRecords(path, NumberedRecords(3));
  // Listing passes 40 on although the file holds 3 records. RecordDisplay does the range check,
  // and the empty answer is for its message.
  testing::DbSession t(path, {"40", ""});
  EXPECT_EQ(Screen::kRecordDisplay, Listing(t.session));
  EXPECT_EQ(Screen::kRetrieval, RecordDisplay(t.session));
  EXPECT_NE(std::string::npos, t.console.screen().Text().find("There is no record 40: "));
  // A refused number must leave the design alone: no flag set and no model copied from a record.
  EXPECT_EQ(0, t.state.DriverFromDatabase);
  EXPECT_EQ("TEMPORARY", t.state.DriverModel);
}

TEST_F(RetrievalTest, ReturnLoadsTheListedChoiceOrRecordOne) {
  WriteRecords(path, NumberedRecords(9));
  testing::DbSession listed(path, {""});
  // RETURN takes the number left by the listing. The second session has none and falls back to
  // record 1.
  listed.state.ListedChoice = 7;
  EXPECT_EQ(Screen::kRecordDisplay, Retrieval(listed.session));
  EXPECT_EQ(7, listed.state.RecordNumber);
  EXPECT_EQ("    SONOBUILDER DATA RETRIEVAL", listed.console.prompts()[0].Row(1));
  EXPECT_EQ("Enter the Driver Record Number (999 to quit)?", listed.console.PromptText(0));

  testing::DbSession none(path, {""});
  EXPECT_EQ(Screen::kRecordDisplay, Retrieval(none.session));
  EXPECT_EQ(1, none.state.RecordNumber);

  testing::DbSession quit(path, {"999"});
  // Here Retrieval goes to the menu by itself, unlike Listing, which leaves 999 to RecordDisplay.
  EXPECT_EQ(Screen::kDatabaseMenu, Retrieval(quit.session));
}

TEST_F(RetrievalTest, NumbersOutsideTheFileAskAgain) {
  WriteRecords(path, NumberedRecords(23));
  // 24 is one past the end and -3 lies below the first record; 4.6 is rounded to 5 and accepted.
  // Both messages are looked for on the final screen, so the second refusal must not wipe out the
  // first.
  testing::DbSession t(path, {"24", "-3", "4.6"});
  EXPECT_EQ(Screen::kRecordDisplay, Retrieval(t.session));
  EXPECT_EQ(5, t.state.RecordNumber);
  const std::string text = t.console.screen().Text();
  EXPECT_NE(std::string::npos, text.find("There is no record 24: " + path + " holds records 1 to 23."));
  EXPECT_NE(std::string::npos, text.find("There is no record -3: "));
}

TEST_F(RetrievalTest, EmptyFileSaysSoAndNeverShowsADriver) {
  // A file of no bytes, which exists but holds no record 1 to fall back on. The questions go on
  // until 999 leaves.
  testing::WriteFile(path, "");
  testing::DbSession t(path, {"1", "", "999"});
  EXPECT_EQ(Screen::kDatabaseMenu, Retrieval(t.session));
  EXPECT_NE(std::string::npos, t.console.screen().Text().find("There are no drivers in "));
  EXPECT_EQ(3u, t.console.prompts().size());
}

// The Q values a record loads with.
TEST_F(RecordDisplayTest, QCompletionRules) {
  // The expected values follow from 1/Qts = 1/Qes + 1/Qms. With Qts 0.4 and Qms 4, Qes is
  // 0.4*4/(4-0.4) = 0.444. With Qes 0.5 and Qms 5, Qts becomes 2.5/5.5 = 0.4545 and the stored 0.9
  // is dropped. If either is 0, the other is dropped too: the stored Qms 2 in the third case gives
  // way to 4.
  const struct {
    float qes, qms, qts;     // stored
    float want_qes, want_qms, want_qts;
  } kCases[] = {
      {0, 0, 0.4f, 4 * 0.4f / 3.6f, 4, 0.4f},            // Qts only: Qms taken as 4
      {0.5f, 5, 0.9f, 0.5f, 5, 2.5f / 5.5f},             // both known: Qts recomputed
      {0, 2, 0.5f, 0.5f * 4 / 3.5f, 4, 0.5f},            // one missing: the Qts-only rule
      {0.5f, 0, 0.5f, 0.5f * 4 / 3.5f, 4, 0.5f},
  };
  std::vector<DriverRecord> records;
  for (const auto& c : kCases) {
    Driver d;
    d.qes = c.qes, d.qms = c.qms, d.qts = c.qts;
    records.push_back(MakeRecord(d));
  }
  WriteRecords(path, records);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    testing::DbSession t(path, {"", ""});
    // Record numbers start at 1, the table at 0.
    t.state.RecordNumber = static_cast<int16_t>(i + 1);
    EXPECT_EQ(Screen::kBeginDesign, RecordDisplay(t.session)) << i;
    EXPECT_FLOAT_EQ(c.want_qes, t.state.Qes) << i;
    EXPECT_FLOAT_EQ(c.want_qms, t.state.Qms) << i;
    EXPECT_FLOAT_EQ(c.want_qts, t.state.Qts) << i;
    // The stored values are what the screen shows.
    const std::string text = t.console.prompts()[0].Text();
    // The line ends on both sides pin the whole row; without the last one a stored 5 would also
    // match a row showing 50.
    EXPECT_NE(std::string::npos, text.find("\nQes = " + NumberDigits(c.qes) + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nQms = " + NumberDigits(c.qms) + "\n")) << text;
  }
}

TEST_F(RecordDisplayTest, ShowsTheRecordAndAcceptsAnythingButN) {
  Driver d;
  d.model = "ABC";
  WriteRecords(path, {MakeRecord(d)});
  // Only a plain N declines, so "no" takes the driver. The empty answer then takes the default
  // count of 1.
  testing::DbSession t(path, {"no", ""});
  t.state.RecordNumber = 1;
  EXPECT_EQ(Screen::kBeginDesign, RecordDisplay(t.session));
  const ScreenImage& shown = t.console.prompts()[0];
  EXPECT_EQ("Manufacturer  => MAKER", shown.Row(3));
  EXPECT_EQ("Model Number   => ABC", shown.Row(4));
  EXPECT_EQ("Comment =>a comment", shown.Row(5));
  EXPECT_EQ("Free air resonance= 30", shown.Row(6));
  EXPECT_EQ("Power= 50", shown.Row(14));
  EXPECT_EQ("DO YOU WANT TO USE THIS DRIVER (Y)?", t.console.PromptText(0));
  EXPECT_EQ("ABC                 ", t.state.DriverModel);
  EXPECT_EQ(1, t.state.DriverFromDatabase);
  EXPECT_EQ(1, t.state.DriverCount);
  EXPECT_EQ(22, t.console.prompt_rows()[1]);
  EXPECT_EQ("Are you using one (1) or two (2) of these drivers in the same box.. (1) ?",
            t.console.PromptText(1));
}

TEST_F(RecordDisplayTest, DeclineKeepsTheValuesButNotTheFlag) {
  WriteRecords(path, NumberedRecords(2));
  testing::DbSession t(path, {"N"});
  t.state.RecordNumber = 2;
  EXPECT_EQ(Screen::kRetrieval, RecordDisplay(t.session));
  EXPECT_EQ(0, t.state.DriverFromDatabase);
  // NumberedRecords gives record n an Fs of 20 + n, so 22 comes from record 2. The values are
  // already in the design when the question is asked; code that needs to know whether a database
  // driver is in use must look at the flag, not at the values.
  EXPECT_FLOAT_EQ(22, t.state.Fs);
}

TEST_F(RecordDisplayTest, DriverCountAnswers) {
  WriteRecords(path, NumberedRecords(1));
  const struct {
    std::vector<std::string> answers;
    Screen next;
    float count;
  } kCases[] = {
      {{"", "2"}, Screen::kDualDrivers, 2},
      {{"", "3", "-1", "1"}, Screen::kBeginDesign, 1},  // outside 0..2 asked again
      {{"", "1.5"}, Screen::kDualDrivers, 1.5f},
  };
  for (const auto& c : kCases) {
    testing::DbSession t(path, c.answers);
    t.state.RecordNumber = 1;
    EXPECT_EQ(c.next, RecordDisplay(t.session));
    EXPECT_FLOAT_EQ(c.count, t.state.DriverCount);
    // No answer may be left over, which proves that 3 and -1 were each read and refused.
    EXPECT_EQ(0u, t.console.remaining());
  }
}

TEST_F(RecordDisplayTest, QValuesThatWouldDivideByZeroAreNotUsed) {
  Driver qts_four;
  // With Qts alone known, Qms is taken as 4 and Qes would be 4*4/(4-4).
  qts_four.qes = 0, qts_four.qms = 0, qts_four.qts = 4;
  Driver opposite;
  // Both Qes and Qms are known, so Qts would be recomputed as -0.25/(0.5-0.5); the stored 0.3 does
  // not help.
  opposite.qes = 0.5f, opposite.qms = -0.5f, opposite.qts = 0.3f;
  WriteRecords(path, {MakeRecord(qts_four), MakeRecord(opposite)});
  for (int16_t r : {1, 2}) {
    testing::DbSession t(path, {""});
    t.state.RecordNumber = r;
    EXPECT_EQ(Screen::kRetrieval, RecordDisplay(t.session)) << r;
    EXPECT_EQ(0, t.state.DriverFromDatabase);
    // The refusal has to come before the division reaches the design, or an infinity or NaN would
    // spread into later calculations.
    EXPECT_TRUE(std::isfinite(t.state.Qes) && std::isfinite(t.state.Qts)) << r;
    EXPECT_NE(std::string::npos, t.console.screen().Text().find("EDIT the record first."));
  }
}

}  // namespace
}  // namespace sono
