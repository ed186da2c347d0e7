// The results table on the printer: a heading with the design values on
// every page and 45 result lines a page.
#include "model/simulation.h"
#include "sonomain/outputs/printouts.h"
#include "sonomain/outputs/results_listing.h"

namespace sono {

namespace {

constexpr RangeQuestions kPrinterRange = {
    "SONOBUILDER RESULTS",
    "   Beginning Frequency to PRINT     (20)  ",
    "   End Frequency to PRINT           (100) ",
    "   Increment in Hz                  (5)   ",
    20, 100, 5,
    /*reask_end_below_one=*/false,
};

// Every heading restarts the count at 13, whatever its length, so a page
// holds 45 result lines: the 45th brings the count to 58.
constexpr float kHeadingLineCount = 13;
constexpr float kPageFullCount = 58;

// Returns the line count at the first row after the heading.
float PageHeading(Printer& p, const DesignState& d) {
  const float order = d.SystemOrder;
  p.PrintLine();
  p.PrintLine("        SONOBUILDER simulation for the : " + d.DriverMaker);
  p.PrintLine("                                 Model : " + d.DriverModel);
  p.Print("         Vb= ");
  p.PrintNumber(d.Vb);
  p.PrintLine(" Ft^3.");
  if (!IsClosedBox(order)) {
    p.Print("         Fb= ");
    p.PrintNumber(d.Fb);
    p.PrintLine(" Hz.");
  }
  if (order == 3.5f || order == 6) {
    p.Print("         EQ Freq.= ");
    p.PrintNumber(d.EqFrequency);
    p.Print(" Hz.   Damping Coeff.= ");
    p.PrintNumber(d.EqDamping);
    p.PrintLine();
  } else if (order == 3 || order == 5) {
    p.Print("         EQ Freq.= ");
    p.PrintNumber(d.EqFrequency);
    p.PrintLine(" Hz.");
  }
  p.Print("         Order= ");
  p.PrintNumber(order);
  p.PrintLine();
  p.PrintLine();
  for (int line = 0; line < kHeadingLines; ++line) {
    PrintHeadingItems(p, line, Underline::kPrinter);
    p.PrintLine();
  }
  return kHeadingLineCount;
}

}  // namespace

Screen ResultsTablePrinter(Session& s) {
  Console& con = s.console;
  Printer& p = s.printer;
  DesignState& d = s.state;
  const ListRange range = AskListRange(s, kPrinterRange);

  s.SetColour(d.PromptColour);
  con.Locate(11, 13);
  con.Print("Set the printer Top-Of-Form, and then press RETURN.");
  s.SetColour(d.PromptColour + 16);
  con.Locate(12, 13);
  const std::string reply = con.InputLine("          (or enter Q now to Abort) ");
  if (reply == "Q" || reply == "q") return Screen::kOutputMenu;

  if (Status begun = p.Begin(); !begun.ok()) {
    ReportPrinterFailure(s, begun);
    return Screen::kOutputMenu;
  }
  float lines = PageHeading(p, d);
  for (float f = range.begin_hz; f <= range.end_hz; f += range.step_hz) {
    PrintResultValues(p, d, ListIndex(f));
    p.PrintLine();
    lines += 1;
    if (lines == kPageFullCount) {
      p.Control(Printer::kFormFeed);
      lines = PageHeading(p, d);
    }
  }
  p.Control(Printer::kFormFeed);
  s.SetColour(d.PromptColour);
  if (Status ended = p.End(); !ended.ok()) ReportPrinterFailure(s, ended);
  return Screen::kOutputMenu;
}

}  // namespace sono
