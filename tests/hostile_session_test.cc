// Every program of the suite driven through its plain stream with random and
// hostile answers, on sound, damaged, empty and missing files: no crash, no
// hang, exit status 0 or 1, no NaN or infinity in the output, and no byte of
// the database changed except by a screen that writes it and that the
// session reached.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "records/number_format.h"
#include "tests/hostile_answers.h"
#include "tests/program_run.h"

namespace sono {
namespace {

// Taken as a hang: far beyond any session, even a sanitized build on a busy
// machine.
constexpr std::chrono::seconds kTimeout(120);
constexpr int kSteps = 200;

// Seeds that found a fault not fixed yet: kept out so that the suite stays
// green, and listed where the fault is reported. None at present.
const std::set<uint32_t> kKnownFailingSeeds = {};

std::string Starter() { return ReadFileBytes(SONO_STARTER_DATABASE); }

// The shapes a database or update file is tried in.
enum class Shape { kSound, kRandomWhole, kTruncated, kRandomPartial, kEmpty, kMissing, kOneByte };

const char* Name(Shape shape) {
  switch (shape) {
    case Shape::kSound: return "sound";
    case Shape::kRandomWhole: return "random whole records";
    case Shape::kTruncated: return "truncated";
    case Shape::kRandomPartial: return "random with a partial record";
    case Shape::kEmpty: return "empty";
    case Shape::kMissing: return "missing";
    case Shape::kOneByte: return "one byte";
  }
  return "?";
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xff);
  return bytes;
}

// The file of that shape made from `sound`; false for a missing one.
bool MakeFile(Shape shape, const std::string& sound, std::mt19937& rng, std::string* bytes) {
  switch (shape) {
    case Shape::kSound: *bytes = sound; return true;
    case Shape::kRandomWhole: *bytes = RandomBytes(rng, kRecordSize * (1 + rng() % 8)); return true;
    case Shape::kTruncated: *bytes = sound.substr(0, sound.size() - 1 - rng() % (kRecordSize - 1)); return true;
    case Shape::kRandomPartial: *bytes = RandomBytes(rng, kRecordSize * (rng() % 4) + 1 + rng() % 192); return true;
    case Shape::kEmpty: bytes->clear(); return true;
    case Shape::kMissing: bytes->clear(); return false;
    case Shape::kOneByte: *bytes = std::string(1, static_cast<char>(rng() & 0xff)); return true;
  }
  return false;
}

// Sound most of the time: sessions get deepest on a sound file.
const Shape kShapes[] = {Shape::kSound,       Shape::kSound,         Shape::kRandomWhole, Shape::kSound,
                         Shape::kTruncated,   Shape::kRandomPartial, Shape::kSound,       Shape::kEmpty,
                         Shape::kMissing,     Shape::kSound,         Shape::kOneByte,     Shape::kRandomWhole};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Sessions and prompts answered, per program, for the test log.
struct Tally {
  int sessions = 0;
  long answers_written = 0;
  long prompts_reached = 0;
  int database_changed = 0;  // sessions whose database a store, edit, save or merge changed
};

void Report(const char* program, const Tally& t) {
  std::cout << program << ": " << t.sessions << " hostile sessions, " << t.answers_written << " answers written, "
            << t.prompts_reached << " prompts reached, " << t.database_changed << " with the database changed\n";
  ::testing::Test::RecordProperty("sessions", t.sessions);
  ::testing::Test::RecordProperty("answers_written", std::to_string(t.answers_written));
  ::testing::Test::RecordProperty("prompts_reached", std::to_string(t.prompts_reached));
}

// The end of the transcript, enough to see where a session went wrong.
std::string Tail(const std::string& out) { return out.size() > 1500 ? out.substr(out.size() - 1500) : out; }

// What every run must satisfy, whatever it was fed.
void ExpectSoundRun(const RunResult& run, const std::vector<std::string>& answers) {
  EXPECT_FALSE(run.timed_out) << "hang; output ends:\n" << Tail(run.out);
  EXPECT_EQ(0, run.signal) << "crash; output ends:\n" << Tail(run.out);
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.Describe() << "\n" << run.err;
  const std::string line = LineWithNanOrInf(run.out, answers);
  EXPECT_EQ("", line) << "NaN or infinity on the screen";
}

// Runs one program in `dir` with the screen log on, and counts the session.
RunResult RunLogged(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& answers,
                    Tally* tally) {
  RunResult run = RunProgram(dir.path(), {ProgramPath(program), "--plain", "--screen-log", "screen.log"},
                             JoinLines(answers), kTimeout);
  const std::string log = ReadFileBytes(dir.File("screen.log"));
  std::filesystem::remove(dir.File("screen.log"));
  ++tally->sessions;
  tally->answers_written += static_cast<long>(answers.size());
  tally->prompts_reached += static_cast<long>(Count(log, "=== prompt:"));
  return run;
}

// sonomain's database after a session: "" when every change is one that a
// screen the transcript shows could make. A store appends one record (over
// a partial last one) that starts as a copy of the last record, so it carries
// the same spare bytes and the alignment of a new record; an edit changes
// fields 1 to 12 of a stored record; an alignment save its five alignment
// fields. Nothing ever writes the spare bytes of a stored record.
std::string SonomainDatabaseProblem(bool existed, const std::string& before, bool exists, const std::string& after,
                                    const std::string& out) {
  if (exists == existed && after == before) return "";
  const size_t stores = Count(out, "SONOBUILDER DATA ENTRY");
  const bool edit = out.find("EDIT WHICH ONE OF THESE PARAMETERS") != std::string::npos;
  const bool save = out.find("SAVE present values") != std::string::npos;
  if (stores == 0 && !edit && !save) return "the database changed, but no store, edit or save was asked for";
  if (!exists) return "the database is gone";
  const size_t old_records = before.size() / kRecordSize;
  const size_t new_records = after.size() / kRecordSize;
  if (new_records < old_records) return "records were lost";
  const size_t appended = new_records - old_records;
  if (appended > stores) return std::to_string(appended) + " records appended by " + std::to_string(stores) + " stores";
  if (appended > 0 && after.size() % kRecordSize != 0) return "the file ends in a partial record after a store";
  if (appended == 0 && after.size() != before.size()) return "the length changed without a record appended";

  const FieldSpan alignment{142, 30};  // Vb to EqDamping
  for (size_t r = 0; r < old_records; ++r) {
    for (size_t i = 0; i < kRecordSize; ++i) {
      const size_t at = r * kRecordSize + i;
      if (before[at] == after[at]) continue;
      const bool in_alignment = i >= alignment.offset && i < alignment.offset + alignment.width;
      if ((i < alignment.offset && edit) || (in_alignment && save)) continue;
      return "record " + std::to_string(r + 1) + " byte " + std::to_string(i) + " changed by no screen shown";
    }
  }
  const std::string blanks(kSpareA.width + kSpareB.width, ' ');
  for (size_t r = old_records; r < new_records; ++r) {
    const std::string record = after.substr(r * kRecordSize, kRecordSize);
    const std::string spare = record.substr(kSpareA.offset);
    const std::string expected = r == 0 ? blanks : after.substr((r - 1) * kRecordSize + kSpareA.offset, blanks.size());
    if (spare != expected) return "stored record " + std::to_string(r + 1) + " has other spare bytes";
    std::array<uint8_t, kRecordSize> bytes;
    std::copy(record.begin(), record.end(), bytes.begin());
    const DriverRecord stored(bytes);
    const bool new_alignment = stored.Number(NumberField::kVb) == 1 && stored.Number(NumberField::kFb) == 20 &&
                               stored.Number(NumberField::kSystemOrder) == 4 &&
                               stored.Number(NumberField::kEqFrequency) == 20 &&
                               stored.Number(NumberField::kEqDamping) == 0;
    if (!new_alignment && !save) return "stored record " + std::to_string(r + 1) + " has another alignment";
  }
  return "";
}

TEST(HostileSession, Sonomain) {
  const std::string starter = Starter();
  ASSERT_FALSE(starter.empty());
  Tally tally;
  constexpr uint32_t kFirstSeed = 1000, kSessions = 400;
  for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kSessions; ++seed) {
    if (kKnownFailingSeeds.count(seed)) continue;
    const Shape shape = kShapes[seed % std::size(kShapes)];
    SCOPED_TRACE("sonomain seed " + std::to_string(seed) + ", database " + Name(shape));
    ScratchDir dir;
    std::mt19937 rng(seed);
    std::string before;
    const bool existed = MakeFile(shape, starter, rng, &before);
    if (existed) WriteFileBytes(dir.File("SPKRLIB"), before);
    const std::vector<std::string> answers = SonomainAnswers(seed, kSteps);
    const RunResult run = RunLogged(dir, "sonomain", answers, &tally);
    ExpectSoundRun(run, answers);
    bool exists = false;
    const std::string after = ReadFileBytes(dir.File("SPKRLIB"), &exists);
    EXPECT_EQ("", SonomainDatabaseProblem(existed, before, exists, after, run.out));
    if (after != before) ++tally.database_changed;
  }
  Report("sonomain", tally);
}

