// The programs under a file-size limit (RLIMIT_FSIZE, as `ulimit -f` sets
// it): a write that does not fit is reported like any other write error,
// the program is not ended by SIGXFSZ, the file stays as it was and nothing
// is left beside it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

constexpr std::chrono::seconds kTimeout(30);

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSizeLimit, MergeCommitsNothingAndSaysSo) {
  ScratchDir dir;
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  std::string update;
  for (int i = 0; i < 50; ++i) {
    std::string r = starter.substr(0, kRecordSize);
    r.replace(0, 20, ("LIMIT-" + std::to_string(i) + std::string(20, ' ')).substr(0, 20));
    update += r;
  }
  WriteFileBytes(dir.File("DATAUP.DAT"), update);
  const long limit = static_cast<long>(starter.size() + 10 * kRecordSize + 129);
  const RunResult run =
      RunProgram(dir.path(), {ProgramPath("dbmerge"), "--plain"}, "\nY\n1\n", kTimeout, limit);
  EXPECT_EQ(1, run.exit_code) << run.Describe() << run.out;
  EXPECT_NE(std::string::npos, run.out.find(" 0  Records have been added")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("File too large; nothing was changed.")) << run.out;
  EXPECT_EQ(starter, ReadFileBytes(dir.File("SPKRLIB")));
  EXPECT_EQ((std::vector<std::string>{"DATAUP.DAT", "SPKRLIB"}), FolderNames(dir.path()));
}

TEST(FileSizeLimit, StoreIsRefusedWithTheReasonAndTheSessionGoesOn) {
  ScratchDir dir;
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  WriteFileBytes(dir.File("SPKRLIB"), starter);
  const std::string answers =
      "\n1\n3\n\nLIMITED\nMAKER\ncomment\n30\n2.5\n0.375\n4.5\n0.34375\n100\n6.25\n8.5\n0.25\n\n6\n5\n";
  const RunResult run = RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain"}, answers, kTimeout,
                                   static_cast<long>(starter.size() + 100));
  EXPECT_EQ(0, run.exit_code) << run.Describe() << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
  EXPECT_NE(std::string::npos, run.out.find("File too large; nothing was stored.")) << run.out;
  EXPECT_EQ(starter, ReadFileBytes(dir.File("SPKRLIB")));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, FolderNames(dir.path()));
}

// One file a driver: all of them or none. Under a limit that the longer
// files pass, the files written before the first failure are taken back.
TEST(FileSizeLimit, ExportWdrWritesAllItsFilesOrNone) {
  ScratchDir dir;
  WriteFileBytes(dir.File("SPKRLIB"), ReadFileBytes(SONO_STARTER_DATABASE));
  const std::vector<std::string> args = {ProgramPath("spkrtool"), "export-wdr", "SPKRLIB", "out"};
  const RunResult whole = RunProgram(dir.path(), args, "", kTimeout);
  ASSERT_EQ(0, whole.exit_code) << whole.err;
  size_t shortest = ~size_t{0}, longest = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("out"))) {
    shortest = std::min<size_t>(shortest, e.file_size());
    longest = std::max<size_t>(longest, e.file_size());
  }
  ASSERT_LT(shortest, longest);
  std::filesystem::remove_all(dir.File("out"));
  const long limit = static_cast<long>((shortest + longest) / 2);

  // A folder the export makes is gone again.
  RunResult run = RunProgram(dir.path(), args, "", kTimeout, limit);
  EXPECT_EQ(1, run.exit_code) << run.Describe() << run.out;
  EXPECT_NE(std::string::npos, run.out.find("File too large; nothing was written")) << run.out;
  EXPECT_EQ((std::vector<std::string>{"SPKRLIB"}), FolderNames(dir.path()));

  // In a folder of the user's, only the user's files stay.
  std::filesystem::create_directory(dir.File("out"));
  WriteFileBytes(dir.File("out/mine.wdr"), "the user's own");
  run = RunProgram(dir.path(), args, "", kTimeout, limit);
  EXPECT_EQ(1, run.exit_code) << run.Describe() << run.out;
  EXPECT_EQ((std::vector<std::string>{"mine.wdr"}), FolderNames(dir.File("out")));
}

}  // namespace
}  // namespace sono
