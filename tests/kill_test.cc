// sonomain's store and edit and dbmerge's merge stopped by SIGKILL at random
// moments: the database that is left holds whole records only, each one
// either as it was or as the run wrote it, and never loses a record.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

constexpr int kKills = 30;
constexpr int kMaxDelayMs = 30;
// Taken as a hang: far beyond any run, even a sanitized build on a busy
// machine.
constexpr std::chrono::seconds kTimeout(120);

DriverRecord FromBytes(const std::string& bytes) {
  std::array<uint8_t, kRecordSize> b;
  std::copy(bytes.begin(), bytes.end(), b.begin());
  return DriverRecord(b);
}

// Stops the program started on `answers` after a random delay. False when it
// had already ended by itself.
bool RunAndKill(const std::string& dir, const std::vector<std::string>& args, const std::string& answers,
                std::mt19937& rng) {
  PipedProgram program(dir, args);
  EXPECT_TRUE(program.started());
  program.Write(answers);
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % (kMaxDelayMs * 1000 + 1)));
  return program.Kill();
}

// What a sonomain run of stores and edits may write, record by record, and
// the answers that make it.
struct SonomainScript {
  std::string answers;
  std::vector<std::set<std::string>> versions;  // per record of the starter: old, then every edit
  std::vector<std::string> stored;              // the records the stores append, in order
  std::string final_file;                       // after the whole run
};

SonomainScript StoresAndEdits(const std::string& starter) {
  SonomainScript s;
  std::vector<std::string> current = Records(starter);
  for (const std::string& r : current) s.versions.push_back({r});
  std::vector<std::string> a = {"", "1"};  // title, database menu
  constexpr int kRounds = 40;
  for (int i = 0; i < kRounds; ++i) {
    // Store: values that single precision holds exactly, so that the
    // expected bytes do not depend on rounding.
    const std::string model = "KILL-" + std::to_string(i), maker = "MAKER-" + std::to_string(i);
    const std::string comment = "stored by the kill test " + std::to_string(i);
    a.insert(a.end(), {"3", "", model, maker, comment, "30", "2.5", "0.375", "4.5", "0.34375", "100", "6.25", "8.5",
                       "0.25", "N"});
    DriverRecord stored = FromBytes(s.stored.empty() ? current.back() : s.stored.back());
    stored.SetText(TextField::kModelNumber, model);
    stored.SetText(TextField::kManufacturer, maker);
    stored.SetText(TextField::kComment, comment);
    for (auto [field, value] : std::vector<std::pair<NumberField, float>>{
             {NumberField::kFs, 30}, {NumberField::kVasFt3, 2.5f}, {NumberField::kQes, 0.375f},
             {NumberField::kQms, 4.5f}, {NumberField::kPowerRating, 100}, {NumberField::kRe, 6.25f},
             {NumberField::kXmaxIn, 0.25f}, {NumberField::kPistonDiameterIn, 8.5f}, {NumberField::kQts, 0.34375f},
             {NumberField::kVb, 1}, {NumberField::kFb, 20}, {NumberField::kSystemOrder, 4},
             {NumberField::kEqFrequency, 20}, {NumberField::kEqDamping, 0}}) {
      EXPECT_TRUE(stored.SetNumber(field, value).ok());
    }
    s.stored.push_back(Bytes(stored));

    // Edit a starter record: four items, each written at once.
    const size_t r = static_cast<size_t>(i) % current.size();
    const std::string edited_maker = "EDITED-" + std::to_string(i), edited_comment = "edited " + std::to_string(i);
    const float fs = 20.5f + static_cast<float>(i), power = 50.0f + static_cast<float>(i);
    a.insert(a.end(), {"4", std::to_string(r + 1), "3", std::to_string(fs), "1", edited_maker, "12", edited_comment,
                       "11", std::to_string(power), "", ""});
    DriverRecord record = FromBytes(current[r]);
    EXPECT_TRUE(record.SetNumber(NumberField::kFs, fs).ok());
    s.versions[r].insert(Bytes(record));
    record.SetText(TextField::kManufacturer, edited_maker);
    s.versions[r].insert(Bytes(record));
    record.SetText(TextField::kComment, edited_comment);
    s.versions[r].insert(Bytes(record));
    EXPECT_TRUE(record.SetNumber(NumberField::kPowerRating, power).ok());
    s.versions[r].insert(Bytes(record));
    current[r] = Bytes(record);
  }
  for (const std::string& r : current) s.final_file += r;
  for (const std::string& r : s.stored) s.final_file += r;
  for (const std::string& line : a) s.answers += line + "\n";
  return s;
}

