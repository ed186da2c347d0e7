/*
 * Checks the printed worksheet byte for byte, together with what the console shows while it is
 * produced. The tests script the prompt answers through TestSession, fill in the driver, call
 * Worksheet and read back the memory printer and the console. The configuration label on the page
 * comes from session state left by an earlier plot, so one test draws plots before it prints.
 * Expected pages come from a single builder in which only that label varies.
 */
#include <string>

#include <gtest/gtest.h>

#include "sonomain/outputs/printouts.h"
#include "sonomain/plots/plot_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// The worked driver, with names longer than the worksheet's fields.
void SetDriver(DesignState& d) {
  // Worksheet prints with this choice; the hand-typed test overrides it with 2 after calling
  // SetDriver and gets no page.
  d.OpeningChoice = 1;
  // Both names exceed two different cuts: the page shows 11 characters, LOUDSPEAKER and
  // WOOFER-10-X, and the console message shows 10, LOUDSPEAKE and WOOFER-10-.
  d.DriverMaker = "LOUDSPEAKER WORKS";  // 17 characters
  d.DriverModel = "WOOFER-10-XLT";      // 13 characters
  d.DriverComment = "Paper cone, foam surround";
  d.Fs = 30;
  d.Qes = 0.44f;
  d.Qms = 4.4f;
  d.Qts = 0.4f;
  d.VasFt3 = 3;
  d.Re = 5.5f;
  d.XmaxIn = 0.2f;
  d.PistonDiameterIn = 9.5f;
  d.PowerRating = 75;
}

// Lines 8 to 58 of the page, the same for every driver.
constexpr const char* kRestOfPage = R"(                      ---------------
                   Free air resonance  30  Hz.
                   Q Electrical        0.44 
                   Q Mechanical        4.4 
                   Q Total             0.4 
                   Vas                 3  Ft^3
                   Re                  5.5  Ohms
                   Xmax                0.2  in.
                   Piston Diameter     9.5  in.
                   Thermal Power       75  Watts
            Driver Comment:     Paper cone, foam surround
   |--------------------------------------------------------------------------
   | Simulation Run #|   1   |   2   |   3   |   4   |   5   |   6   |   7   |
   |-----------------|       |       |       |       |       |       |       |
   | Parameter:      |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |      -3  dB     |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |      -10 dB     |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |      peak dB    |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |       Vb        |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |       Fb        |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |      Order      |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |      EQ Freq.   |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |                 |       |       |       |       |       |       |       |
   |       D.        |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------
   |    Comment      |       |       |       |       |       |       |       |
   |                 |       |       |       |       |       |       |       |
   |                 |       |       |       |       |       |       |       |
   |                 |       |       |       |       |       |       |       |
   |--------------------------------------------------------------------------


  Use this worksheet to keep track of each iteration that you try.  I suggest
 that you only change one box or EQ parameter at a time, then compare the bode
 plots for each pass.
                                                             TALVEN
)";

// Puts a carriage return before each line feed, so that the raw string above can be compared with
// the printer's bytes. The input must use bare line feeds, or the carriage returns would be
// doubled.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string Page(const std::string& config_label) {
  return WithCrLf(std::string("\n") +
                  "   |------------------------------------------------------------------------\n"
                  "   | S O N O B U I L D E R   Work Sheet  (Version 2.32b)                    |\n"
                  "   |------------------------------------------------------------------------\n"
                  "   | For the Driver Model WOOFER-10-X Manufactered by LOUDSPEAKER\n"
                  "   |------------------------------------------------------------------------\n"
                  "                      T/S Parameters :  " +
                  config_label + "\n" + kRestOfPage) +
         "\f";
}

// DrawPlot is what fills ConfigLabel, so a session that has drawn nothing prints an empty string,
// not the ten blanks of a single-driver plot.
TEST(Worksheet, BeforeAnyPlotTheLabelIsEmpty) {
  TestSession t({""});
  SetDriver(t.state);
  EXPECT_EQ(Screen::kOutputMenu, Worksheet(t.session));
  EXPECT_EQ(Page(""), t.printer.bytes());
  ASSERT_EQ(1u, t.console.prompts().size());
  EXPECT_EQ("     Set the printer Top-Of-Form, and then press RETURN.", t.console.PromptText(0));
  EXPECT_EQ(5, t.console.prompt_rows()[0]);
  EXPECT_EQ("Printing a work sheet for the driver => LOUDSPEAKE WOOFER-10-", t.console.Row(5));
  EXPECT_EQ("", t.console.Row(7));
}

// The four empty answers are used up in order by the Bode plot, a worksheet, the excursion plot
// and a second worksheet.
TEST(Worksheet, PageHas58LinesAndTheLabelOfTheLastPlot) {
  TestSession t({"", "", "", ""});
  SetDriver(t.state);
  for (int f = 10; f <= 200; ++f) t.state.FrequencyHz[f] = static_cast<float>(f);
  // ISOBARIC needs both values, because ConfigLabelFor looks at DualConfig only when DriverCount
  // is 2.
  t.state.DriverCount = 2;
  t.state.DualConfig = 3;
  (void)BodePlot(t.session);
  // DrawPlot leaves the console in graphics mode, and the worksheet's messages are read from the
  // text screen.
  t.console.SelectTextScreen();
  (void)Worksheet(t.session);
  const std::string page = Page("ISOBARIC");
  EXPECT_EQ(page, t.printer.bytes());
  size_t lines = 0;
  // The step of 2 moves past the pair just found; without it find would return the same place
  // forever.
  for (size_t i = 0; (i = page.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
  EXPECT_EQ(58u, lines);
  EXPECT_EQ("Printing a work sheet for the driver => LOUDSPEAKE WOOFER-10-", t.console.Row(5));
  EXPECT_EQ(std::string(35, ' ') + "ISOBARIC", t.console.Row(7));

  // A single-driver plot leaves the ten blanks.
  t.state.DriverCount = 1;
  (void)ExcursionPlot(t.session);
  t.console.SelectTextScreen();
  (void)Worksheet(t.session);
  // The printer keeps the bytes of both printouts, so the second page follows directly after the
  // first one's form feed.
  EXPECT_EQ(page + Page("          "), t.printer.bytes());
}

// No answer is scripted, since Worksheet must return to the output menu without a prompt or a
// printout.
TEST(Worksheet, HandTypedDriverGetsNoWorksheet) {
  TestSession t;
  SetDriver(t.state);
  t.state.OpeningChoice = 2;
  EXPECT_EQ(Screen::kOutputMenu, Worksheet(t.session));
  EXPECT_TRUE(t.console.prompts().empty());
  EXPECT_EQ(0, t.printer.printouts());
}

// The second answer serves the extra prompt that follows the failure message.
TEST(Worksheet, APrinterThatCannotOpenIsReported) {
  TestSession t({"", ""});
  SetDriver(t.state);
  t.printer.FailNextOpen();
  EXPECT_EQ(Screen::kOutputMenu, Worksheet(t.session));
  EXPECT_EQ("", t.printer.bytes());
  ASSERT_EQ(2u, t.console.prompts().size());
  EXPECT_EQ("Press RETURN to continue.", t.console.PromptText(1));
  // The message is expected one row above the prompt, wherever that prompt stands.
  EXPECT_EQ("Printer problem: the memory printer is not ready",
            t.console.prompts()[1].Row(t.console.prompt_rows()[1] - 1));
}

}  // namespace
}  // namespace sono
