// The update tool on real files in a temporary folder: screens read back
// from the 25x80 screen, files compared byte for byte.
#include "dbmerge/dbmerge.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "records/driver_record.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// A record whose every byte says where it came from: the model number as
// given, the rest filled from the tag, so a record copied in part shows.
std::string Record(const std::string& model, const std::string& tag) {
  DriverRecord r;
  std::string fill;
  while (fill.size() < kRecordSize) fill += tag + ";";
  std::memcpy(r.mutable_bytes().data(), fill.data(), kRecordSize);
  r.SetText(TextField::kModelNumber, model);
  return std::string(r.bytes().begin(), r.bytes().end());
}

// n records "M1".."Mn", tagged with the prefix.
std::string Numbered(int n, const std::string& prefix) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += Record("M" + std::to_string(i), prefix + std::to_string(i));
  return out;
}

std::string Nth(const std::string& file, int r) { return file.substr((r - 1) * kRecordSize, kRecordSize); }

std::string Spaces(int n) { return std::string(n, ' '); }

// Rows first..last from column col, each row's text without its blanks at
// either end and the rows joined by one blank: a message wrapped between
// words reads as one line.
std::string WrappedText(const ScreenImage& screen, int first, int last, int col) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = screen.Row(row);
    line = line.size() >= static_cast<size_t>(col) ? line.substr(col - 1) : "";
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

// Keeps the screen and the count of every pause: what a pause shows is
// cleared before the next prompt.
class PauseWatchingConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  void Pause(long count) override {
    ScriptedConsole::Pause(count);
    at_pause.push_back({count, screen()});
  }
  std::vector<std::pair<long, ScreenImage>> at_pause;
};

class DbmergeTest : public ::testing::Test {
 protected:
  // Runs the program with the update file in the temporary folder, typed as
  // its full path, and the answers after the path screen.
  int Run(std::vector<std::string> answers) {
    answers.insert(answers.begin(), {dir_.path() + "/", "Y"});
    for (std::string& a : answers) console_.Add(a);
    return RunDbmerge(console_, MergeFiles{database_, dir_.path()});
  }
  std::string Row(int row) const { return console_.Row(row); }

  TempDir dir_{"dbmerge"};
  std::string database_ = dir_.File("SPKRLIB");
  std::string update_ = dir_.File("DATAUP.DAT");
  PauseWatchingConsole console_;
};

TEST_F(DbmergeTest, PathScreenAsksAgainUntilASingleYAndAnEmptyPathIsTheBaseFolder) {
  WriteBytes(database_, Numbered(3, "db"));
  WriteBytes(update_, Numbered(2, "up"));
  for (const char* a : {"somewhere/", "yes", "", "y", "3"}) console_.Add(a);
  EXPECT_EQ(0, RunDbmerge(console_, MergeFiles{database_, dir_.path()}));

  const ScreenImage& first = console_.prompts()[0];
  EXPECT_EQ(Spaces(9) + "SONOBUILDER Data file update utility.", first.Row(1));
  EXPECT_EQ("Enter the full path (with last \\--A:\\wfr\\) to the DATAUP.DAT", first.Row(4));
  EXPECT_EQ("File which contains the NEW SPKRLIB parameters.", first.Row(5));
  EXPECT_EQ(Spaces(12) + "?", first.Row(7));
  const ScreenImage& confirm = console_.prompts()[1];
  EXPECT_EQ("I took that to be somewhere/", confirm.Row(10));
  EXPECT_EQ("Is this correct (Y/N) ?", confirm.Row(12));
  // "yes" is not a Y: the path screen again, cleared.
  EXPECT_EQ(Spaces(12) + "?", console_.prompts()[2].Row(7));
  EXPECT_EQ("", console_.prompts()[2].Row(10));
  EXPECT_EQ("I took that to be the DOS Default drive & directory.", console_.prompts()[3].Row(10));

  // The counts of the files in the base folder, then the menu.
  const ScreenImage& menu = console_.prompts()[4];
  EXPECT_EQ(Spaces(9) + "SONOBUILDER Data file update utility.", menu.Row(1));
  EXPECT_EQ("    Your current SPKRLIB file has  3  records in it.", menu.Row(5));
  EXPECT_EQ("    The NEW DATAUP.DAT  file has  2  records in it.", menu.Row(7));
  EXPECT_EQ(Spaces(9) + "Choose one on the following...", menu.Row(10));
  EXPECT_EQ(Spaces(16) + "(1) . . . APPEND new records onto the end of", menu.Row(12));
  EXPECT_EQ(Spaces(16) + "                 your existing SPKRLIB file.", menu.Row(13));
  EXPECT_EQ(Spaces(16) + "(2) . . . OVERWRITE your old records with", menu.Row(15));
  EXPECT_EQ(Spaces(16) + "                 the new data.", menu.Row(16));
  EXPECT_EQ(Spaces(16) + "(3) . . . QUIT to DOS.", menu.Row(18));
  EXPECT_EQ(Spaces(9) + "Your choice   (3)   ==> ?", menu.Row(20));

  // Quit: a cleared screen with the closing words, files unchanged.
  EXPECT_EQ("\nThank you for your support of SONOBUILDER.\n" + std::string(23, '\n'), console_.screen().Text());
  EXPECT_EQ(Numbered(3, "db"), ReadBytes(database_));
}