// "" when the file is one that the script's run could leave at any moment.
std::string SonomainProblem(const SonomainScript& s, const std::string& file) {
  if (file.size() % kRecordSize != 0) return "a partial record";
  const std::vector<std::string> records = Records(file);
  if (records.size() < s.versions.size()) return "records lost";
  if (records.size() > s.versions.size() + s.stored.size()) return "more records than the stores wrote";
  for (size_t r = 0; r < s.versions.size(); ++r) {
    if (!s.versions[r].count(records[r])) return "record " + std::to_string(r + 1) + " is neither old nor edited";
  }
  for (size_t r = s.versions.size(); r < records.size(); ++r) {
    if (records[r] != s.stored[r - s.versions.size()]) return "record " + std::to_string(r + 1) + " is not the stored one";
  }
  return "";
}

TEST(Kill, SonomainStoreAndEdit) {
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  ASSERT_FALSE(starter.empty());
  const SonomainScript script = StoresAndEdits(starter);
  const std::vector<std::string> args = {ProgramPath("sonomain"), "--plain"};

  // The whole run, not stopped, leaves exactly the expected file: the
  // expected records are the ones the program writes.
  {
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    const RunResult run = RunProgram(dir.path(), args, script.answers + "6\n5\n", kTimeout);
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    ASSERT_EQ(script.final_file, ReadFileBytes(dir.File("SPKRLIB"))) << "the expected records are wrong";
    std::cout << "sonomain: the whole run of stores and edits takes " << run.seconds * 1000 << " ms\n";
  }

  std::mt19937 rng(77);
  int mid_run = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    EXPECT_TRUE(RunAndKill(dir.path(), args, script.answers, rng)) << "the program ended by itself";
    const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
    EXPECT_EQ("", SonomainProblem(script, file));
    if (file != starter && file != script.final_file) ++mid_run;
  }
  std::cout << "sonomain: " << kKills << " kills, " << mid_run << " of them in the middle of the stores and edits\n";
  ::testing::Test::RecordProperty("kills_mid_run", mid_run);
}

// An update file of new models, with a model of the database now and then
// that an append skips.
std::string UpdateFile(const std::vector<std::string>& database, int count) {
  std::string update;
  for (int i = 0; i < count; ++i) {
    DriverRecord record = FromBytes(database[static_cast<size_t>(i) % database.size()]);
    if (i % 97 != 5) {
      char model[21];
      std::snprintf(model, sizeof model, "UPDATE-%05d", i);
      record.SetText(TextField::kModelNumber, model);
    }
    update += Bytes(record);
  }
  return update;
}