TEST(HostileSession, Filtdraw) {
  Tally tally;
  for (uint32_t seed = 2000; seed < 2060; ++seed) {
    SCOPED_TRACE("filtdraw seed " + std::to_string(seed));
    ScratchDir dir;
    const std::vector<std::string> answers = FiltdrawAnswers(seed, kSteps);
    const RunResult run = RunLogged(dir, "filtdraw", answers, &tally);
    ExpectSoundRun(run, answers);
    EXPECT_EQ(1, run.exit_code) << "filtdraw runs until its input ends";
  }
  Report("filtdraw", tally);
}

// An update file of new models and two models the starter database holds.
std::string SoundUpdate(const std::string& starter) {
  std::string update;
  const std::vector<std::string> records = Records(starter);
  for (size_t i = 0; i < 6 && i < records.size(); ++i) {
    std::string record = records[i];
    if (i >= 2) record.replace(0, 20, FitText("UPDATE-" + std::to_string(i), 20));
    update += record;
  }
  return update;
}

TEST(HostileSession, Dbmerge) {
  const std::string starter = Starter();
  Tally tally;
  for (uint32_t seed = 3000; seed < 3150; ++seed) {
    const Shape db_shape = kShapes[seed % std::size(kShapes)];
    const Shape update_shape = kShapes[(seed / 3) % std::size(kShapes)];
    SCOPED_TRACE("dbmerge seed " + std::to_string(seed) + ", database " + Name(db_shape) + ", update " +
                 Name(update_shape));
    ScratchDir dir;
    std::mt19937 rng(seed);
    std::string before, update;
    const bool existed = MakeFile(db_shape, starter, rng, &before);
    const bool update_exists = MakeFile(update_shape, SoundUpdate(starter), rng, &update);
    if (existed) WriteFileBytes(dir.File("SPKRLIB"), before);
    std::filesystem::create_directory(dir.File("sub"));
    if (update_exists) {
      WriteFileBytes(dir.File("DATAUP.DAT"), update);
      WriteFileBytes(dir.File("sub/DATAUP.DAT"), update);
    }
    const std::vector<std::string> answers = DbmergeAnswers(seed, kSteps);
    const RunResult run = RunLogged(dir, "dbmerge", answers, &tally);
    ExpectSoundRun(run, answers);

    bool exists = false;
    const std::string after = ReadFileBytes(dir.File("SPKRLIB"), &exists);
    EXPECT_EQ(update, ReadFileBytes(dir.File("DATAUP.DAT"))) << "the update file was changed";
    EXPECT_EQ(update, ReadFileBytes(dir.File("sub/DATAUP.DAT"))) << "the update file was changed";
    if (exists == existed && after == before) continue;
    ++tally.database_changed;
    // Changed: only by a merge, which says how many records it wrote; every
    // record is then an old one or one of the update file's.
    const size_t shown = run.out.find(" Records have been added");
    ASSERT_NE(std::string::npos, shown) << "the database changed without a merge";
    const int written = std::atoi(run.out.substr(run.out.rfind('\n', shown) + 1).c_str());
    EXPECT_EQ(0u, after.size() % kRecordSize);
    const std::vector<std::string> old_records = Records(before), new_records = Records(after);
    const std::vector<std::string> update_records = Records(update);
    const std::set<std::string> writable(update_records.begin(), update_records.end());
    int changed = 0;
    for (size_t r = 0; r < new_records.size(); ++r) {
      if (r < old_records.size() && new_records[r] == old_records[r]) continue;
      ++changed;
      EXPECT_EQ(1u, writable.count(new_records[r])) << "record " << r + 1 << " is neither old nor from the update";
    }
    EXPECT_LE(changed, written);
  }
  Report("dbmerge", tally);
}

