// --version and --help of every program, as built.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "records/version.h"
#include "tests/program_run.h"

namespace sono {
namespace {

// Runs the built programs and the quick-start script in a scratch folder and checks exit status,
// stdout and stderr apart. The first test loops over this list, so a name added here must answer
// --version, --help and -h alike. The second covers the script, whose usage text belongs on stdout
// when asked for and on stderr after an unknown command.
constexpr const char* kPrograms[] = {"sonomain", "filtdraw", "dbmerge", "dborder", "spkrtool", "sonosim", "sonoweb"};

TEST(CommandLine, EveryProgramSaysItsVersionAndItsOptions) {
  // One folder serves all the runs, so the entry count after the loop covers every program at
  // once.
  ScratchDir dir;
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    RunResult version = RunProgram(dir.path(), {ProgramPath(program), "--version"}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, version.exit_code) << version.Describe();
    // The whole output is compared, so an extra line or a missing newline fails too.
    EXPECT_EQ(std::string(program) + " (SONOBUILDER) " + kSuiteVersion + "\n", version.out);
    EXPECT_EQ("", version.err);
    RunResult help = RunProgram(dir.path(), {ProgramPath(program), "--help"}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, help.exit_code) << help.Describe();
    // Position 0 means the help begins with this word; if it is absent, find gives npos and the
    // check fails as well.
    EXPECT_EQ(0u, help.out.find("Usage: ")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--help")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--version")) << help.out;
    EXPECT_EQ("", help.err);
    RunResult short_help = RunProgram(dir.path(), {ProgramPath(program), "-h"}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, short_help.exit_code) << short_help.Describe();
    EXPECT_EQ(help.out, short_help.out);
    EXPECT_NE(std::string::npos, help.out.find("-h, --help")) << help.out;
  }
  // Neither touches the folder: no database, printout or log is made.
  EXPECT_EQ(0u, dir.EntryCount());
}

TEST(CommandLine, TheQuickStartScriptSaysItsCommandsOnStdout) {
  ScratchDir dir;
  for (const char* option : {"--help", "-h"}) {
    RunResult help = RunProgram(dir.path(), {SONO_SOURCE_DIR "/sonobuilder.sh", option}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, help.exit_code) << help.Describe();
    EXPECT_EQ(0u, help.out.find("usage: ")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("install-deps")) << help.out;
    EXPECT_EQ("", help.err);
  }
  // An unknown command must exit with 2, not the 0 of a help request.
  RunResult wrong = RunProgram(dir.path(), {SONO_SOURCE_DIR "/sonobuilder.sh", "bogus"}, "", std::chrono::seconds(10));
  EXPECT_EQ(2, wrong.exit_code) << wrong.Describe();
  EXPECT_EQ("", wrong.out);
  EXPECT_EQ(0u, wrong.err.find("usage: ")) << wrong.err;
}

}  // namespace
}  // namespace sono