TEST(Kill, DbmergeAppendAndOverwrite) {
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  const std::vector<std::string> old_records = Records(starter);
  const std::string update = UpdateFile(old_records, 3000);
  const std::vector<std::string> update_records = Records(update);
  // What a whole append adds, in order: the new models only.
  std::set<std::string> old_models;
  for (const std::string& r : old_records) old_models.insert(r.substr(0, 20));
  std::vector<std::string> appended;
  for (const std::string& r : update_records) {
    if (!old_models.count(r.substr(0, 20))) appended.push_back(r);
  }
  const std::vector<std::string> args = {ProgramPath("dbmerge"), "--plain"};
  const std::string kAppend = "\nY\n1\n", kOverwrite = "\nY\n2\nY\n";

  // The whole runs leave what is expected.
  for (const std::string& answers : {kAppend, kOverwrite}) {
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    WriteFileBytes(dir.File("DATAUP.DAT"), update);
    const RunResult run = RunProgram(dir.path(), args, answers, kTimeout);
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    std::string expected = answers == kAppend ? starter : update;
    if (answers == kAppend) {
      for (const std::string& r : appended) expected += r;
    }
    ASSERT_EQ(expected, ReadFileBytes(dir.File("SPKRLIB")));
    std::cout << "dbmerge: a whole " << (answers == kAppend ? "append" : "overwrite") << " of 3000 records takes "
              << run.seconds * 1000 << " ms\n";
  }

  std::mt19937 rng(78);
  int mid_run = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const bool append = kill % 2 == 0;
    SCOPED_TRACE("kill " + std::to_string(kill) + (append ? ", append" : ", overwrite"));
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    WriteFileBytes(dir.File("DATAUP.DAT"), update);
    RunAndKill(dir.path(), args, append ? kAppend : kOverwrite, rng);
    const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
    EXPECT_EQ(update, ReadFileBytes(dir.File("DATAUP.DAT")));
    ASSERT_EQ(0u, file.size() % kRecordSize) << "a partial record";
    const std::vector<std::string> records = Records(file);
    ASSERT_GE(records.size(), old_records.size()) << "records lost";
    // The records written so far are a prefix of what the whole run writes,
    // and every other record is the old one.
    size_t written = 0;
    if (append) {
      for (size_t r = 0; r < old_records.size(); ++r) EXPECT_EQ(old_records[r], records[r]) << "record " << r + 1;
      written = records.size() - old_records.size();
      ASSERT_LE(written, appended.size());
      for (size_t j = 0; j < written; ++j) {
        EXPECT_EQ(appended[j], records[old_records.size() + j]) << "record " << old_records.size() + j + 1;
      }
    } else {
      while (written < records.size() && records[written] == update_records[written]) ++written;
      EXPECT_EQ(std::max(written, old_records.size()), records.size());
      for (size_t r = written; r < records.size(); ++r) EXPECT_EQ(old_records[r], records[r]) << "record " << r + 1;
    }
    if (written > 0 && written < (append ? appended.size() : update_records.size())) ++mid_run;
  }
  std::cout << "dbmerge: " << kKills << " kills, " << mid_run << " of them in the middle of the merge\n";
  ::testing::Test::RecordProperty("kills_mid_run", mid_run);
}

// A merge into another account's file (root's, in the group it shares with
// nobody, who merges) is written in place after a journal of the bytes it
// overwrites. Killed at any moment, it leaves the old file or the new one
// once the next program has opened it: that program rolls the journal back.
TEST(Kill, DbmergeOverwriteInPlace) {
  const std::optional<Account> nobody = OtherAccount();
  if (!nobody) GTEST_SKIP() << "needs root, to act as nobody too";
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  const std::string update = UpdateFile(Records(starter), 3000);
  const std::vector<std::string> args = {ProgramPath("dbmerge"), "--plain"};
  auto prepare = [&](const ScratchDir& dir) {
    const std::string lib = dir.File("SPKRLIB");
    WriteFileBytes(lib, starter);
    WriteFileBytes(dir.File("DATAUP.DAT"), update);
    ASSERT_EQ(0, chown(dir.path().c_str(), 0, nobody->shared_group));
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0775));
    ASSERT_EQ(0, chown(lib.c_str(), 0, nobody->shared_group));
    ASSERT_EQ(0, chmod(lib.c_str(), 0664));
  };
  // The whole run, not stopped, writes the update over the database; the
  // kills fall anywhere within its time.
  int64_t whole_us = 0;
  {
    ScratchDir dir;
    prepare(dir);
    const RunResult run = RunProgram(dir.path(), args, "\nY\n2\nY\n", kTimeout, 0, &*nobody);
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    ASSERT_EQ(update, ReadFileBytes(dir.File("SPKRLIB")));
    whole_us = static_cast<int64_t>(run.seconds * 1e6);
  }
  std::mt19937 rng(80);
  int rolled_back = 0;
  constexpr int kInPlaceKills = 2 * kKills;
  for (int kill = 0; kill < kInPlaceKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ScratchDir dir;
    prepare(dir);
    const std::string lib = dir.File("SPKRLIB");
    {
      PipedProgram merge(dir.path(), args, &*nobody);
      ASSERT_TRUE(merge.started());
      merge.Write("\nY\n2\nY\n");
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % (whole_us + 1)));
      merge.Kill();
    }
    rolled_back += std::filesystem::exists(dir.File(".SPKRLIB.sonobuilder-journal"));
    // The next program to open it, a reader (which finds something in the
    // old file and in the new one).
    const RunResult find = RunProgram(dir.path(), {ProgramPath("spkrtool"), "find", "a", "SPKRLIB"}, "", kTimeout);
    EXPECT_EQ(0, find.exit_code) << find.Describe() << find.err;
    const std::string file = ReadFileBytes(lib);
    EXPECT_TRUE(file == starter || file == update)
        << "neither old nor new: " << file.size() / kRecordSize << " records, the first "
        << (file.substr(0, kRecordSize) == update.substr(0, kRecordSize) ? "new" : "old");
    struct stat st;
    ASSERT_EQ(0, stat(lib.c_str(), &st));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(nobody->shared_group, st.st_gid);
    // Only the lock file of a writer killed holding it may stay.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename() != ".SPKRLIB.lock") names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"DATAUP.DAT", "SPKRLIB"}), names);
  }
  std::cout << "dbmerge in place: a whole overwrite takes " << whole_us / 1000.0 << " ms; " << kInPlaceKills << " kills, " << rolled_back << " of them rolled back by the next reader\n";
}

