/*
 * Drives the PDF printer through MakePrinter(), as a caller would, and reads the finished file
 * back with pdftotext and pdfinfo. The file is looked at only after End(), because that is when
 * the printouts kept in memory are laid out and written. RunCommand() fetches the tool's output,
 * PageTexts() cuts it into pages with the left margin removed, and HasLine() looks for one exact
 * line. The pitch given to PageTexts() must match the type the page was printed in, or the columns
 * come back shifted. Later tests count the entries of the temporary folder to show that no working
 * file stays behind.
 */
#include "printing/pdf_printer.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/printer.h"
#include "testing/test_support.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// Returns what the command wrote to standard output, or "" when it could not be started. The exit
// status is dropped, so a failing tool shows only through what it printed.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The character pitch of the page's type, in points: 80 normal or 132
// condensed characters across the 568.8 points between the side margins.
constexpr double kNormalPitchPt = 568.8 / 80;
// About 4.31 points, against 7.11 for normal type.
constexpr double kCondensedPitchPt = 568.8 / 132;

// The text of each page, read back at a character pitch. pdftotext ends every
// page with a form feed. Its -layout mode closes up gaps of two blanks inside
// a line, so the columns are read with -fixed at the type's pitch; the left
// margin (the indent that every line shares) is taken off.
std::vector<std::string> PageTexts(const fs::path& pdf, double pitch_pt) {
  // The quotes keep a name such as "run (2).pdf" one word for the shell. An error message joins
  // the text through 2>&1, but without a form feed it makes no page, so the caller's page count
  // fails.
  const std::string text =
      RunCommand("pdftotext -fixed " + std::to_string(pitch_pt) + " '" + pdf.string() + "' - 2>&1");
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> lines;
    // Starts as the largest size_t so that the first line with text sets it. On a blank page it
    // stays there, and every line then comes out empty.
    size_t margin = std::string::npos;
    const std::string page = text.substr(start, end - start);
    for (size_t from = 0, to; from < page.size(); from = to + 1) {
      to = page.find('\n', from);
      if (to == std::string::npos) to = page.size();
      lines.push_back(page.substr(from, to - from));
      const size_t indent = lines.back().find_first_not_of(' ');
      if (indent != std::string::npos && indent < margin) margin = indent;
    }
    std::string trimmed;
    // Lines indented by 3 and 5 blanks come back indented by 0 and 2. A blank line shorter than
    // the margin becomes empty, which also keeps substr() within the line.
    for (const std::string& line : lines) trimmed += (line.size() > margin ? line.substr(margin) : "") + "\n";
    pages.push_back(trimmed);
  }
  return pages;
}

bool HasLine(const std::string& page, const std::string& line) {
  return ("\n" + page).find("\n" + line + "\n") != std::string::npos;
}

// Gives each test its own folder. temp_ must stay declared before dir_, which is initialised from
// it.
class PdfPrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() keeps the test body from running at all.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  }

  TempDir temp_{"sonopdf"};
  fs::path dir_ = temp_.path();
};

TEST_F(PdfPrinterTest, CondensedReportOfTwoPages) {
  const fs::path pdf = dir_ / "Report.PDF";  // the suffix in any case picks the PDF printer
  std::unique_ptr<Printer> printer = MakePrinter(pdf.string());
  ASSERT_TRUE(printer->Begin().ok());
  printer->Control(Printer::kCondensedOn);
  // The condensed byte does not change where Print() wraps; without this call the heading would
  // break after column 80.
  printer->SetWidth(132);
  // A full condensed line must fit across the page: in normal type it would
  // run off the paper.
  const std::string heading = "MAKER      MODEL" + std::string(111, ' ') + "NOTES";
  // 16 characters, 111 blanks and 5 characters make exactly 132, the widest line that does not
  // wrap.
  ASSERT_EQ(132u, heading.size());
  printer->PrintLine(heading);
  printer->PrintLine();
  printer->PrintLine("AUDAX      HM170Z0     38.0  0.38");
  printer->PrintLine("VIFA       P17WJ       42.5  0.41");
  printer->Control(Printer::kFormFeed);
  printer->PrintLine(heading);
  printer->PrintLine("SEAS       W22EX       24.0  0.33");
  printer->Control(Printer::kCondensedOff);
  printer->Control(Printer::kFormFeed);
  Status status = printer->End();
  ASSERT_TRUE(status.ok()) << status.message();

  const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
  const size_t pages_at = info.find("Pages:");
  ASSERT_NE(std::string::npos, pages_at) << info;
  // Adding 6 steps over "Pages:", and stoi() skips the blanks before the number.
  EXPECT_EQ(2, std::stoi(info.substr(pages_at + 6))) << info;
  EXPECT_NE(std::string::npos, info.find("612 x 792 pts (letter)")) << info;
  const std::vector<std::string> pages = PageTexts(pdf, kCondensedPitchPt);
  ASSERT_EQ(2u, pages.size()) << "the closing form feed must not leave a blank page";
  EXPECT_TRUE(HasLine(pages[0], heading)) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], "AUDAX      HM170Z0     38.0  0.38")) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], "VIFA       P17WJ       42.5  0.41")) << pages[0];
  EXPECT_EQ(std::string::npos, pages[0].find("SEAS")) << pages[0];
  EXPECT_TRUE(HasLine(pages[1], heading)) << pages[1];
  EXPECT_TRUE(HasLine(pages[1], "SEAS       W22EX       24.0  0.33")) << pages[1];
  EXPECT_FALSE(fs::exists(dir_ / "Report.PDF.tmp"));
}

