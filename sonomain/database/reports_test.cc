// The printed reports, compared on the printer's bytes.
#include <gtest/gtest.h>

#include "sonomain/database/database_screens.h"
#include "sonomain/database/test_database.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

using testing::Driver;
using testing::MakeRecord;
using testing::NumberedRecords;
using testing::TempDir;
using testing::WriteRecords;

const std::string kCrLf = "\r\n";
// Must stay below kCrLf: constants of one file are initialised in order, and this one is built
// from it. The last two bytes switch condensed print off and feed the page; neither is followed by
// a line end.
const std::string kClosing = " " + std::string(130, '-') + kCrLf + std::string(40, ' ') + "End of Listing." +
                             std::string(49, ' ') + "TALVEN  " + kCrLf + "\x12\x0c";

// The printout cut at its line ends (control bytes stay with the line they
// start).
std::vector<std::string> Lines(const std::string& bytes) {
  // What follows the last line end is added too, so text that ends in a line end gives one more,
  // empty, entry: "a\r\nb\r\n" gives "a", "b" and "". The counts expected in the tests include
  // that entry.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find(kCrLf, start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

// Each test has its own folder and drives a report through ReportsMenu: the first answer picks it,
// the next answers the top-of-form question. The printer keeps the bytes it was sent, so control
// codes and page breaks can be checked as well as text.
class ReportsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.File("SPKRLIB");
};