TEST_F(DbmergeTest, PathWithoutItsSeparatorRunsIntoTheFileName) {
  WriteBytes(database_, Numbered(1, "db"));
  WriteBytes(dir_.File("updDATAUP.DAT"), Numbered(4, "up"));
  for (const char* a : {"upd", "Y", ""}) console_.Add(a);  // empty menu answer: quit
  EXPECT_EQ(0, RunDbmerge(console_, MergeFiles{database_, dir_.path()}));
  EXPECT_EQ("    The NEW DATAUP.DAT  file has  4  records in it.", console_.prompts()[2].Row(7));
}

TEST_F(DbmergeTest, AppendSkipsModelsTheDatabaseHasAndReportsWhatWasAdded) {
  const std::string db = Numbered(50, "db");
  WriteBytes(database_, db);
  std::string up = Record("N1", "up1") + Record("M17", "up2") + Record("N3", "up3") + Record("N4", "up4") +
                   Record("N5", "up5");
  WriteBytes(update_, up);
  EXPECT_EQ(0, Run({"1"}));

  EXPECT_EQ(db + Nth(up, 1) + Nth(up, 3) + Nth(up, 4) + Nth(up, 5), ReadBytes(database_));
  EXPECT_EQ(up, ReadBytes(update_));
  EXPECT_EQ("    Appending at Record # :  54", Row(5));
  EXPECT_EQ("    Searching for identical model #'s in OLD file at  50", Row(6));
  EXPECT_EQ(Spaces(19) + "Reading NEW record #  5", Row(11));
  EXPECT_EQ(Spaces(19) + "The NEW Record  2  was skipped due to redundancy.", Row(13));
  EXPECT_EQ(Spaces(18) + " 4  Records have been added to your SPKRLIB file.", Row(15));
  EXPECT_EQ(Spaces(18) + "Thank you for your support of SONOBUILDER.", Row(20));
  ASSERT_EQ(4u, console_.at_pause.size());  // one per record written
  EXPECT_EQ(4000, console_.at_pause[0].first);
  EXPECT_EQ(Spaces(19) + "Reading NEW record #  1" + Spaces(3) + "Writing to record #  51",
            console_.at_pause[0].second.Row(11));
}