// Checks that blanks survive at exact columns in normal type, and that the wrap at column 80 shows
// on the page.
TEST_F(PdfPrinterTest, NormalPageKeepsItsColumns) {
  const fs::path pdf = dir_ / "sheet.pdf";
  std::unique_ptr<Printer> printer = MakePrinter(pdf.string());
  ASSERT_TRUE(printer->Begin().ok());
  printer->PrintLine("DRIVER WORKSHEET" + std::string(60, ' ') + "PAGE");  // 80 columns
  printer->PrintLine();
  // These 12 characters leave the printer at column 13, so Column(14) adds one blank. The number
  // brings a blank on each side, which gives the two blanks before the 3 and the one after it.
  printer->Print("         Vb=");
  printer->Column(14);
  printer->PrintNumber(3);
  printer->PrintLine("Ft^3.");
  // Exactly 80 characters leave the column at 81 without a line end; the break comes only with the
  // next character.
  printer->Print(std::string(79, '-') + "+");
  printer->PrintLine("wrapped");  // past column 80: the next line
  ASSERT_TRUE(printer->End().ok());

  const std::vector<std::string> pages = PageTexts(pdf, kNormalPitchPt);
  ASSERT_EQ(1u, pages.size());
  EXPECT_TRUE(HasLine(pages[0], "DRIVER WORKSHEET" + std::string(60, ' ') + "PAGE")) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], "         Vb=  3 Ft^3.")) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], std::string(79, '-') + "+")) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], "wrapped")) << pages[0];
}

// Paper runs out after 66 lines; each printout starts at the top of a form;
// the file holds every printout of the run after each one.
TEST_F(PdfPrinterTest, PagesFillAndEveryPrintoutIsKept) {
  const fs::path pdf = dir_ / "run.pdf";
  std::unique_ptr<Printer> printer = MakePrinter(pdf.string());
  ASSERT_TRUE(printer->Begin().ok());
  // No form feed is sent: 66 lines fill the first page and the other 4 go to a second.
  for (int i = 1; i <= 70; ++i) printer->PrintLine("line " + std::to_string(i));
  ASSERT_TRUE(printer->End().ok());
  std::vector<std::string> pages = PageTexts(pdf, kNormalPitchPt);
  ASSERT_EQ(2u, pages.size());
  EXPECT_TRUE(HasLine(pages[0], "line 66")) << pages[0];
  EXPECT_EQ(std::string::npos, pages[0].find("line 67")) << pages[0];
  EXPECT_TRUE(HasLine(pages[1], "line 67")) << pages[1];

  ASSERT_TRUE(printer->Begin().ok());
  // The second page still has 62 free lines, so a third page shows that a new printout does not
  // continue on the old form.
  printer->PrintLine("second printout");  // no form feed before it
  ASSERT_TRUE(printer->End().ok());
  pages = PageTexts(pdf, kNormalPitchPt);
  ASSERT_EQ(3u, pages.size());
  EXPECT_TRUE(HasLine(pages[0], "line 1")) << pages[0];
  EXPECT_TRUE(HasLine(pages[1], "line 70")) << pages[1];
  EXPECT_EQ(std::string::npos, pages[1].find("second")) << pages[1];
  EXPECT_TRUE(HasLine(pages[2], "second printout")) << pages[2];
}

