// Which driver database sonosim and spkrtool use when none is named on the
// command line, through the built programs: --database, then
// $SONOBUILDER_DATABASE, then SPKRLIB of the current folder, then the user's
// own under $XDG_DATA_HOME (or ~/.local/share), each named in one line on
// stderr when it is not the current folder's or the option's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace sono {
namespace {

constexpr std::chrono::seconds kTimeout{10};

// A database of one driver whose model is `model`, with `fs` as its Fs.
void MakeDatabase(const std::string& path, const std::string& model, int fs) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string csv = path + ".csv";
  WriteFileBytes(csv,
                 "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment\n"
                 "Maker," + model + "," + std::to_string(fs) + ",85,0.44,4.4,0.4,5.5,5,330,75,\n");
  RunResult run = RunProgram(".", {ProgramPath("spkrtool"), "import", csv, path}, "", kTimeout);
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  std::filesystem::remove(csv);
}

class DatabaseLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDatabase(option_, "OPTION-DB", 30);
    MakeDatabase(env_, "ENV-DB", 31);
    MakeDatabase(here_ + "/SPKRLIB", "HERE-DB", 32);
    MakeDatabase(xdg_ + "/sonobuilder/SPKRLIB", "XDG-DB", 33);
    MakeDatabase(home_ + "/.local/share/sonobuilder/SPKRLIB", "HOME-DB", 34);
    std::filesystem::create_directories(empty_);
  }

  // The program in `dir` with the environment set as given ("" leaves a
  // variable out).
  RunResult Run(const std::string& dir, const std::string& env, const std::string& xdg,
                std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "SONOBUILDER_DATABASE", "-u", "XDG_DATA_HOME",
                                     "HOME=" + home_};
    if (!env.empty()) argv.push_back("SONOBUILDER_DATABASE=" + env);
    if (!xdg.empty()) argv.push_back("XDG_DATA_HOME=" + xdg);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(dir, argv, "", kTimeout);
  }

  ScratchDir dir_;
  const std::string option_ = dir_.File("option/SPKRLIB"), env_ = dir_.File("env/SPKRLIB");
  const std::string here_ = dir_.File("here"), empty_ = dir_.File("empty");
  const std::string xdg_ = dir_.File("xdg"), home_ = dir_.File("home");
};

TEST_F(DatabaseLookupTest, FirstFoundOfOptionEnvironmentFolderAndYourOwn) {
  const std::string home_db = home_ + "/.local/share/sonobuilder/SPKRLIB";
  const struct {
    std::string dir, option, env, xdg;
    std::string model, said;  // what find lists, and the line on stderr
  } kCases[] = {
      {here_, option_, env_, xdg_, "OPTION-DB", ""},
      {here_, "", env_, xdg_, "ENV-DB", "spkrtool: the driver database " + env_ + " (SONOBUILDER_DATABASE)\n"},
      {here_, "", "", xdg_, "HERE-DB", ""},
      {empty_, "", "", xdg_, "XDG-DB",
       "spkrtool: the driver database " + xdg_ + "/sonobuilder/SPKRLIB (yours: there is no SPKRLIB here)\n"},
      {empty_, "", "", "", "HOME-DB", "spkrtool: the driver database " + home_db + " (yours: there is no SPKRLIB here)\n"},
      // A relative XDG_DATA_HOME is not taken.
      {empty_, "", "", "xdg", "HOME-DB", "spkrtool: the driver database " + home_db + " (yours: there is no SPKRLIB here)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model + " from " + c.dir);
    std::vector<std::string> args = {ProgramPath("spkrtool"), "find", "-DB"};
    if (!c.option.empty()) args.insert(args.end(), {"--database", c.option});
    RunResult find = Run(c.dir, c.env, c.xdg, args);
    EXPECT_EQ(0, find.exit_code) << find.Describe() << find.err;
    EXPECT_NE(std::string::npos, find.out.find(c.model)) << find.out;
    EXPECT_EQ(std::string::npos, find.out.find("-DB", find.out.find(c.model) + c.model.size())) << "one database only:\n" << find.out;
    const std::string db = c.model == "OPTION-DB" ? option_
                           : c.model == "ENV-DB"  ? env_
                           : c.model == "HERE-DB" ? "SPKRLIB"
                           : c.model == "XDG-DB"  ? xdg_ + "/sonobuilder/SPKRLIB"
                                                  : home_db;
    EXPECT_EQ(c.said + "spkrtool: 1 driver found in " + db + "\n", find.err);

    // sonosim reads the same driver and says the same line.
    args = {ProgramPath("sonosim"), "--record", "1", "--ideal"};
    if (!c.option.empty()) args.insert(args.end(), {"--database", c.option});
    RunResult sim = Run(c.dir, c.env, c.xdg, args);
    EXPECT_EQ(0, sim.exit_code) << sim.Describe() << sim.err;
    RunResult named = Run(c.dir, "", "", {ProgramPath("sonosim"), "--record", "1", "--ideal", "--database", db});
    EXPECT_EQ(named.out, sim.out);
    EXPECT_EQ(c.said.empty() ? "" : "sonosim" + c.said.substr(8), sim.err);
  }
}

TEST_F(DatabaseLookupTest, WithoutAnyTheCurrentFoldersIsMissingAsBefore) {
  // No database of one's own and no starter database beside the built
  // programs: the current folder's SPKRLIB, which is not there.
  const std::string nowhere = dir_.File("nowhere");
  RunResult find = Run(empty_, "", nowhere, {ProgramPath("spkrtool"), "find", "x"});
  EXPECT_EQ(2, find.exit_code) << find.Describe();
  EXPECT_NE(std::string::npos, find.err.find("SPKRLIB")) << find.err;
  EXPECT_EQ(std::string::npos, find.err.find(nowhere)) << find.err;
  RunResult sim = Run(empty_, "", nowhere, {ProgramPath("sonosim"), "--record", "1"});
  EXPECT_EQ(2, sim.exit_code) << sim.Describe();
  EXPECT_EQ("sonosim: cannot read the driver file SPKRLIB\n", sim.err);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(DatabaseLookupTest, SpkrtoolTakesDatabaseInPlaceOfTheFileArgument) {
  const std::string csv = dir_.File("out.csv");
  RunResult run = Run(empty_, "", "", {ProgramPath("spkrtool"), "export", "--database=" + option_, csv});
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  EXPECT_NE(std::string::npos, ReadFileBytes(csv).find("OPTION-DB"));
  run = Run(empty_, "", "", {ProgramPath("spkrtool"), "import", "--database", env_, csv});
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  EXPECT_EQ("spkrtool: 1 driver appended to " + env_ + ", which holds 2 drivers now\n", run.out);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "--database"}, {"export", "--database=", csv},
        {"export", "--database", env_}}) {
    std::vector<std::string> argv = {ProgramPath("spkrtool")};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(2, Run(empty_, "", "", argv).exit_code) << args.back();
  }
}

}  // namespace
}  // namespace sono
