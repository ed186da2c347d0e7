// The driver worksheet: one printed page with the driver's parameters and an
// empty grid of seven simulation runs that the designer fills in by hand.
#include <string>

#include "sonomain/outputs/printouts.h"
#include "sonomain/outputs/results_listing.h"

namespace sono {

namespace {

constexpr const char* kTitleBorder = "   |------------------------------------------------------------------------";
constexpr const char* kGridBorder = "   |--------------------------------------------------------------------------";
// The label cell is 17 characters wide and each of the seven run cells 7. The labelled lines below
// repeat these widths by hand, so a change here must be made in them too.
constexpr const char* kEmptyCells = "   |                 |       |       |       |       |       |       |       |";

// A parameter row of the grid: an empty cell line, the labelled line, a
// border.
void GridRow(Printer& p, const char* labelled) {
  // Only the lower border is printed here; the upper one comes from the line before, either the
  // previous row or the border that closes the grid's heading.
  p.PrintLine(kEmptyCells);
  p.PrintLine(labelled);
  p.PrintLine(kGridBorder);
}

// Values without a unit, such as the three Q figures, leave out the last argument, and the closing
// PrintLine then just ends the line.
void ValueLine(Printer& p, const char* text, float value, const char* unit = "") {
  p.Print(text);
  p.PrintNumber(value);
  p.PrintLine(unit);
}

// Prints the page from top to bottom, 58 lines before the form feed as long as no text wraps: 23
// down to the border under the grid heading, 24 for the eight parameter rows, and 11 for the
// comment row and closing notes. Added lines count against the length of the sheet.
void PrintWorksheet(Printer& p, const DesignState& d) {
  p.PrintLine();
  p.PrintLine(kTitleBorder);
  p.PrintLine("   | S O N O B U I L D E R   Work Sheet  (Version 2.32b)                    |");
  p.PrintLine(kTitleBorder);
  // Model and maker are each cut to 11 characters but not padded, so the length of this line
  // varies and it has no closing bar.
  p.PrintLine("   | For the Driver Model " + d.DriverModel.substr(0, 11) + " Manufactered by " +
              d.DriverMaker.substr(0, 11));
  p.PrintLine(kTitleBorder);
  p.PrintLine("                      T/S Parameters :  " + d.ConfigLabel);
  p.PrintLine("                      ---------------");
  ValueLine(p, "                   Free air resonance ", d.Fs, " Hz.");
  ValueLine(p, "                   Q Electrical       ", d.Qes);
  ValueLine(p, "                   Q Mechanical       ", d.Qms);
  ValueLine(p, "                   Q Total            ", d.Qts);
  ValueLine(p, "                   Vas                ", d.VasFt3, " Ft^3");
  ValueLine(p, "                   Re                 ", d.Re, " Ohms");
  ValueLine(p, "                   Xmax               ", d.XmaxIn, " in.");
  ValueLine(p, "                   Piston Diameter    ", d.PistonDiameterIn, " in.");
  ValueLine(p, "                   Thermal Power      ", d.PowerRating, " Watts");
  p.PrintLine("            Driver Comment:     " + d.DriverComment);
  p.PrintLine(kGridBorder);
  p.PrintLine("   | Simulation Run #|   1   |   2   |   3   |   4   |   5   |   6   |   7   |");
  p.PrintLine("   |-----------------|       |       |       |       |       |       |       |");
  p.PrintLine("   | Parameter:      |       |       |       |       |       |       |       |");
  p.PrintLine(kGridBorder);
  GridRow(p, "   |      -3  dB     |       |       |       |       |       |       |       |");
  GridRow(p, "   |      -10 dB     |       |       |       |       |       |       |       |");
  GridRow(p, "   |      peak dB    |       |       |       |       |       |       |       |");
  GridRow(p, "   |       Vb        |       |       |       |       |       |       |       |");
  GridRow(p, "   |       Fb        |       |       |       |       |       |       |       |");
  GridRow(p, "   |      Order      |       |       |       |       |       |       |       |");
  GridRow(p, "   |      EQ Freq.   |       |       |       |       |       |       |       |");
  GridRow(p, "   |       D.        |       |       |       |       |       |       |       |");
  p.PrintLine("   |    Comment      |       |       |       |       |       |       |       |");
  // The comment row has its label on top and three empty lines below, leaving more room for
  // handwriting than a GridRow does.
  for (int i = 0; i < 3; ++i) p.PrintLine(kEmptyCells);
  p.PrintLine(kGridBorder);
  p.PrintLine();
  p.PrintLine();
  p.PrintLine("  Use this worksheet to keep track of each iteration that you try.  I suggest");
  p.PrintLine(" that you only change one box or EQ parameter at a time, then compare the bode");
  p.PrintLine(" plots for each pass.");
  p.PrintLine("                                                             TALVEN");
  // Ejects the sheet, so that a following printout starts at the top of the next one.
  p.Control(Printer::kFormFeed);
}

}  // namespace

// Asks for the paper to be set, shows what is being printed, then sends the page between the
// printer's Begin and End. Every path returns to the output menu, whether or not the page was
// printed.
Screen Worksheet(Session& s) {
  Console& con = s.console;
  const DesignState& d = s.state;
  // A driver typed in by hand has no worksheet.
  if (d.OpeningChoice == kOpeningTypedIn) return Screen::kOutputMenu;

  con.Clear();
  con.Locate(5, 6);
  s.SetColour(d.PromptColour);
  (void)con.InputNumber("Set the printer Top-Of-Form, and then press RETURN.", Ask::kNoQuestion);
  con.Clear();
  con.Locate(5, 1);
  // With both names cut to 10 the line is at most 40 + 10 + 1 + 10 = 61 characters long.
  con.Print("Printing a work sheet for the driver => " + d.DriverMaker.substr(0, 10) + " " +
            d.DriverModel.substr(0, 10));
  con.Locate(7, 36);
  con.Print(d.ConfigLabel);

  // If the printer cannot begin, no part of the page is sent; the designer sees the reason and
  // goes back to the menu.
  if (Status begun = s.printer.Begin(); !begun.ok()) {
    ReportPrinterFailure(s, begun);
    return Screen::kOutputMenu;
  }
  PrintWorksheet(s.printer, d);
  // PrintWorksheet returns no status of its own, so after the page is sent the result of End is
  // what decides whether a problem is reported.
  if (Status ended = s.printer.End(); !ended.ok()) ReportPrinterFailure(s, ended);
  return Screen::kOutputMenu;
}

}  // namespace sono