// The locking path under SIGKILL: two sessions store drivers at once and one
// of them is killed at a random moment, holding the lock or not. The other
// goes on without waiting for a lock nobody holds, and loses nothing; the
// killed one's stores are there up to where it stopped, each whole and
// once; the next writer finds nothing in its way and leaves nothing behind.
TEST(Kill, OneOfTwoStoreLoops) {
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  ASSERT_FALSE(starter.empty());
  constexpr int kStores = 40;
  auto answers = [](const std::string& prefix) {
    std::string a = "\n1\n";
    for (int i = 0; i < kStores; ++i) {
      a += "3\n\n" + prefix + std::to_string(i) + "\nKILL\nc\n30\n2.5\n0.375\n4.5\n0.34375\n100\n6.25\n8.5\n0.25\nN\n";
    }
    return a;
  };
  auto model = [](const std::string& r) {
    std::string m = r.substr(0, 20);
    return m.erase(m.find_last_not_of(' ') + 1);
  };
  const std::vector<std::string> args = {ProgramPath("sonomain"), "--plain"};
  std::mt19937 rng(79);
  int held = 0;  // kills that left the lock file behind
  for (int kill = 0; kill < kKills / 2; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    PipedProgram survivor(dir.path(), args);
    ASSERT_TRUE(survivor.Write(answers("SURVIVOR-") + "6\n5\n"));
    {
      PipedProgram killed(dir.path(), args);
      killed.Write(answers("KILLED-"));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300000));
      killed.Kill();
    }
    held += std::filesystem::exists(dir.File(".SPKRLIB.lock"));
    ASSERT_EQ(0, survivor.Finish(kTimeout));

    const std::string file = ReadFileBytes(dir.File("SPKRLIB"));
    ASSERT_EQ(0u, file.size() % kRecordSize) << "a partial record";
    EXPECT_EQ(starter, file.substr(0, starter.size()));
    std::vector<std::string> survivors, killed;
    for (const std::string& r : Records(file.substr(starter.size()))) {
      const std::string m = model(r);
      (m.starts_with("SURVIVOR-") ? survivors : killed).push_back(m);
    }
    ASSERT_EQ(static_cast<size_t>(kStores), survivors.size()) << "the survivor's stores lost";
    for (int i = 0; i < kStores; ++i) EXPECT_EQ("SURVIVOR-" + std::to_string(i), survivors[i]);
    for (size_t i = 0; i < killed.size(); ++i) EXPECT_EQ("KILLED-" + std::to_string(i), killed[i]);

    // The next writer is not kept waiting, and clears what the kill left.
    WriteFileBytes(dir.File("one.tsv"),
                   "Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\n"
                   "NEXT\tNEXT-1\t30\t4.4\t0.44\t0.4\t5.5\t84.9\t214\t60\t5\n");
    const RunResult next =
        RunProgram(dir.path(), {ProgramPath("spkrtool"), "import-tsv", "SPKRLIB", "one.tsv"}, "", kTimeout);
    EXPECT_EQ(0, next.exit_code) << next.err;
    // A wait for the lock would take its five seconds.
    EXPECT_LT(next.seconds, 4.0) << "waited for a lock nobody holds";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"SPKRLIB", "one.tsv"}), names);
  }
  std::cout << "sonomain: " << kKills / 2 << " kills of one of two store loops, " << held
            << " of them holding the lock\n";
}

}  // namespace
}  // namespace sono
