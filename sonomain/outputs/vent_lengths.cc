// The closing screen of a vented design: box proportions 1.62 : 1 : 0.62 and
// the vent lengths for nine PVC pipe sizes, one vent and two, with the air
// speed in the vent as a Mach number.
#include <string>

#include "model/vent_table.h"
#include "records/number_format.h"
#include "sonomain/outputs/vent_lengths.h"

namespace sono {

namespace {

// Fixed colour numbers for the verdicts, unlike the headings, which follow the colours held in the
// design state.
constexpr int kRed = 4, kLightGreen = 10, kYellow = 14;

struct Verdict {
  const char* text;
  int colour;
};

// A verdict with nothing to say is `blank`, whose width differs between the
// one-vent and the two-vent column.
Verdict Shown(VentVerdict v, bool dual, const char* blank) {
  // Blank verdicts are handled first because their padding depends on the column, not on the
  // verdict text.
  if (v == VentVerdict::kBlank) return {blank, kYellow};
  return {VentVerdictText(v, dual), v == VentVerdict::kNo ? kRed : v == VentVerdict::kBest ? kLightGreen : kYellow};
}

// Both ways out of the screen end here. The wait must come before the clearing, or the table would
// vanish unread.
void Closing(Session& s) {
  Console& con = s.console;
  s.SetColour(s.state.PromptColour);
  con.PrintLine();
  con.InputLine("    Press RETURN to continue.                    TALVEN ");
  con.Clear();
}

}  // namespace

Screen VentLengths(Session& s) {
  Console& con = s.console;
  const DesignState& d = s.state;
  con.Clear();
  // The check has to precede ComputeVentTable: a box volume of 0, for example, ends in one line
  // with the reason instead of a table.
  if (std::string why = VentTableProblem(d); !why.empty()) {
    s.SetColour(d.ChoicesColour);
    con.PrintLine("Cannot show the vent lengths: " + why + ".");
    Closing(s);
    return Screen::kOpeningMenu;
  }

  const VentTable table = ComputeVentTable(d);

  s.SetColour(d.PromptColour);
  con.Column(10);
  // The cuts keep the fields apart: 17 characters from column 10 end at 26, before the model at
  // 30, whose 15 end at 44, before the label at 48.
  con.Print(d.DriverMaker.substr(0, 17));
  con.Column(30);
  con.Print(d.DriverModel.substr(0, 15));
  con.Column(48);
  con.PrintLine(d.ConfigLabel);

  s.SetColour(d.ChoicesColour);
  con.Print("BOX VOLUME= ");
  con.PrintNumber(d.Vb);
  con.Print(" Ft^3   BOX FREQUENCY= ");
  con.PrintNumber(d.Fb);
  con.PrintLine("Hz.");
  con.Print("ORDER : ");
  con.PrintNumber(d.SystemOrder);
  con.NewLine();
  con.Print("HEIGHT= ");
  con.PrintNumber(table.height_in);
  con.Print(" in.   WIDTH= ");
  con.PrintNumber(table.width_in);
  con.Print(" in.   DEPTH= ");
  con.PrintNumber(table.depth_in);
  con.PrintLine(" in.");
  // Orders other than 2 and 4, such as 5 or 4.5, get this line, and everything below it moves down
  // one row.
  if (d.SystemOrder != 2 && d.SystemOrder != 4) {
    con.Print("EQUALIZER FREQ. = ");
    con.PrintNumber(d.EqFrequency);
    con.Print(" Hz.   D= ");
    con.PrintNumber(d.EqDamping);
    con.NewLine();
  }
  con.PrintLine();

  s.SetColour(d.PromptColour);
  con.Column(5);
  con.PrintLine("VENT LENGTHS FOR TYPICAL INTERNAL DIAMETERS OF PVC PIPE");
  con.Column(30);
  con.PrintLine("Inches");
  s.SetColour(d.ChoicesColour);
  con.PrintLine();
  con.PrintLine();
  con.Column(1);
  con.Print("DIAMETER");
  con.Column(18);
  con.Print("LENGTH");
  con.Column(31);
  con.Print("MACH");
  con.Column(47);
  con.Print("DUAL VENTS");
  con.Column(62);
  con.PrintLine("MACH");
  con.Column(1);
  con.Print("--------");
  con.Column(18);
  con.Print("------");
  con.Column(31);
  con.Print("----");
  con.Column(47);
  con.Print("----------");
  con.Column(62);
  con.PrintLine("----");

  for (const VentRow& r : table.rows) {
    const Verdict one = Shown(r.verdict, false, "    ");
    // Each half of the row takes the colour of its own verdict, so a one-vent "Use Dual" can be
    // yellow beside a light green "Best" for two vents.
    con.SetColour(one.colour, 0, d.BorderColour);
    con.Column(4);
    con.PrintNumber(r.diameter_in);
    con.Column(19);
    con.PrintNumber(r.length_in);
    con.Column(30);
    con.PrintNumber(r.mach);
    con.Column(37);
    // Eight columns are free here: "Use Dual" fills 37 to 44 and the bar follows at 45. A longer
    // text would run into the bar's place.
    con.Print(one.text);
    con.Column(45);
    con.Print("|");

    const Verdict two = Shown(r.dual_verdict, true, "   ");
    // The colour changes only after the bar, which therefore belongs to the one-vent half.
    con.SetColour(two.colour, 0, d.BorderColour);
    con.Column(50);
    con.PrintNumber(r.dual_length_in);
    con.Column(61);
    con.PrintNumber(r.dual_mach);
    con.Column(69);
    con.PrintLine(two.text);
  }
  Closing(s);
  return Screen::kOpeningMenu;
}

}  // namespace sono