TEST_F(DbmergeTest, DuplicatesAreExactTwentyByteMatchesAgainstTheOldRecordsOnly) {
  DriverRecord tail_differs;
  tail_differs.SetText(TextField::kModelNumber, "ABC");
  tail_differs.mutable_bytes()[19] = 'Z';  // the 20th byte of the model number
  const std::string db = Record("ABC", "db1") + Record("XYZ", "db2");
  WriteBytes(database_, db);
  struct Case {
    std::string model;
    bool appended;
  };
  const std::vector<Case> kCases = {
      {"abc", true},    // case differs
      {"ABC", false},   // same bytes, trailing blanks included
      {"ABC ", false},  // blank-filled the same
      {std::string(reinterpret_cast<const char*>(tail_differs.bytes().data()), 20), true},
      {"NEW", true},    // two equal new models: both appended,
      {"NEW", true},    // the search covers only the old records
      {"XYZ", false},
  };
  std::string up, want = db;
  for (size_t i = 0; i < kCases.size(); ++i) {
    std::string r = Record(kCases[i].model, "up" + std::to_string(i));
    up += r;
    if (kCases[i].appended) want += r;
  }
  WriteBytes(update_, up);
  EXPECT_EQ(0, Run({"1"}));
  EXPECT_EQ(want, ReadBytes(database_));
  EXPECT_EQ(Spaces(18) + " 4  Records have been added to your SPKRLIB file.", Row(15));
}

TEST_F(DbmergeTest, OverwriteReplacesFromRecordOneAndGrowsTheDatabaseWhenNeeded) {
  const struct {
    int database, update;
  } kCases[] = {{50, 3}, {2, 5}, {0, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.database) + " + " + std::to_string(c.update));
    const std::string db = Numbered(c.database, "db"), up = Numbered(c.update, "up");
    WriteBytes(database_, db);
    WriteBytes(update_, up);
    ScriptedConsole con({dir_.path() + "/", "Y", "2", "", "y"});  // an empty answer asks again
    EXPECT_EQ(0, RunDbmerge(con, MergeFiles{database_, dir_.path()}));
    const std::string want = c.update >= c.database ? up : up + db.substr(up.size());
    EXPECT_EQ(want, ReadBytes(database_));
    EXPECT_EQ(" ARE YOU ABSOLUTLY SURE YOU WANT TO DO THIS? (Y/N) ?", con.PromptText(4));
    EXPECT_EQ(Spaces(18) + " " + std::to_string(c.update) + "  Records have been added to your SPKRLIB file.",
              con.Row(15));
    EXPECT_EQ("", con.Row(5));  // no search in an overwrite
    EXPECT_EQ(1, con.pauses());  // only the one after "so persistant!"
  }
}

TEST_F(DbmergeTest, OnlyASingleYConfirmsTheOverwrite) {
  WriteBytes(database_, Numbered(3, "db"));
  WriteBytes(update_, Numbered(2, "up"));
  EXPECT_EQ(0, Run({"2", "yes", "2", "n", "2", "Y ", "3"}));
  // Declined twice: "I thought so!", then the counts and the menu again on
  // a cleared screen without the title.
  ASSERT_EQ(3u, console_.at_pause.size());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(5000, console_.at_pause[i].first);
    EXPECT_EQ(Spaces(32) + "I thought so!", console_.at_pause[i].second.Row(22));
  }
  const ScreenImage& again = console_.prompts()[4];
  EXPECT_EQ("", again.Row(1));
  EXPECT_EQ("    Your current SPKRLIB file has  3  records in it.", again.Row(5));
  EXPECT_EQ(Spaces(9) + "Your choice   (3)   ==> ?", again.Row(20));
  EXPECT_EQ("", again.Row(21));
  // "Y " reads as Y (a text item loses its blanks); the run ends after the
  // one merge and never reads the last answer.
  EXPECT_EQ("    OK, only since you are so persistant!", console_.at_pause[2].second.Row(22));
  EXPECT_EQ(Numbered(2, "up") + Nth(Numbered(3, "db"), 3), ReadBytes(database_));
  EXPECT_EQ(1u, console_.remaining());
}

