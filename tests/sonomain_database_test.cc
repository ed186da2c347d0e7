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

// Words where a record number is asked: at LOAD, at EDIT and at the
// listing's "more" prompt they list the drivers whose maker or model hold all
// of them (case ignored), with their record numbers, and the prompt comes
// again.
TEST(SonomainNameSearch, WordsAtLoadEditAndTheListingListTheDriversThatHoldThem) {
  ScratchDir dir;
  WriteFileBytes(dir.File("SPKRLIB"), ReadFileBytes(SONO_STARTER_DATABASE));
  const std::string kFound16 = "\n 296    5FG44-16       B&C Speakers  ";
  const std::string kFound8 = "\n 297    5FG44-8        B&C Speakers  ";
  {
    // LOAD: the words, then the number they showed, declined, and quit.
    const RunResult run = RunSonomain(dir, "\n1\n2\nb&c 5FG\n297\nn\n999\n6\n5\n");
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    const size_t asked = run.out.find("Enter the Driver Record Number (999 to quit)? b&c 5FG\n");
    ASSERT_NE(std::string::npos, asked) << run.out;
    const size_t first = run.out.find(kFound16, asked);
    EXPECT_NE(std::string::npos, first) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(kFound8, first)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Enter the Driver Record Number (999 to quit)? 297\n", asked));
    EXPECT_NE(std::string::npos, run.out.find("Model Number   => 5FG44-8  ", asked));
    EXPECT_EQ(std::string::npos, run.out.find("Please type"));
  }
  {
    // EDIT: the words, words nothing matches, then the number: the record's
    // screen as it always was; nothing saved, and RETURN quits.
    const std::string kPrompt = "Enter the Driver Record Number for EDIT (RETURN to Quit) ? ";
    const RunResult run = RunSonomain(dir, "\n1\n4\nb&c 5FG\nno-such-maker\n297\n\n\n6\n5\n");
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    const size_t asked = run.out.find(kPrompt + "b&c 5FG\n");
    ASSERT_NE(std::string::npos, asked) << run.out;
    EXPECT_EQ(asked + kPrompt.size() + 7, run.out.find(kFound16, asked)) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find(kPrompt + "no-such-maker\n"
                           "No driver's manufacturer or model holds those words; type a record number or\nother words.\n" +
                           kPrompt + "297\nRecord Number =>  297 \n(1)......... Manufacturer  => B&C Speakers        \n"
                           "(2)......... Model Number  => 5FG44-8             \n",
                           asked))
        << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Please type"));
    EXPECT_EQ(ReadFileBytes(SONO_STARTER_DATABASE), ReadFileBytes(dir.File("SPKRLIB")));
  }
  {
    // The listing's first "more" prompt; nothing matches the second words.
    const RunResult run = RunSonomain(dir, "\n1\n1\n5fg44\nno-such-maker\n999\n6\n5\n");
    ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
    const size_t asked = run.out.find("Press RETURN for more (or # of driver)...5fg44\n");
    ASSERT_NE(std::string::npos, asked) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(kFound16, asked)) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("Press RETURN for more (or # of driver)...no-such-maker\n"
                           "No driver's manufacturer or model holds those words; type a record number or\nother words.\n",
                           asked))
        << run.out;
  }
}

// A database cut short (1000 bytes: 5 records and 35 bytes) says so on the
// menu in every program; a record of random bytes is named as not usable in
// the listing and where it is loaded.
TEST(SonomainDamagedDatabase, PartialRecordAndUnusableNumbersAreNamed) {
  ScratchDir dir;
  std::string bytes = ReadFileBytes(SONO_STARTER_DATABASE).substr(0, 1000);
  // Record 2's numbers: an Fs of -2.
  bytes.replace(kRecordSize + 40, 4, std::string("\x00\x00\x80\x82", 4));
  WriteFileBytes(dir.File("SPKRLIB"), bytes);
  const RunResult run = RunSonomain(dir, "\n1\n1\n\n2\n2\n\n999\n6\n5\n");
  ASSERT_EQ(0, run.exit_code) << run.Describe() << run.err;
  EXPECT_NE(std::string::npos, run.out.find("|   5  records")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("SPKRLIB ends in a partial record of 35 bytes, not counted.")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\n 2    SLS-P830667    Peerless        NOT USABLE: Fs must be above 0 (it i\n")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("Cannot simulate: Fs must be above 0 (it is -2). EDIT the record first."))
      << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("DO YOU WANT TO USE THIS DRIVER")) << run.out;

  const std::string kLine = "ends in a partial record of 35 bytes";
  const RunResult sim =
      RunProgram(dir.path(), {ProgramPath("sonosim"), "--database", "SPKRLIB", "--record", "1"}, "",
                 std::chrono::seconds(20));
  EXPECT_NE(0, sim.exit_code);
  EXPECT_NE(std::string::npos, sim.err.find("SPKRLIB " + kLine)) << sim.err;
  const RunResult find =
      RunProgram(dir.path(), {ProgramPath("spkrtool"), "find", "--database", "SPKRLIB", "a"}, "", std::chrono::seconds(20));
  EXPECT_EQ(2, find.exit_code) << find.Describe();
  EXPECT_NE(std::string::npos, find.err.find("SPKRLIB " + kLine)) << find.err;
}

}  // namespace
}  // namespace sono