TEST_F(ReportsTest, ParameterReportPages57And3) {
  // Three more than the 57 lines a page takes, so the report must break once.
  WriteRecords(path_, NumberedRecords(60));
  testing::DbSession t(path_, {"1", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
  const std::string& out = t.printer.bytes();
  ASSERT_TRUE(out.ends_with(kClosing));
  const std::string heading =
      kCrLf + "  SONOBUILDER - SPKRLIB FILE LISTING                   ACTIVE FILE IS ==>  " + path_ + kCrLf +
      kCrLf +
      " #    MODEL         MANUFACTURER     Fs     Vas    Qes    Qms    Qts  Power    Re   Xmax  Piston   Comments" +
      kCrLf + " " + std::string(129, '-') + kCrLf;
  // Condensed print is switched on once, ahead of the first heading. The heading after the page
  // break is therefore compared without that byte.
  ASSERT_TRUE(out.starts_with("\x0f" + heading));
  const size_t form_feed = out.find('\x0c');
  // Asserted, not just expected, because the cuts below rely on this form feed being the page
  // break.
  ASSERT_EQ(out.size() - 1, out.find('\x0c', form_feed + 1));  // one page break, then the last byte
  EXPECT_EQ(heading, out.substr(form_feed + 1, heading.size()));

  // Skips the condensed byte and the heading, and stops just before the form feed.
  const std::vector<std::string> page1 = Lines(out.substr(1 + heading.size(), form_feed - 1 - heading.size()));
  ASSERT_EQ(58u, page1.size());  // 57 lines and what follows the last line end
  EXPECT_EQ("", page1.back());
  const std::string line1 = std::string(" 1    ") +  // number at 1, model at 7
                            "M1            " + "MAKER1        " +
                            " " + " 21.00" + " " + "  3.00" + " " + "  0.50" + " " + "  2.00" + " " + "  0.40" +
                            "   " + " 50" + "  " + " 6.00" + "   " + ".25" + "   " + " 8.0" + "  " +
                            "comment 1" + std::string(25, ' ');
  // The comment starts in column 98 and is padded to 34 characters, so the line ends in column
  // 98+34-1 = 131, inside the 132 set for the printer.
  ASSERT_EQ(131u, line1.size());
  EXPECT_EQ(line1, page1[0]);
  EXPECT_TRUE(page1[56].starts_with(" 57   M57")) << page1[56];

  const size_t page2_start = form_feed + 1 + heading.size();
  const std::vector<std::string> page2 = Lines(out.substr(page2_start, out.size() - kClosing.size() - page2_start));
  // Records 58 to 60 and the empty piece after their last line end.
  ASSERT_EQ(4u, page2.size());
  EXPECT_TRUE(page2[0].starts_with(" 58   M58")) << page2[0];
  EXPECT_TRUE(page2[2].starts_with(" 60   M60")) << page2[2];
  // The report widens the printer to 132 and must put 80 back for whatever prints next.
  EXPECT_EQ(80, t.printer.width());
}

TEST_F(ReportsTest, IdealBoxReportPages56And4) {
  std::vector<DriverRecord> records = NumberedRecords(60);
  // Record 1 still shows a box computed from Qes and Qms, while its own column prints 0.00. A
  // report that used the stored Qts would leave the box blank.
  ASSERT_TRUE(records[0].SetNumber(NumberField::kQts, 0).ok());  // the stored Qts is printed, not used
  WriteRecords(path_, records);
  testing::DbSession t(path_, {"2", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
  const std::string& out = t.printer.bytes();
  ASSERT_TRUE(out.ends_with(kClosing));
  const std::string heading =
      kCrLf + "  SONOBUILDER - SPKRLIB FILE IDEAL BOX CALCULATION                   ACTIVE FILE IS ==>  " + path_ +
      kCrLf + kCrLf +
      " #    MODEL         MANUFACTURER     Fs       Vas     Qts   | Vb ideal     F3(-3dB)   Fb (box)   | Comments" +
      kCrLf +
      "                                    (Hz.)   (Ft.^3)         |  (Ft.^3)       (Hz.)      (Hz.)    |" + kCrLf +
      " " + std::string(130, '-') + kCrLf;
  ASSERT_TRUE(out.starts_with("\x0f" + heading));
  const size_t form_feed = out.find('\x0c');
  ASSERT_EQ(out.size() - 1, out.find('\x0c', form_feed + 1));
  const std::vector<std::string> page1 = Lines(out.substr(1 + heading.size(), form_feed - 1 - heading.size()));
  // 56 records and the empty end: this heading has one line more than the other, and the page
  // holds one record less.
  ASSERT_EQ(57u, page1.size());
  // Qts = 0.5*2/2.5 = 0.4: Vb = 15*3*0.4^2.87 = 3.244, F3 = 0.26*21*0.4^-1.42 = 20.06,
  // Fb = 0.42*21*0.4^-0.9 = 20.12.
  const std::string line1 = std::string(" 1    ") + "M1            " + "MAKER1        " + " " + " 21.00" + "   " +
                            "  3.00" + "  " + "  0.00" + "  " + "|" + "  " + "  3.24" + std::string(7, ' ') +
                            " 20.06" + std::string(5, ' ') + " 20.12" + "    " + "|" + "   " + "comment 1" +
                            std::string(20, ' ');
  // The comment starts in column 102 and takes 29 characters, so the line ends in column 130.
  ASSERT_EQ(130u, line1.size());
  EXPECT_EQ(line1, page1[0]);
  const size_t page2_start = form_feed + 1 + heading.size();
  const std::vector<std::string> page2 = Lines(out.substr(page2_start, out.size() - kClosing.size() - page2_start));
  ASSERT_EQ(5u, page2.size());
  EXPECT_TRUE(page2[0].starts_with(" 57   M57")) << page2[0];
  EXPECT_TRUE(page2[3].starts_with(" 60   M60")) << page2[3];
  // The design fields hold the last record's values.
  EXPECT_FLOAT_EQ(80, t.state.Fs);
  // The Qts computed from Qes and Qms, 0.5*2/2.5, is what goes into the design.
  EXPECT_FLOAT_EQ(0.4f, t.state.Qts);
  EXPECT_EQ(60, t.state.RecordCount);
}

TEST_F(ReportsTest, IdealBoxReportEndsAtAQtsOnlyDriver) {
  std::vector<DriverRecord> records = NumberedRecords(10);
  Driver qts_only;
  qts_only.qes = 0, qts_only.qms = 0, qts_only.qts = 0.38f;
  // Index 4 is record 5. Its Qes of 0 ends the loop before anything is printed for it, so records
  // 6 to 10 are missing from the paper too, although they are complete.
  records[4] = MakeRecord(qts_only);
  WriteRecords(path_, records);
  testing::DbSession t(path_, {"2", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
  const std::string& out = t.printer.bytes();
  // The early end leaves only the loop: the closing lines and the printer reset still follow.
  ASSERT_TRUE(out.ends_with(kClosing));
  EXPECT_EQ(out.size() - 1, out.find('\x0c'));  // only the closing form feed
  const std::vector<std::string> lines = Lines(out.substr(0, out.size() - kClosing.size()));
  ASSERT_EQ(11u, lines.size());  // 6 heading lines, 4 records and the end
  EXPECT_TRUE(lines[9].starts_with(" 4    M4")) << lines[9];
}

TEST_F(ReportsTest, IdealBoxOfOppositeQsIsLeftBlank) {
  Driver odd;
  // The sum is 0, so no box can be computed. Neither value is 0 by itself, so the report does not
  // end here as it does at a driver known by Qts alone; the line is printed with its box columns
  // empty.
  odd.qes = 0.5f, odd.qms = -0.5f;
  WriteRecords(path_, {MakeRecord(odd)});
  testing::DbSession t(path_, {"2", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
  const std::vector<std::string> lines = Lines(t.printer.bytes());
  // The bars stand in columns 61 and 98, which leaves 36 blanks between them. Index 6 is the first
  // line after the six of the heading.
  EXPECT_EQ(std::string(" 1    W1            MAKER          ") + " 30.00" + "   " + "  3.00" + "  " + "  0.40" +
                "  " + "|" + std::string(36, ' ') + "|" + "   " + "a comment" + std::string(20, ' '),
            lines[6]);
}

// Fs and Vas of 1000 and more are too wide for their pictures: the record
// stays on one line of at most 132 columns, the fields after them pushed on,
// and the page keeps its count of lines.
TEST_F(ReportsTest, ValuesTooWideForTheirColumnsStayOnTheRecordsLine) {
  Driver wide;
  // Vas, at 20000, follows an Fs that already runs past its own column, so each field has to give
  // way to the one before it.
  wide.fs = 1234.5f, wide.vas_ft3 = 20000, wide.qes = 1000, wide.power_w = 15000;
  wide.comment = std::string(34, 'c');
  std::vector<DriverRecord> records = NumberedRecords(3);
  records[1] = MakeRecord(wide);
  WriteRecords(path_, records);
  for (const char* report : {"1", "2"}) {
    SCOPED_TRACE(report);
    testing::DbSession t(path_, {report, ""});
    EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
    const std::string& out = t.printer.bytes();
    ASSERT_TRUE(out.ends_with(kClosing));
    const std::vector<std::string> lines = Lines(out.substr(0, out.size() - kClosing.size()));
    // The ideal-box heading has an extra line for the units.
    const size_t heading = report[0] == '1' ? 5 : 6;
    // A wide record wrapped by the printer would add a line here, and the page would then hold
    // more lines than the report counts.
    ASSERT_EQ(heading + 4, lines.size());  // the heading, 3 records and the end
    const std::string& line = lines[heading + 1];
    EXPECT_TRUE(line.starts_with(" 2    W1            MAKER          ")) << line;
    // A number too wide for its picture is printed in full behind a %, and one blank still parts
    // it from the next field.
    EXPECT_NE(std::string::npos, line.find("%1234.50 %20000.00 ")) << line;
    EXPECT_NE(std::string::npos, line.find(" ccc")) << line;  // the comment, cut to the room left
    EXPECT_LE(line.size(), 132u) << line;
    EXPECT_TRUE(lines[heading + 2].starts_with(" 3    M3")) << lines[heading + 2];
  }
}

TEST_F(ReportsTest, MenuAnswers) {
  WriteRecords(path_, NumberedRecords(2));
  // RETURN counts as 0, which the menu turns into 3, the way back.
  testing::DbSession back(path_, {""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(back.session));
  EXPECT_EQ("                   Your choice ... (3)?", back.console.PromptText(0));
  EXPECT_EQ("                             SPKRLIB UTILITES MENU", back.console.prompts()[0].Row(5));
  // The menu refuses only what is above 3, so 4 is asked again but 0.5 and -1 pass. Being neither
  // 2 nor 3 after rounding, they end in the parameter report, as 1 does.
  for (const char* answer : {"0.5", "-1", "1"}) {
    testing::DbSession t(path_, {"4", answer, ""});
    EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session)) << answer;
    EXPECT_NE(std::string::npos, t.printer.bytes().find("FILE LISTING")) << answer;
  }
}

TEST_F(ReportsTest, QAbortsWithoutPrinting) {
  WriteRecords(path_, NumberedRecords(2));
  for (const char* answer : {"q", "Q"}) {
    testing::DbSession t(path_, {"1", answer});
    EXPECT_EQ(Screen::kReportsMenu, ReportsMenu(t.session));
    // The question comes before the printer is opened, so an abort must not even start a printout.
    EXPECT_EQ(0, t.printer.printouts());
    EXPECT_EQ("", t.printer.bytes());
    // Image 0 is the menu; image 1 is the title screen with the question that Q answers.
    const ScreenImage& shown = t.console.prompts()[1];
    EXPECT_EQ("                          SPKRLIB FILE - PARAMETER REPORT", shown.Row(5));
    EXPECT_EQ("                    Set your printer Top-Of-Form & press RETURN.", shown.Row(12));
    // Column 31 is the opening bracket of the hint, after the ten blanks printed from column 21.
    EXPECT_EQ(3 + 16, shown.at(13, 31).fg);  // the abort hint blinks
    EXPECT_EQ(23, t.console.prompt_rows()[1]);
  }
}

TEST_F(ReportsTest, PrinterThatDoesNotOpenIsReported) {
  WriteRecords(path_, NumberedRecords(2));
  // The last empty answer is for the problem message.
  testing::DbSession t(path_, {"2", "", ""});
  t.printer.FailNextOpen();
  EXPECT_EQ(Screen::kReportsMenu, ReportsMenu(t.session));
  // The opening is tried before the first control byte is sent, so nothing at all may have reached
  // the paper.
  EXPECT_EQ("", t.printer.bytes());
  EXPECT_NE(std::string::npos,
            t.console.screen().Text().find("Nothing was printed: the memory printer is not ready"));
}

TEST_F(ReportsTest, EmptyFilePrintsHeadingAndClosing) {
  // No file was written, and a missing file counts as one with no records: the report runs to its
  // end without creating it.
  testing::DbSession t(path_, {"1", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, ReportsMenu(t.session));
  EXPECT_TRUE(t.printer.bytes().ends_with(kCrLf + kClosing));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace sono