TEST_F(DbmergeTest, MenuRefusesValuesOutsideZeroToThreeAndAFractionEndsAtOnce) {
  WriteBytes(database_, Numbered(3, "db"));
  WriteBytes(update_, Numbered(2, "up"));
  EXPECT_EQ(0, Run({"4", "-0.5", "1.5"}));
  ASSERT_EQ(5u, console_.prompts().size());
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(20, console_.prompt_rows()[i]);
    EXPECT_EQ(Spaces(9) + "Your choice   (3)   ==> ?", console_.PromptText(i));
  }
  // The fraction ends the program with the menu still on the screen.
  EXPECT_EQ(Spaces(9) + "Your choice   (3)   ==> ? 1.5", Row(20));
  EXPECT_EQ("", Row(21));
  EXPECT_EQ(Numbered(3, "db"), ReadBytes(database_));
  EXPECT_EQ(0, console_.pauses());
}

TEST_F(DbmergeTest, MissingEmptyOrPartialFilesAreReportedAndNothingChanges) {
  const std::string partial = Numbered(2, "x") + "half a record";
  const struct {
    const char* name;
    std::optional<std::string> database, update;
    std::string message;
  } kCases[] = {
      {"no database", std::nullopt, Numbered(2, "up"), "Your SPKRLIB file was not found."},
      {"partial database", partial, Numbered(2, "up"),
       "Your SPKRLIB file ends in a partial record of 13 bytes."},
      {"no update file", Numbered(2, "db"), std::nullopt, "The update file @ was not found."},
      {"empty update file", Numbered(2, "db"), "", "The update file @ holds no records."},
      {"partial update file", Numbered(2, "db"), partial,
       "The update file @ ends in a partial record of 13 bytes."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir{"dbmerge"};
    const std::string db_path = dir.File("SPKRLIB"), up_path = dir.File("DATAUP.DAT");
    if (c.database) WriteBytes(db_path, *c.database);
    if (c.update) WriteBytes(up_path, *c.update);
    // No answer for the menu: reaching it would end the script with an exception.
    ScriptedConsole con({dir.path() + "/", "Y"});
    EXPECT_EQ(1, RunDbmerge(con, MergeFiles{db_path, dir.path()}));
    std::string message = c.message;
    if (size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, up_path);
    // Wrapped between words, each further line in the message's column.
    EXPECT_EQ(message, WrappedText(con.screen(), 5, 6, 5));
    EXPECT_NE(std::string::npos, con.screen().Text().find("    Nothing was changed.\n"));
    EXPECT_EQ(c.database.has_value(), fs::exists(db_path));
    EXPECT_EQ(c.update.has_value(), fs::exists(up_path));
    if (c.database) {
      EXPECT_EQ(*c.database, ReadBytes(db_path));
    }
  }
}

TEST_F(DbmergeTest, AFailedWriteIsReportedAndTheCountIsWhatReachedTheFile) {
  WriteBytes(update_, Numbered(3, "up"));
  WriteBytes(database_, Numbered(2, "db"));
  // The database may not grow: the merge's write fails with "File too large".
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  const rlimit limit{2 * kRecordSize, saved.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  const int code = Run({"1"});
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
  EXPECT_EQ(1, code);
  EXPECT_EQ(Spaces(18) + " 0  Records have been added to your SPKRLIB file.", Row(15));
  const std::string message = "The merge stopped: could not write " + database_ + ": " +
                              std::string(std::strerror(EFBIG)) + "; nothing was changed.";
  EXPECT_EQ(message, WrappedText(console_.screen(), 17, 19, 1));
  EXPECT_EQ(Spaces(18) + "Thank you for your support of SONOBUILDER.", Row(20));
  EXPECT_EQ(Numbered(2, "db"), ReadBytes(database_));
}

// Its speed is measured by bench/database_bench.cc.
TEST_F(DbmergeTest, AThousandIntoAThousand) {
  const std::string db = Numbered(1000, "db");
  WriteBytes(database_, db);
  std::string up, want = db;
  for (int i = 1; i <= 1000; ++i) {
    // Every other one is already there, the others are new.
    std::string r = Record((i % 2 ? "M" : "N") + std::to_string(i), "up" + std::to_string(i));
    up += r;
    if (i % 2 == 0) want += r;
  }
  WriteBytes(update_, up);
  EXPECT_EQ(0, Run({"1"}));
  EXPECT_EQ(want, ReadBytes(database_));
  EXPECT_EQ(Spaces(18) + " 500  Records have been added to your SPKRLIB file.", Row(15));
  // However many records are written, their pauses add up to about a second
  // (25,000 counts) on a terminal.
  long paused = 0;
  for (const auto& pause : console_.at_pause) paused += pause.first;
  EXPECT_EQ(500u, console_.at_pause.size());
  EXPECT_LE(paused, 25000);
  EXPECT_GE(paused, 20000);
}

TEST(DbmergeProgram, MergesThroughThePlainStream) {
  TempDir dir{"dbmerge"};
  const std::string db = Numbered(2, "db");
  const std::string up = Record("M2", "dup") + Record("NEW", "new");
  WriteBytes(dir.File("SPKRLIB"), db);
  WriteBytes(dir.File("DATAUP.DAT"), up);
  // An empty path: DATAUP.DAT of the current folder.
  const std::string command = "cd " + dir.path() + " && printf '\\nY\\n1\\n' | timeout 300 " +
                              std::string(SONO_BIN_DIR) + "/dbmerge 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(0, WEXITSTATUS(status)) << out;
  EXPECT_NE(std::string::npos, out.find("The NEW Record  1  was skipped due to redundancy.")) << out;
  EXPECT_NE(std::string::npos, out.find(" 1  Records have been added to your SPKRLIB file.")) << out;
  EXPECT_EQ(db + Nth(up, 2), ReadBytes(dir.File("SPKRLIB")));
  EXPECT_EQ(up, ReadBytes(dir.File("DATAUP.DAT")));
}

// A merge of many records shows its progress now and then, not record by
// record: the plain stream gets a few steps and the last one, then the
// counts, whatever the merge's length.
TEST(DbmergeProgram, ProgressIsShownNowAndThenAndTheCountsAlways) {
  TempDir dir{"dbmerge"};
  constexpr int kNew = 5000;
  std::string up;
  for (int i = 1; i <= kNew; ++i) up += Record("NEW" + std::to_string(i), "new");
  WriteBytes(dir.File("SPKRLIB"), Numbered(2, "db") + Record("NEW17", "old"));
  WriteBytes(dir.File("DATAUP.DAT"), up);
  const std::string command = "cd " + dir.path() + " && printf '\\nY\\n1\\n' | timeout 300 " +
                              std::string(SONO_BIN_DIR) + "/dbmerge --plain 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ASSERT_EQ(0, pclose(pipe)) << out;
  size_t steps = 0;
  for (size_t at = out.find("Reading NEW record #"); at != std::string::npos; at = out.find("Reading NEW", at + 1)) {
    ++steps;
  }
  EXPECT_GE(steps, 2u);
  EXPECT_LT(steps, static_cast<size_t>(kNew / 10)) << "one update per record or so";
  EXPECT_NE(std::string::npos, out.find("Reading NEW record #  5000")) << out.substr(out.size() - 2000);
  EXPECT_NE(std::string::npos, out.find("The NEW Record  17  was skipped due to redundancy.")) << out;
  EXPECT_NE(std::string::npos, out.find("Appending at Record # :  5002")) << out;
  EXPECT_NE(std::string::npos, out.find(" 4999  Records have been added to your SPKRLIB file.")) << out;
}

}  // namespace
}  // namespace sono
