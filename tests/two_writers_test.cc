// Two programs changing one driver database at once, as real processes on
// real files: every record stored, edited, merged or imported by either is
// in the file afterwards. Each case counts the records lost, which must be 0.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

constexpr std::chrono::seconds kTimeout(60);
const std::string kQuit = "6\n5\n";  // database menu: back; opening: quit

std::string Starter() { return ReadFileBytes(SONO_STARTER_DATABASE); }

std::string Model(const std::string& record) {
  std::string model = record.substr(0, 20);
  model.erase(model.find_last_not_of(' ') + 1);
  return model;
}

// How many times each model number is in the file.
std::map<std::string, int> ModelCounts(const std::string& file) {
  std::map<std::string, int> counts;
  for (const std::string& r : Records(file)) ++counts[Model(r)];
  return counts;
}

// The models of `wanted` that are not in the file exactly once.
int Lost(const std::string& file, const std::vector<std::string>& wanted) {
  const std::map<std::string, int> counts = ModelCounts(file);
  int lost = 0;
  for (const std::string& m : wanted) {
    const auto it = counts.find(m);
    if (it == counts.end() || it->second != 1) ++lost;
  }
  return lost;
}

std::vector<std::string> Names(const std::string& prefix, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// sonomain's answers from the title to the database menu, then n stores of
// the given models, each answered "N" (not used now).
std::string StoreAnswers(const std::vector<std::string>& models) {
  std::string a = "\n1\n";
  for (const std::string& m : models) {
    a += "3\n\n" + m + "\nRACE\nstored in a race\n30\n2.5\n0.375\n4.5\n0.34375\n100\n6.25\n8.5\n0.25\nN\n";
  }
  return a;
}

// To "EDIT WHICH ONE" on record r, from the title.
std::string EditUpTo(int r) { return "\n1\n4\n" + std::to_string(r) + "\n"; }
// Item 1, the manufacturer, then save and leave the edit.
std::string EditMaker(const std::string& maker) { return "1\n" + maker + "\n\n\n"; }

// Waits until a program run with --screen-log `log` shows `text` at a
// prompt: it has then done everything before that prompt and waits there.
bool Shows(const std::string& log, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + kTimeout;
  while (ReadFileBytes(log).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
const std::string kEditPrompt = "EDIT WHICH ONE OF THESE PARAMETERS";

std::string Maker(const std::string& record) {
  std::string maker = record.substr(20, 20);
  maker.erase(maker.find_last_not_of(' ') + 1);
  return maker;
}

// An update file of n drivers with new model numbers.
std::string UpdateFile(const std::string& starter, const std::vector<std::string>& models) {
  std::string update;
  const std::vector<std::string> records = Records(starter);
  for (size_t i = 0; i < models.size(); ++i) {
    std::string r = records[i % records.size()];
    r.replace(0, 20, (models[i] + std::string(20, ' ')).substr(0, 20));
    update += r;
  }
  return update;
}

TEST(TwoWriters, EditAgainstMerge) {
  ScratchDir dir;
  const std::string starter = Starter();
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  const std::vector<std::string> merged = Names("MERGED-", 50);
  WriteFileBytes(dir.File("DATAUP.DAT"), UpdateFile(starter, merged));

  PipedProgram edit(dir.path(), {ProgramPath("sonomain"), "--plain", "--screen-log", "edit.log"});
  ASSERT_TRUE(edit.Write(EditUpTo(1)));
  ASSERT_TRUE(Shows(dir.File("edit.log"), kEditPrompt));  // record 1 read before the merge
  const RunResult merge = RunProgram(dir.path(), {ProgramPath("dbmerge"), "--plain"}, "\nY\n1\n", kTimeout);
  ASSERT_EQ(0, merge.exit_code) << merge.Describe() << merge.out;
  ASSERT_TRUE(edit.Write(EditMaker("EDITED") + kQuit));
  ASSERT_EQ(0, edit.Finish(kTimeout));

  const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
  EXPECT_EQ(0, Lost(file, merged)) << "merged records lost";
  ASSERT_EQ(Records(starter).size() + merged.size(), Records(file).size());
  EXPECT_EQ("EDITED", Maker(Records(file)[0]));
  // Everything but the edited manufacturer is as it was.
  std::string expected = starter.substr(0, kRecordSize);
  expected.replace(20, 20, "EDITED" + std::string(14, ' '));
  EXPECT_EQ(expected, Records(file)[0]);
  EXPECT_EQ(starter.substr(kRecordSize), file.substr(kRecordSize, starter.size() - kRecordSize));
}

TEST(TwoWriters, EditAgainstEdit) {
  ScratchDir dir;
  const std::string starter = Starter();
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  PipedProgram first(dir.path(), {ProgramPath("sonomain"), "--plain", "--screen-log", "first.log"});
  PipedProgram second(dir.path(), {ProgramPath("sonomain"), "--plain", "--screen-log", "second.log"});
  ASSERT_TRUE(first.Write(EditUpTo(1)));
  ASSERT_TRUE(second.Write(EditUpTo(2)));
  // Both have read their record before either saves.
  ASSERT_TRUE(Shows(dir.File("first.log"), kEditPrompt));
  ASSERT_TRUE(Shows(dir.File("second.log"), kEditPrompt));
  ASSERT_TRUE(first.Write(EditMaker("FIRST") + kQuit));
  ASSERT_EQ(0, first.Finish(kTimeout));
  ASSERT_TRUE(second.Write(EditMaker("SECOND") + kQuit));
  ASSERT_EQ(0, second.Finish(kTimeout));

  const std::vector<std::string> records = Records(ReadFileBytes(dir.File("SPKRLIB")));
  ASSERT_EQ(Records(starter).size(), records.size());
  int lost = 0;
  lost += Maker(records[0]) != "FIRST";
  lost += Maker(records[1]) != "SECOND";
  EXPECT_EQ(0, lost) << "edits lost: " << Maker(records[0]) << ", " << Maker(records[1]);
}

TEST(TwoWriters, TwoStoreLoops) {
  ScratchDir dir;
  const std::string starter = Starter();
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  const std::vector<std::string> a = Names("LOOP-A-", 40), b = Names("LOOP-B-", 40);
  PipedProgram first(dir.path(), {ProgramPath("sonomain"), "--plain"});
  PipedProgram second(dir.path(), {ProgramPath("sonomain"), "--plain"});
  ASSERT_TRUE(first.Write(StoreAnswers(a) + kQuit));
  ASSERT_TRUE(second.Write(StoreAnswers(b) + kQuit));
  ASSERT_EQ(0, first.Finish(kTimeout));
  ASSERT_EQ(0, second.Finish(kTimeout));

  const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
  EXPECT_EQ(0, Lost(file, a) + Lost(file, b));
  EXPECT_EQ(starter, file.substr(0, starter.size()));
  EXPECT_EQ(Records(starter).size() + a.size() + b.size(), Records(file).size());
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {})) << "something left beside it";
}

TEST(TwoWriters, StoreAgainstImport) {
  ScratchDir dir;
  const std::string starter = Starter();
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  const std::vector<std::string> stored = Names("STORED-", 40), imported = Names("IMPORTED-", 40);
  PipedProgram store(dir.path(), {ProgramPath("sonomain"), "--plain"});
  ASSERT_TRUE(store.Write(StoreAnswers(stored) + kQuit));
  // The CSV import and the TSV import in turn, one driver each time.
  for (size_t i = 0; i < imported.size(); ++i) {
    const std::string& model = imported[i];
    std::vector<std::string> args = {ProgramPath("spkrtool"), "import", "one.csv", "SPKRLIB"};
    if (i % 2 == 0) {
      WriteFileBytes(dir.File("one.csv"),
                     "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment\n"
                     "RACE," + model + ",30,84.9,0.44,4.4,0.4,5.5,5,214,60,imported in a race\n");
    } else {
      WriteFileBytes(dir.File("one.tsv"),
                     "Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\n"
                     "RACE\t" + model + "\t30\t4.4\t0.44\t0.4\t5.5\t84.9\t214\t60\t5\n");
      args = {ProgramPath("spkrtool"), "import-tsv", "SPKRLIB", "one.tsv"};
    }
    const RunResult run = RunProgram(dir.path(), args, "", kTimeout);
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.out << run.err;
  }
  ASSERT_EQ(0, store.Finish(kTimeout));

  const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
  EXPECT_EQ(0, Lost(file, stored) + Lost(file, imported));
  EXPECT_EQ(Records(starter).size() + stored.size() + imported.size(), Records(file).size());
}

// A store whose number was taken meanwhile goes to the real end, says where,
// and the driver it offers to use is the one stored.
TEST(TwoWriters, AStoreAfterAnotherProgramsAppendSaysItsRecord) {
  ScratchDir dir;
  const std::string starter = Starter();
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  const size_t count = Records(starter).size();
  PipedProgram store(dir.path(), {ProgramPath("sonomain"), "--plain", "--screen-log", "log"});
  ASSERT_TRUE(store.Write("\n1\n3\n\nLATE\nRACE\nc\n30\n2.5\n0.375\n4.5\n0.34375\n100\n6.25\n8.5\n"));
  ASSERT_TRUE(Shows(dir.File("log"), "Xmax  (Peak excursion, inches)"));  // its number shown
  WriteFileBytes(dir.File("one.tsv"),
                 "Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\n"
                 "RACE\tEARLY\t30\t4.4\t0.44\t0.4\t5.5\t84.9\t214\t60\t5\n");
  ASSERT_EQ(0, RunProgram(dir.path(), {ProgramPath("spkrtool"), "import-tsv", "SPKRLIB", "one.tsv"}, "", kTimeout)
                   .exit_code);
  ASSERT_TRUE(store.Write("0.25\nY\n"));
  ASSERT_TRUE(Shows(dir.File("log"), "Do you want to use these parameters now?"));  // stored
  ASSERT_TRUE(store.Write("\n\n\n\n\n\n\n\n"));
  store.Kill();

  const std::vector<std::string> records = Records(ReadFileBytes(dir.File("SPKRLIB")));
  ASSERT_EQ(count + 2, records.size());
  EXPECT_EQ("EARLY", Model(records[count]));
  EXPECT_EQ("LATE", Model(records[count + 1]));
  const std::string log = ReadFileBytes(dir.File("log"));
  EXPECT_NE(std::string::npos, log.find("The Next Record Number is going to be =>  " + std::to_string(count + 1)));
  EXPECT_NE(std::string::npos,
            log.find("Another program stored drivers meanwhile: this one is record " + std::to_string(count + 2) + "."))
      << log.substr(0, 3000);
}

// Two sonomain runs printing their first PDF page at the same moment: each
// run's printout is in a file of its own, none is lost.
TEST(TwoWriters, TwoRunsPrintingTheirFirstPdfPageAtOnceTakeTwoFiles) {
  constexpr int kRounds = 10;
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), Starter());
    const std::vector<std::string> args = {ProgramPath("sonomain"), "--plain", "--printer=out.pdf"};
    // Title, database menu, reports, the parameter report, top of form.
    const std::string report = "\n1\n5\n1\n\n";
    PipedProgram first(dir.path(), args), second(dir.path(), args);
    ASSERT_TRUE(first.Write(report));
    ASSERT_TRUE(second.Write(report));
    first.Finish(kTimeout);
    second.Finish(kTimeout);
    int pdfs = 0;
    for (const std::string name : {"out.pdf", "out (2).pdf"}) {
      pdfs += ReadFileBytes(dir.File(name)).starts_with("%PDF");
    }
    lost += 2 - pdfs;
    EXPECT_EQ(2, pdfs);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out (3).pdf")));
  }
  std::cout << kRounds << " rounds of two runs printing at once: " << lost << " printouts lost\n";
}

