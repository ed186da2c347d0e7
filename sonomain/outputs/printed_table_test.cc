/*
 * Checks the printed results table byte for byte: its rows, the page breaks, the heading of each
 * order, the abort reply and a printer that does not open. FillResults and SetDesign store values
 * that follow from the frequency or are fixed, so expected rows can be worked out by hand.
 * PrintTable runs the real screen on a scripted session and returns what the memory printer
 * received; Pages and ResultLines cut that up for the paging tests. A script gives its answers in
 * the order asked: beginning, end, increment, then the paper question.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sonomain/outputs/printouts.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// Element f: response -(f/100), power f/10, SPL 80 + f/4.
void FillResults(DesignState& d) {
  // Index and frequency are the same number, over the widest range these tests print. Element 25
  // gets -0.25 dB, 2.5 W and 80 + 6.25 = 86.25 dB, the second row of the default table.
  for (int f = 10; f <= 200; ++f) {
    d.FrequencyHz[f] = static_cast<float>(f);
    d.RelativeResponseDb[f] = -static_cast<float>(f) / 100;
    d.MaxInputPowerW[f] = static_cast<float>(f) / 10;
    d.MaxSplDb[f] = 80 + static_cast<float>(f) / 4;
  }
}

// Sets the equalizer and vent values whatever the order, so a line absent from a heading was left
// out by PageHeading and not for want of a value.
void SetDesign(DesignState& d, float order) {
  d.DriverMaker = "ACME";
  d.DriverModel = "W10-XL";
  d.SystemOrder = order;
  d.Vb = 3;
  d.Fb = 30;
  d.EqFrequency = 40;
  d.EqDamping = 0.52f;
}

// The heading of an order-4 design.
constexpr const char* kHeadingOrder4 =
    "\r\n"
    "        SONOBUILDER simulation for the : ACME\r\n"
    "                                 Model : W10-XL\r\n"
    "         Vb=  3  Ft^3.\r\n"
    "         Fb=  30  Hz.\r\n"
    "         Order=  4 \r\n"
    "\r\n"
    "                        MAXIMUM   MAXIMUM\r\n"
    "                         POWER    INFINITE\r\n"
    "              RELATIVE   INPUT     BAFFLE\r\n"
    "    FREQ.     RESPONSE    IN        SPL\r\n"
    "    IN Hz.     IN (dB)  WATTS     IN (dB)\r\n"
    "    -----     --------  --------  ---------\r\n";

// Prints the table of an order's design with the session's answers (range,
// then the paper question).
std::string PrintTable(TestSession& t, float order) {
  FillResults(t.state);
  SetDesign(t.state, order);
  EXPECT_EQ(Screen::kOutputMenu, ResultsTablePrinter(t.session));
  // An answer left over would mean that the screen skipped a question.
  EXPECT_EQ(0u, t.console.remaining());
  return t.printer.bytes();
}

// Splits at the form feeds, which belong to no page. The text after the last one is kept too, so a
// printout that ends with a form feed yields an empty string at the end.
std::vector<std::string> Pages(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(bytes.substr(start, ff - start));
  }
  pages.push_back(bytes.substr(start));
  return pages;
}

// Fits order 4 only, as it skips the length of that heading before it counts line ends. A wrong
// heading is reported, but the count still goes on.
int ResultLines(const std::string& page) {
  EXPECT_EQ(0u, page.find(kHeadingOrder4)) << "every page begins with the heading";
  int lines = 0;
  // The step of 2 passes the line end just found; without it the search would find the same one
  // for ever.
  for (size_t i = std::string(kHeadingOrder4).size(); (i = page.find("\r\n", i)) != std::string::npos; i += 2) {
    ++lines;
  }
  return lines;
}

// Empty answers take the defaults 20, 100 and 5, which makes (100 - 20) / 5 + 1 = 17 rows, well
// short of a second page.
TEST(ResultsTablePrinter, DefaultRangeOnOnePage) {
  TestSession t({"", "", "", ""});
  const std::string bytes = PrintTable(t, 4);
  EXPECT_EQ(std::string(kHeadingOrder4) +
                "      20        -0.2       2         85 \r\n"
                "      25        -0.25      2.5       86.25 \r\n"
                "      30        -0.3       3         87.5 \r\n"
                "      35        -0.35      3.5       88.75 \r\n"
                "      40        -0.4       4         90 \r\n"
                "      45        -0.45      4.5       91.25 \r\n"
                "      50        -0.5       5         92.5 \r\n"
                "      55        -0.55      5.5       93.75 \r\n"
                "      60        -0.6       6         95 \r\n"
                "      65        -0.65      6.5       96.25 \r\n"
                "      70        -0.7       7         97.5 \r\n"
                "      75        -0.75      7.5       98.75 \r\n"
                "      80        -0.8       8         100 \r\n"
                "      85        -0.85      8.5       101.25 \r\n"
                "      90        -0.9       9         102.5 \r\n"
                "      95        -0.95      9.5       103.75 \r\n"
                "      100       -1         10        105 \r\n"
                "\f",
            bytes);
  EXPECT_EQ(1, t.printer.printouts());
  const std::vector<std::string> p = t.console.PromptTexts();
  ASSERT_EQ(4u, p.size());
  EXPECT_EQ("   Beginning Frequency to PRINT     (20)  ?", p[0]);
  EXPECT_EQ("   End Frequency to PRINT           (100) ?", p[1]);
  EXPECT_EQ("   Increment in Hz                  (5)   ?", p[2]);
  // The screen as it stood when the paper question was asked, the fourth prompt.
  const ScreenImage& paper = t.console.prompts()[3];
  EXPECT_EQ("SONOBUILDER RESULTS", paper.Row(2));
  EXPECT_EQ("            Set the printer Top-Of-Form, and then press RETURN.", paper.Row(11));
  // The prompt starts at column 13, after 12 blanks, and brings 10 blanks of its own.
  EXPECT_EQ("                      (or enter Q now to Abort)", paper.Row(12));
  EXPECT_EQ(10, paper.at(11, 13).fg);
  // 26 is the prompt colour 10 plus the 16 that makes text blink.
  EXPECT_EQ(26, paper.at(12, 13).fg) << "the abort question blinks";
}

// 10 to 200 Hz in steps of 1 is 191 rows: four pages of 45 take 180 and leave 11 for the fifth.
// The sixth element is the empty rest after the closing form feed.
TEST(ResultsTablePrinter, PagesOf45LinesEachWithItsHeading) {
  TestSession t({"10", "200", "1", ""});
  const std::vector<std::string> pages = Pages(PrintTable(t, 4));
  ASSERT_EQ(6u, pages.size());
  const int expected[] = {45, 45, 45, 45, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], ResultLines(pages[i])) << "page " << i;
  EXPECT_EQ("", pages[5]) << "the printout ends with the form feed";
  // The first page holds 10 to 54 Hz, so the second must go on at 55 with no row lost or printed
  // twice.
  EXPECT_EQ(0u, pages[1].find(std::string(kHeadingOrder4) + "      55        -0.55 "));
}

// 10 to 54 Hz is exactly 45 rows. The last one brings the line count from 57 to 58, so the form
// feed and a new heading are printed before the loop finds the range used up; the closing form
// feed then ends that second page.
TEST(ResultsTablePrinter, LastLineFillingAPageLeavesAPageWithOnlyTheHeading) {
  TestSession t({"10", "54", "1", ""});
  const std::vector<std::string> pages = Pages(PrintTable(t, 4));
  ASSERT_EQ(3u, pages.size());
  EXPECT_EQ(45, ResultLines(pages[0]));
  EXPECT_EQ(kHeadingOrder4, pages[1]);
  EXPECT_EQ("", pages[2]);
}

// The Fb line is for vented boxes, here orders 4, 5 and 6. Orders 3 and 5 show the equalizer
// frequency alone, 3.5 and 6 add the damping, and 2 and 4 have no equalizer line.
TEST(ResultsTablePrinter, HeadingLinesByOrder) {
  struct Case {
    float order;
    const char* design_lines;  // from the Vb line to the order line
  };
  const Case kCases[] = {
      {2, "         Vb=  3  Ft^3.\r\n         Order=  2 \r\n"},
      {3, "         Vb=  3  Ft^3.\r\n         EQ Freq.=  40  Hz.\r\n         Order=  3 \r\n"},
      {3.5f,
       "         Vb=  3  Ft^3.\r\n         EQ Freq.=  40  Hz.   Damping Coeff.=  0.52 \r\n"
       "         Order=  3.5 \r\n"},
      {4, "         Vb=  3  Ft^3.\r\n         Fb=  30  Hz.\r\n         Order=  4 \r\n"},
      {5, "         Vb=  3  Ft^3.\r\n         Fb=  30  Hz.\r\n         EQ Freq.=  40  Hz.\r\n         Order=  5 \r\n"},
      {6,
       "         Vb=  3  Ft^3.\r\n         Fb=  30  Hz.\r\n"
       "         EQ Freq.=  40  Hz.   Damping Coeff.=  0.52 \r\n         Order=  6 \r\n"},
  };
  const std::string heading = kHeadingOrder4;
  const std::string top = heading.substr(0, heading.find("         Vb="));
  // The first double line end follows the order line. Adding 2 skips that line's own end, which
  // design_lines already has, and keeps the blank line.
  const std::string columns = heading.substr(heading.find("\r\n\r\n") + 2);
  for (const Case& c : kCases) {
    // An end below 1 passes on paper: the heading alone, then the form feed.
    TestSession t({"", "0.5", "", ""});
    // The default beginning of 20 lies above the end of 0.5, so the row loop does not run at all.
    EXPECT_EQ(top + c.design_lines + columns + "\f", PrintTable(t, c.order)) << c.order;
  }
}

// The reply is compared whole: a longer word or a leading blank is not an abort, and the table is
// printed. An abort returns before the printer is begun, hence no printout and no bytes.
TEST(ResultsTablePrinter, OnlyQAborts) {
  struct Case {
    const char* reply;
    bool printed;
  };
  for (const Case& c : {Case{"Q", false}, Case{"q", false}, Case{"quit", true}, Case{" Q", true}}) {
    TestSession t({"", "", "", c.reply});
    const std::string bytes = PrintTable(t, 4);
    EXPECT_EQ(c.printed ? 1 : 0, t.printer.printouts()) << c.reply;
    EXPECT_EQ(!c.printed, bytes.empty()) << c.reply;
  }
}

// The fifth answer is for the notice about the printer, a question that a successful printout does
// not ask. The screen returns to the output menu as usual.
TEST(ResultsTablePrinter, APrinterThatCannotOpenIsReportedAndNothingIsLost) {
  TestSession t({"", "", "", "", ""});
  FillResults(t.state);
  SetDesign(t.state, 4);
  t.printer.FailNextOpen();
  EXPECT_EQ(Screen::kOutputMenu, ResultsTablePrinter(t.session));
  EXPECT_EQ("", t.printer.bytes());
  const std::vector<std::string> p = t.console.PromptTexts();
  ASSERT_EQ(5u, p.size());
  EXPECT_EQ("Press RETURN to continue.", p[4]);
  const ScreenImage& shown = t.console.prompts()[4];
  // The message stands on the row just above the prompt that waits for RETURN.
  EXPECT_EQ("Printer problem: the memory printer is not ready", shown.Row(t.console.prompt_rows()[4] - 1));
}

}  // namespace
}  // namespace sono
