// Texts from files on the plain stream: a control byte stored in a record
// (an escape sequence in a driver's name from someone's update file) is
// shown as its symbol, as the terminal view shows it, and never reaches the
// stream raw.
#include <string>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

TEST(PlainStream, ControlBytesFromARecordAreShownAsSymbols) {
  ScratchDir dir;
  const std::string starter = ReadFileBytes(SONO_STARTER_DATABASE);
  std::string record = starter.substr(0, kRecordSize);
  record.replace(0, 20, std::string("\x1b[2J\x07NAME\x7f", 10) + std::string(10, ' '));
  WriteFileBytes(dir.File("SPKRLIB"), record + starter.substr(kRecordSize, kRecordSize));
  // Title, database menu, LIST, then back and quit.
  const RunResult run =
      RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain"}, "\n1\n1\n\n6\n5\n", std::chrono::seconds(20));
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\u2190[2J\u2022NAME\u2302")) << run.out;
  for (char control : {'\x1b', '\x07', '\x7f'}) {
    EXPECT_EQ(std::string::npos, run.out.find(control)) << "raw control byte " << static_cast<int>(control);
  }
}

}  // namespace
}  // namespace sono
