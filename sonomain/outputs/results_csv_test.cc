/*
 * Checks the results file on the real file system: its rows, its replacement by a later run, its
 * mode, links, standard output and a path that cannot be written. Some tests go through
 * SimulationScreen with the path set in the session; the others call Simulate and then
 * WriteResultsCsv, to look at the writer alone. The fixture gives each test an empty directory and
 * removes it afterwards.
 */
#include "sonomain/outputs/results_csv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/design/design_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// comparisons that follow.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ResultsCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; the removal clears what an
    // earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("sono-results-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ResultsCsv, EachRunReplacesTheFileWhole) {
  TestSession t;
  WorkedVentedDesign(t.state);
  t.session.results_csv = (dir_ / "r.csv").string();
  EXPECT_EQ(Screen::kOutputMenu, SimulationScreen(t.session));
  t.state.SystemOrder = 2;  // a closed box: no vent flow
  EXPECT_EQ(Screen::kOutputMenu, SimulationScreen(t.session));

  const std::string csv = Read(dir_ / "r.csv");
  EXPECT_EQ(0u, csv.find("frequency_hz,response_db,max_spl_db,max_power_w,vent_flow\n10,"));
  // One header and 191 rows, 10 to 200 Hz. Had the second run been appended, there would be about
  // twice as many.
  EXPECT_EQ(192, std::count(csv.begin(), csv.end(), '\n'));
  // Built from the state as the second run left it, with the closed box's 0 in the last column.
  const std::string row = "\n30," + ShortestNumber(t.state.RelativeResponseDb[30]) + "," +
                          ShortestNumber(t.state.MaxSplDb[30]) + "," + ShortestNumber(t.state.MaxInputPowerW[30]) + ",0\n";
  EXPECT_NE(std::string::npos, csv.find(row)) << csv.substr(0, 400);
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));  // no temp left
}

TEST_F(ResultsCsv, VentFlowIsWrittenForVentedBoxes) {
  DesignState d;
  WorkedVentedDesign(d);
  Simulate(d);
  ASSERT_TRUE(WriteResultsCsv(d, (dir_ / "r.csv").string()).ok());
  const std::string csv = Read(dir_ / "r.csv");
  // The line end in front ties the match to the start of a row, so a 27 inside another number is
  // not found.
  const size_t row27 = csv.find("\n27,");
  ASSERT_NE(std::string::npos, row27);
  const std::string line = csv.substr(row27 + 1, csv.find('\n', row27 + 1) - row27 - 1);
  EXPECT_NEAR(0.128, std::stod(line.substr(line.rfind(',') + 1)), 0.0005);  // the peak, at 27 Hz
}

// The directory "missing" is not created, so the write must fail. The one empty answer closes the
// notice.
TEST_F(ResultsCsv, AFailureIsShownAndTheDesignGoesOn) {
  TestSession t({""});
  WorkedVentedDesign(t.state);
  t.session.results_csv = (dir_ / "missing" / "r.csv").string();
  EXPECT_EQ(Screen::kOutputMenu, SimulationScreen(t.session));
  ASSERT_EQ(1u, t.console.prompts().size());
  EXPECT_EQ("Press RETURN to continue.", t.console.PromptText(0));
  EXPECT_NE(std::string::npos, t.console.prompts()[0].Text().find("Cannot write the results file"));
  // The response at 30 Hz is there, so the simulation's results outlast the failed write.
  EXPECT_FLOAT_EQ(-2.65f, t.state.RelativeResponseDb[30]);
}

TEST_F(ResultsCsv, ReadableByOthersKeepsItsModeAndFollowsLinks) {
  DesignState d;
  WorkedVentedDesign(d);
  Simulate(d);
  // With this mask a new file gets 0666 less 022, that is 0644. The mask belongs to the whole
  // process, so the old one is put back after the write.
  const mode_t old_mask = umask(022);
  const fs::path path = dir_ / "r.csv";
  ASSERT_TRUE(WriteResultsCsv(d, path.string()).ok());
  umask(old_mask);
  EXPECT_EQ(fs::perms(0644), fs::status(path).permissions());  // 0666 less the umask, not 0600

  // A mode other than the first write's 0644, which the next write has to leave as it is.
  fs::permissions(path, fs::perms(0664));
  ASSERT_TRUE(WriteResultsCsv(d, path.string()).ok());
  EXPECT_EQ(fs::perms(0664), fs::status(path).permissions());

  fs::create_symlink("r.csv", dir_ / "link.csv");
  // The link now points at nothing: the write has to create r.csv behind it and not put a file in
  // the link's place.
  fs::remove(path);
  ASSERT_TRUE(WriteResultsCsv(d, (dir_ / "link.csv").string()).ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(ResultsCsvText(d), Read(path));

  testing::internal::CaptureStdout();
  ASSERT_TRUE(WriteResultsCsv(d, "-").ok());
  EXPECT_EQ(ResultsCsvText(d), testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace sono