TEST(HostileSession, Dborder) {
  const std::string starter = Starter();
  Tally tally;
  for (uint32_t seed = 4000; seed < 4060; ++seed) {
    const Shape shape = kShapes[seed % std::size(kShapes)];
    SCOPED_TRACE("dborder seed " + std::to_string(seed) + ", database " + Name(shape));
    ScratchDir dir;
    std::mt19937 rng(seed);
    std::string before;
    const bool existed = MakeFile(shape, starter, rng, &before);
    if (existed) WriteFileBytes(dir.File("SPKRLIB"), before);
    // Sometimes a sorted copy of an earlier run is there, to be replaced.
    if (seed % 3 == 0) WriteFileBytes(dir.File("SPKRLIB.SRT"), RandomBytes(rng, 500));
    const std::vector<std::string> answers = DborderAnswers(seed, kSteps);
    const RunResult run = RunLogged(dir, "dborder", answers, &tally);
    ExpectSoundRun(run, answers);

    bool exists = false;
    EXPECT_EQ(before, ReadFileBytes(dir.File("SPKRLIB"), &exists));
    EXPECT_EQ(existed, exists);
    // A sorted copy written by this run holds records of the database only.
    if (run.exit_code == 0) {
      const std::string sorted = ReadFileBytes(dir.File("SPKRLIB.SRT"), &exists);
      ASSERT_TRUE(exists);
      EXPECT_EQ(0u, sorted.size() % kRecordSize);
      const std::vector<std::string> records = Records(before);
      const std::multiset<std::string> source(records.begin(), records.end());
      for (const std::string& record : Records(sorted)) EXPECT_EQ(1u, source.count(record) > 0);
    }
    // Nothing else is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == "SPKRLIB" || name == "SPKRLIB.SRT") << "left behind: " << name;
    }
  }
  Report("dborder", tally);
}

