// A FIFO or a device where the database belongs: every program that reads
// the database says what it is at once, instead of waiting for a writer
// that never comes (a FIFO) or reading endless or no records (a device).
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_run.h"

namespace sono {
namespace {

constexpr std::chrono::seconds kTimeout(20);

TEST(NotAFile, AFifoOrDeviceAsTheDatabaseIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(0, mkfifo(dir.File("SPKRLIB").c_str(), 0666));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
  } kCases[] = {
      {"spkrtool find", {ProgramPath("spkrtool"), "find", "x", "--database", "SPKRLIB"}, ""},
      {"spkrtool export", {ProgramPath("spkrtool"), "export", "SPKRLIB", "out.csv"}, ""},
      {"sonosim --record", {ProgramPath("sonosim"), "--database", "SPKRLIB", "--record", "1"}, ""},
      {"dborder", {ProgramPath("dborder"), "--plain"}, ""},
      {"sonomain's database menu", {ProgramPath("sonomain"), "--plain"}, "\n1\n2\n"},
  };
  for (const std::string& database : {std::string("fifo"), std::string("/dev/zero")}) {
    if (database != "fifo") {
      ASSERT_EQ(0, unlink(dir.File("SPKRLIB").c_str()));
      ASSERT_EQ(0, symlink(database.c_str(), dir.File("SPKRLIB").c_str()));
    }
    const std::string kind = database == "fifo" ? "it is a FIFO, not a file" : "it is a device, not a file";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + " on " + database);
      const RunResult run = RunProgram(dir.path(), c.args, c.input, kTimeout);
      EXPECT_FALSE(run.timed_out);
      EXPECT_NE(std::string::npos, (run.out + run.err).find(kind)) << run.out.substr(0, 3000) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
    }
  }
}

}  // namespace
}  // namespace sono