// Two import loops at once, one of them as another account where the case
// needs one, with the lock file or the folder in the way of the lock. Each
// import either reaches the file or says it wrote nothing: the models of the
// imports reported as done are all in the file, once.
TEST(TwoWriters, EveryReportedWriteIsKeptWhateverIsInTheWayOfTheLock) {
  const std::optional<Account> nobody = OtherAccount();
  const std::string starter = Starter();
  constexpr int kImports = 30;
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> make;
    bool first_as_nobody, second_as_nobody;
    int expected_done;  // reported as done, of the 2 x kImports
    std::string refusal;  // in what a refused import says
  };
  const std::string kHeader = "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment\n";
  auto share = [&](const std::string& dir, mode_t folder_mode) {
    ASSERT_EQ(0, chown(dir.c_str(), 0, nobody->shared_group));
    ASSERT_EQ(0, chmod(dir.c_str(), folder_mode));
    const std::string lib = dir + "/SPKRLIB";
    ASSERT_EQ(0, chown(lib.c_str(), 0, nobody->shared_group));
    ASSERT_EQ(0, chmod(lib.c_str(), 0664));
  };
  std::vector<Case> cases = {
      {"a folder at the lock's name", [](const std::string& dir) { std::filesystem::create_directory(dir + "/.SPKRLIB.lock"); },
       false, false, 0, "is a folder, not a lock file"},
      {"a dangling link at the lock's name",
       [](const std::string& dir) { std::filesystem::create_symlink(dir + "/gone", dir + "/.SPKRLIB.lock"); }, false, false, 0,
       "is a symbolic link, not a lock file"},
  };
  if (nobody) {
    cases.push_back({"root's stale lock of mode 0600, nobody writing twice",
                     [&](const std::string& dir) {
                       share(dir, 0775);
                       WriteFileBytes(dir + "/.SPKRLIB.lock", "");
                       ASSERT_EQ(0, chmod((dir + "/.SPKRLIB.lock").c_str(), 0600));
                     },
                     true, true, 0, "belongs to another account and may not be opened"});
    cases.push_back({"nobody may write the file but not its folder, root may",
                     [&](const std::string& dir) { share(dir, 0755); }, false, true, kImports, "cannot lock"});
    cases.push_back({"a folder and file of a group root and nobody share",
                     [&](const std::string& dir) { share(dir, 0775); }, false, true, 2 * kImports, ""});
  } else {
    std::cout << "the cases of two accounts need root\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    WriteFileBytes(dir.File("README"), "the user's own file\n");
    c.make(dir.path());
    const std::vector<std::string> a = Names("FIRST-", kImports), b = Names("SECOND-", kImports);
    std::vector<std::string> done_a, done_b;
    std::string refusals_a, refusals_b;
    auto loop = [&](const std::vector<std::string>& models, const Account* account, std::vector<std::string>* done,
                    std::string* refusals) {
      ScratchDir inputs;
      ASSERT_EQ(0, chmod(inputs.path().c_str(), 0755));
      for (const std::string& model : models) {
        const std::string csv = inputs.File(model + ".csv");
        WriteFileBytes(csv, kHeader + "RACE," + model + ",30,84.9,0.44,4.4,0.4,5.5,5,214,60,imported in a race\n");
        const RunResult run = RunProgram(dir.path(), {ProgramPath("spkrtool"), "import", csv, "SPKRLIB"}, "",
                                         kTimeout, 0, account);
        if (run.exit_code == 0) done->push_back(model);
        else *refusals += run.err;
      }
    };
    std::thread first([&] { loop(a, c.first_as_nobody ? &*nobody : nullptr, &done_a, &refusals_a); });
    std::thread second([&] { loop(b, c.second_as_nobody ? &*nobody : nullptr, &done_b, &refusals_b); });
    first.join();
    second.join();
    const std::string refusals = refusals_a + refusals_b;

    const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
    const int lost = Lost(file, done_a) + Lost(file, done_b);
    const int done = static_cast<int>(done_a.size() + done_b.size());
    std::cout << c.what << ": " << done << " imports reported as done, " << lost << " of them lost\n";
    EXPECT_EQ(0, lost);
    EXPECT_EQ(c.expected_done, done) << refusals.substr(0, 2000);
    EXPECT_EQ(starter.size() + static_cast<size_t>(done) * kRecordSize, file.size()) << "records not reported";
    if (!c.refusal.empty()) {
      EXPECT_NE(std::string::npos, refusals.find(c.refusal)) << refusals.substr(0, 2000);
    }
    EXPECT_EQ("the user's own file\n", ReadFileBytes(dir.File("README")));
    struct stat st;
    ASSERT_EQ(0, stat(dir.File("SPKRLIB").c_str(), &st));
    if (c.first_as_nobody || c.second_as_nobody) {
      EXPECT_EQ(0u, st.st_uid);
      EXPECT_EQ(nobody->shared_group, st.st_gid);
      EXPECT_EQ(0664u, st.st_mode & 07777);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(std::string::npos, e.path().filename().string().find("sonobuilder-")) << e.path() << " left behind";
    }
  }
}

}  // namespace
}  // namespace sono