// A spreadsheet for spkrtool import: one of the two headers, rows of random
// and hostile fields (a number column may get text, a row too few or too
// many fields), or no spreadsheet at all.
std::string HostileCsv(AnswerSource& a, std::mt19937& rng) {
  static const std::vector<std::string> kHeaders = {
      "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment",
      "manufacturer,model,fs_hz,vas_ft3,qes,qms,qts,re_ohm,xmax_in,piston_diameter_in,power_w,comment,vb_ft3,fb_hz,"
      "system_order,eq_frequency_hz,eq_damping,spare_a,spare_b",
  };
  switch (a.Uniform(0, 9)) {
    case 0: return RandomBytes(rng, static_cast<size_t>(a.Uniform(0, 3000)));
    case 1: return a.Pick(kHeaders) + "\n";
    default: break;
  }
  const std::string header = a.Pick(kHeaders);
  const int columns = static_cast<int>(std::count(header.begin(), header.end(), ',')) + 1;
  std::string csv = header + "\n";
  const int rows = a.Uniform(0, 30);
  for (int r = 0; r < rows; ++r) {
    const int fields = a.Chance(0.9) ? columns : a.Uniform(0, columns + 3);
    for (int f = 0; f < fields; ++f) {
      if (f > 0) csv += ",";
      std::string field;
      if (f < 2 || f == 11) {
        // Texts never hold "nan" or "inf" as a word: the export's check is
        // on the whole file.
        do field = a.Chance(0.8) ? a.Text() : a.LongLine();
        while (!LineWithNanOrInf(field, {}).empty());
        if (a.Chance(0.3)) field = "\"" + field + "\"";
      } else {
        const int roll = a.Uniform(0, 9);
        field = roll < 6 ? a.DriverValue() : roll < 9 ? a.HostileNumber() : "";
      }
      csv += field;
    }
    csv += a.Chance(0.1) ? "\r\n" : "\n";
    if (a.Chance(0.05)) csv += "\n";
  }
  return csv;
}