// Begin() succeeds even though the folder is missing, unlike the plain file printer, which checks
// that in Open(). The failure comes from End(), with the path and the system's reason.
TEST_F(PdfPrinterTest, UnwritableDestinationIsReported) {
  const fs::path pdf = dir_ / "no such folder" / "out.pdf";
  std::unique_ptr<Printer> printer = MakePrinter(pdf.string());
  ASSERT_TRUE(printer->Begin().ok());
  printer->PrintLine("lost");
  Status status = printer->End();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("could not write the printout to " + pdf.string() + ": No such file or directory", status.message());

  // A folder in the way of the file itself: the rename fails.
  const fs::path folder = dir_ / "taken.pdf";
  fs::create_directory(folder);
  printer = MakePrinter(folder.string());
  ASSERT_TRUE(printer->Begin().ok());
  printer->PrintLine("lost too");
  status = printer->End();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("could not write the printout to " + folder.string() + ": Is a directory", status.message());
  // The one entry is the folder taken.pdf itself; the missing folder was not created.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), {})) << "something left beside it";
}

TEST_F(PdfPrinterTest, ASecondRunKeepsTheFirstRunsPagesAndPrintsBesideThem) {
  const fs::path pdf = dir_ / "run.pdf";
  // Each printer object stands for one run, since the choice of file is kept in the object.
  std::unique_ptr<Printer> first = MakePrinter(pdf.string());
  ASSERT_TRUE(first->Begin().ok());
  first->PrintLine("first run");
  ASSERT_TRUE(first->End().ok());
  const std::string first_bytes = ReadBytes(pdf.string());

  // Two later runs at once: each gets its own file, and each says so.
  std::unique_ptr<Printer> second = MakePrinter(pdf.string()), third = MakePrinter(pdf.string());
  // Both printers exist before either prints, but a name is picked only at the first printout. The
  // second run takes "(2)", and the third then finds that name in use and takes "(3)".
  for (Printer* p : {second.get(), third.get()}) {
    ASSERT_TRUE(p->Begin().ok());
    p->PrintLine(p == second.get() ? "second run" : "third run");
    ASSERT_TRUE(p->End().ok());
  }
  EXPECT_EQ(first_bytes, ReadBytes(pdf.string()));
  EXPECT_EQ((dir_ / "run (2).pdf").string(), second->Describe());
  EXPECT_EQ((dir_ / "run (3).pdf").string(), third->Describe());
  const std::vector<std::string> pages = PageTexts(dir_ / "run (2).pdf", kNormalPitchPt);
  ASSERT_EQ(1u, pages.size());
  // The notice shares the page with the printout, so these two checks look for parts of lines, not
  // whole ones.
  EXPECT_NE(std::string::npos, pages[0].find("holds the printouts of an earlier run")) << pages[0];
  EXPECT_NE(std::string::npos, pages[0].find("run (2).pdf.)")) << pages[0];
  EXPECT_TRUE(HasLine(pages[0], "second run")) << pages[0];

  // The run's later printouts go on in its own file.
  ASSERT_TRUE(second->Begin().ok());
  second->PrintLine("again");
  ASSERT_TRUE(second->End().ok());
  // One page for each of the second run's printouts: the first printout is written again along
  // with the new one.
  EXPECT_EQ(2u, PageTexts(dir_ / "run (2).pdf", kNormalPitchPt).size());
  EXPECT_EQ(3, std::distance(fs::directory_iterator(dir_), {})) << "only the three PDF files";
}

TEST_F(PdfPrinterTest, AFileSizeLimitIsReportedAndTheLastPdfStays) {
  const fs::path pdf = dir_ / "limited.pdf";
  // The limit is set in a child because it holds for the whole process, and a lowered hard limit
  // cannot normally be raised again.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<Printer> printer = MakePrinter(pdf.string());
    // The child gathers its results in ok instead of using test assertions, since only its exit
    // status reaches the parent.
    bool ok = printer->Begin().ok();
    printer->PrintLine("small");
    ok = ok && printer->End().ok();
    const std::string before = ReadBytes(pdf.string());
    // Leaves room for the first PDF and 100 bytes more, far too little for the 500 lines that
    // follow.
    const rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
    setrlimit(RLIMIT_FSIZE, &limit);
    ok = ok && printer->Begin().ok();
    for (int i = 0; i < 500; ++i) printer->PrintLine("a long printout " + std::to_string(i));
    const Status status = printer->End();
    ok = ok && !status.ok() && status.message().find("File too large") != std::string::npos;
    ok = ok && ReadBytes(pdf.string()) == before;
    // _exit() leaves at once, so the child neither runs the remaining tests nor cleans up the
    // folder it shares with the parent.
    _exit(ok ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(child, waitpid(child, &wait_status, 0));
  // Passing the limit raises SIGXFSZ, which by default ends the process. A normal exit shows that
  // the failure came back as an error instead.
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(0, WEXITSTATUS(wait_status));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), {})) << "something left beside it";
}

}  // namespace
}  // namespace sono
