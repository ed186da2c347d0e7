// sonomain's database screens as a user meets them: the built program on
// the plain stream, in a scratch folder, its printouts read back from the
// printer file.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "records/driver_record.h"
#include "tests/program_run.h"

namespace sono {
namespace {

RunResult RunSonomain(const ScratchDir& dir, const std::string& answers) {
  return RunProgram(dir.path(), {ProgramPath("sonomain"), "--plain", "--printer=report.prn"}, answers,
                    std::chrono::seconds(20));
}

// Title, opening choice 1, STORE with these answers, "n" to using it now.
std::string StoreAnswers(const std::string& model, const std::string& maker) {
  return "\n1\n3\n\n" + model + "\n" + maker + "\na comment\n30\n3\n0.5\n2\n0\n50\n6\n8\n0.25\nn\n";
}

// The record line of the parameter report: the model fills its 14 columns
// (7 to 20) and the manufacturer follows at column 21, each number at its
// own column.
TEST(SonomainReports, AModelThatFillsItsColumnKeepsTheLineInPlace) {
  ScratchDir dir;
  const RunResult run =
      RunSonomain(dir, StoreAnswers("NEWMODEL-LONGER-THAN", "MAKER") + "5\n1\n\n6\n5\n");
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  const std::string printout = ReadFileBytes(dir.File("report.prn"));
  const std::string line = std::string(" 1    ") + "NEWMODEL-LONGE" + "MAKER         " + " " + " 30.00" + " " +
                           "  3.00" + " " + "  0.50" + " " + "  2.00" + " " + "  0.00" + "   " + " 50" + "  " +
                           " 6.00" + "   " + ".25" + "   " + " 8.0" + "  " + "a comment" + std::string(25, ' ');
  EXPECT_NE(std::string::npos, printout.find("\r\n" + line + "\r\n")) << printout;
}

}  // namespace
}  // namespace sono
