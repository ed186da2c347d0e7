// Every program's standard output cut short, by a full device (/dev/full)
// or a file-size limit (`ulimit -f 20`): the program says so on standard
// error and ends with status 1, never 0 over output that is not all there.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_run.h"

namespace sono {
namespace {

constexpr std::chrono::seconds kTimeout(60);
constexpr long kLimit = 20 * 1024;  // ulimit -f 20

TEST(OutputCutShort, EveryProgramSaysSoAndFails) {
  const std::vector<std::string> driver = {"--fs", "30", "--qts", "0.4", "--vas-ft3", "3", "--xmax-in", "0.2"};
  auto sonosim = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {ProgramPath("sonosim")};
    args.insert(args.end(), driver.begin(), driver.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string session = "\n2\n30\n0.4\n3\n0.44\n4.4\n75\n0.2\n5.5\n9.5\n4\n3\n30\n3\n\n\n\n\n\n5\n2\n\n5\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    size_t records = 739;  // of the starter database; fewer where the program's own file must fit the limit
  } kCases[] = {
      {"sonosim's rows", sonosim({}), ""},
      {"sonosim's curves", sonosim({"--curves", "--per-octave", "48", "--from", "1", "--to", "20000"}), ""},
      {"sonosim's JSON", sonosim({"--json", "--curves"}), ""},
      {"sonosim's sweep", sonosim({"--sweep-vb", "1:4:0.01"}), ""},
      {"sonosim --help", {ProgramPath("sonosim"), "--help"}, ""},
      {"spkrtool find", {ProgramPath("spkrtool"), "find", "a", "SPKRLIB"}, ""},
      {"spkrtool export -", {ProgramPath("spkrtool"), "export", "SPKRLIB", "-"}, ""},
      {"spkrtool export-tsv -", {ProgramPath("spkrtool"), "export-tsv", "SPKRLIB", "-"}, ""},
      {"spkrtool --help", {ProgramPath("spkrtool"), "--help"}, ""},
      {"sonomain's session", {ProgramPath("sonomain"), "--plain"}, session},
      {"sonomain --help", {ProgramPath("sonomain"), "--help"}, ""},
      {"dborder", {ProgramPath("dborder"), "--plain"}, "", 20},
      {"dbmerge", {ProgramPath("dbmerge"), "--plain"}, "\n\n"},
      {"filtdraw --version", {ProgramPath("filtdraw"), "--version"}, ""},
      {"sonoweb --help", {ProgramPath("sonoweb"), "--help"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes(dir.File("SPKRLIB"), ReadFileBytes(SONO_STARTER_DATABASE).substr(0, c.records * 193));
    const std::string out = dir.File("out");
    const RunResult whole = RunProgramWithOutputTo(dir.path(), c.args, c.input, kTimeout, out);
    const size_t size = ReadFileBytes(out).size();
    ASSERT_GT(size, 0u) << whole.err;

    const RunResult full = RunProgramWithOutputTo(dir.path(), c.args, c.input, kTimeout, "/dev/full");
    EXPECT_EQ(1, full.exit_code) << full.Describe();
    EXPECT_NE(std::string::npos, full.err.find("could not write standard output: No space left on device"))
        << full.err;

    const RunResult limited = RunProgramWithOutputTo(dir.path(), c.args, c.input, kTimeout, out, kLimit);
    if (size > static_cast<size_t>(kLimit)) {
      EXPECT_EQ(1, limited.exit_code) << limited.Describe();
      EXPECT_NE(std::string::npos, limited.err.find("could not write standard output: File too large"))
          << limited.err;
    } else {
      EXPECT_EQ(whole.exit_code, limited.exit_code) << limited.err;
      EXPECT_EQ(size, ReadFileBytes(out).size());
    }
  }
}

// The screen log is checked the same way: a log that could not be written
// all is said at the end, and the status is 1.
TEST(OutputCutShort, TheScreenLogSaysSoAtTheEnd) {
  ScratchDir dir;
  const std::string quit = "\n5\n";  // title, opening menu: quit
  for (const std::string& log : {std::string("/dev/full"), dir.File("screen.log")}) {
    SCOPED_TRACE(log);
    const bool limited = log != "/dev/full";
    const RunResult run = RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain", "--screen-log", log}, quit,
                                     kTimeout, limited ? 3000 : 0);
    EXPECT_EQ(1, run.exit_code) << run.Describe();
    EXPECT_NE(std::string::npos, (run.out + run.err)
                                     .find(std::string("sonomain: could not write the screen log: ") +
                                           (limited ? "File too large" : "No space left on device")))
        << run.out.substr(run.out.size() > 500 ? run.out.size() - 500 : 0) << run.err;
  }
}

}  // namespace
}  // namespace sono
