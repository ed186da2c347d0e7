// --version and --help of every program, as built.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "records/version.h"
#include "tests/program_run.h"

namespace sono {
namespace {

constexpr const char* kPrograms[] = {"sonomain", "filtdraw", "dbmerge", "dborder", "spkrtool", "sonosim", "sonoweb"};

TEST(CommandLine, EveryProgramSaysItsVersionAndItsOptions) {
  ScratchDir dir;
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    RunResult version = RunProgram(dir.path(), {ProgramPath(program), "--version"}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, version.exit_code) << version.Describe();
    EXPECT_EQ(std::string(program) + " (SONOBUILDER) " + kSuiteVersion + "\n", version.out);
    EXPECT_EQ("", version.err);
    RunResult help = RunProgram(dir.path(), {ProgramPath(program), "--help"}, "", std::chrono::seconds(10));
    EXPECT_EQ(0, help.exit_code) << help.Describe();
    EXPECT_EQ(0u, help.out.find("Usage: ")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--help")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--version")) << help.out;
    EXPECT_EQ("", help.err);
  }
  // Neither touches the folder: no database, printout or log is made.
  EXPECT_EQ(0u, dir.EntryCount());
}

}  // namespace
}  // namespace sono