TEST(HostileSession, Spkrtool) {
  const std::string starter = Starter();
  Tally tally;
  for (uint32_t seed = 5000; seed < 5060; ++seed) {
    const Shape shape = kShapes[seed % std::size(kShapes)];
    SCOPED_TRACE("spkrtool seed " + std::to_string(seed) + ", database " + Name(shape));
    ScratchDir dir;
    std::mt19937 rng(seed);
    AnswerSource a(seed);
    // Import: all or nothing.
    const std::string csv = HostileCsv(a, rng);
    WriteFileBytes(dir.File("in.csv"), csv);
    WriteFileBytes(dir.File("SPKRLIB"), starter);
    RunResult run = RunProgram(dir.path(), {ProgramPath("spkrtool"), "import", "in.csv", "SPKRLIB"}, "", kTimeout);
    ++tally.sessions;
    ExpectSoundRun(run, {});
    const std::string imported = ReadFileBytes(dir.File("SPKRLIB"));
    if (run.exit_code == 0) {
      // Appended to the drivers the database held.
      const size_t count = static_cast<size_t>(std::atol(run.out.substr(run.out.find(' ') + 1).c_str()));
      EXPECT_EQ(starter.size() + count * kRecordSize, imported.size()) << run.out;
      EXPECT_EQ(starter, imported.substr(0, starter.size()));
    } else {
      EXPECT_EQ(starter, imported) << "a refused import changed the database: " << run.err;
    }
    if (imported != starter) ++tally.database_changed;
    // Export of what the import left, then of a database of this shape.
    for (int pass = 0; pass < 2; ++pass) {
      std::string db;
      const bool exists = pass == 0 || MakeFile(shape, starter, rng, &db);
      std::filesystem::remove(dir.File("SPKRLIB"));
      if (pass == 1 && exists) WriteFileBytes(dir.File("SPKRLIB"), db);
      if (pass == 0) WriteFileBytes(dir.File("SPKRLIB"), imported);
      std::filesystem::remove(dir.File("out.csv"));
      run = RunProgram(dir.path(), {ProgramPath("spkrtool"), "export", "SPKRLIB", "out.csv"}, "", kTimeout);
      ++tally.sessions;
      ExpectSoundRun(run, {});
      bool written = false;
      const std::string out_csv = ReadFileBytes(dir.File("out.csv"), &written);
      EXPECT_EQ(run.exit_code == 0, written) << run.err;
      EXPECT_EQ("", LineWithNanOrInf(out_csv, {})) << "NaN or infinity in the export";
    }
  }
  Report("spkrtool", tally);
}

// The database menu's every choice on each damaged shape of the file: the
// screens say what is wrong and the program goes on to its end.
TEST(HostileSession, DamagedDatabaseThroughTheMenu) {
  const std::string starter = Starter();
  const std::vector<std::string> kVisit = {
      "", "1",                                                                           // title, database menu
      "3", "", "M", "K", "c", "30", "3", "0.4", "4", "0.36", "75", "6", "8", "0.2", "N",  // store
      "1", "",                                                                           // listing
      "4", "1", "3", "35", "", "",                                                       // edit record 1: Fs
      "2", "1", "", "1", "", "", "",                                                     // load record 1
  };
  Tally tally;
  uint32_t seed = 6000;
  for (Shape shape : {Shape::kRandomWhole, Shape::kTruncated, Shape::kRandomPartial, Shape::kEmpty, Shape::kMissing,
                      Shape::kOneByte}) {
    for (int round = 0; round < 3; ++round, ++seed) {
      SCOPED_TRACE(std::string("database ") + Name(shape) + ", seed " + std::to_string(seed));
      ScratchDir dir;
      std::mt19937 rng(seed);
      std::string before;
      const bool existed = MakeFile(shape, starter, rng, &before);
      if (existed) WriteFileBytes(dir.File("SPKRLIB"), before);
      const RunResult run = RunLogged(dir, "sonomain", kVisit, &tally);
      ExpectSoundRun(run, kVisit);
      EXPECT_NE(std::string::npos, run.out.find("Automatic Parameter Entry"));
      bool exists = false;
      const std::string after = ReadFileBytes(dir.File("SPKRLIB"), &exists);
      EXPECT_EQ("", SonomainDatabaseProblem(existed, before, exists, after, run.out));
      if (after != before) ++tally.database_changed;
    }
  }
  Report("sonomain, damaged databases", tally);
}

// Values that overflow single precision on the way to the simulation were
// refused with "Inf" in the message. The refusal now names them.
TEST(HostileRegression, OverflowingDriverValuesAreRefusedWithoutInf) {
  DriverRecord huge_q;
  huge_q.SetText(TextField::kModelNumber, "HUGE-Q");
  huge_q.SetText(TextField::kManufacturer, "TEST");
  for (auto [field, value] : std::vector<std::pair<NumberField, float>>{
           {NumberField::kFs, 30}, {NumberField::kVasFt3, 3}, {NumberField::kQes, 1e30f}, {NumberField::kQms, 1e30f},
           {NumberField::kQts, 0}, {NumberField::kPowerRating, 75}, {NumberField::kRe, 6},
           {NumberField::kXmaxIn, 0.2f}, {NumberField::kPistonDiameterIn, 8}}) {
    ASSERT_TRUE(huge_q.SetNumber(field, value).ok());
  }
  const std::string huge_q_db(huge_q.bytes().begin(), huge_q.bytes().end());
  const struct {
    const char* name;
    std::string database;
    std::vector<std::string> answers;
    const char* message;
  } kCases[] = {
      {"typed Fs 1e30: the pressure per volt overflows", "",
       {"", "2", "1e30", "0.4", "3", "0.44", "4.4", "", "0.2", "", "", ""},
       "Cannot simulate: the driver values put the pressure per volt out of range."},
      {"typed Qes and Qms 1e30: Qts overflows", "",
       {"", "2", "30", "0.4", "3", "1e30", "1e30", "", "0.2", "", "", ""},
       "Cannot simulate: Qts is out of range."},
      {"stored Qes and Qms 1e30: the completed Qts overflows", huge_q_db,
       {"", "1", "2", "1", ""},
       "The total Q is out of range and cannot be designed with. EDIT the record first."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.database.empty()) WriteFileBytes(dir.File("SPKRLIB"), c.database);
    const RunResult run = RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain"}, JoinLines(c.answers), kTimeout);
    EXPECT_EQ(1, run.exit_code) << run.Describe();
    EXPECT_NE(std::string::npos, run.out.find(c.message)) << Tail(run.out);
    EXPECT_EQ("", LineWithNanOrInf(run.out, c.answers));
  }
}

}  // namespace
}  // namespace sono
