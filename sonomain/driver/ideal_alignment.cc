// The ideal fourth-order vented alignment shown at the start of every design,
// and the defaults of the first pass.
#include "model/driver_values.h"
#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/driver/entry_screens.h"

namespace sono {

namespace {

void AskHandTypedDriver(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  d.Fs = con.InputNumber(" Driver FREE AIR RESONANCE (Fs) ", Ask::kQuestion);
  d.Qts = con.InputNumber(" Driver Q TOTAL                 ", Ask::kQuestion);
  for (;;) {
    con.Locate(3, 1);
    d.VasFt3 = con.InputNumber("Driver Vas (Ft^3)               ", Ask::kQuestion);
    if (d.VasFt3 != 0) return;
    con.Locate(3, 1);
    d.VasLiters = con.InputNumber("Driver Vas (liters^3)           ", Ask::kQuestion);
    if (d.VasLiters != 0) {
      d.VasFt3 = d.VasLiters * kLitresToFt3;
      return;
    }
  }
}

// One line of the alignment: the label at column 40 in the listing colour,
// the value through "##.#" in the choices colour, then the unit.
void AlignmentLine(Session& s, const char* label, int value_col, float value, int unit_col, const char* unit) {
  Console& con = s.console;
  con.SetForeground(s.state.ListingColour);
  con.Column(40);
  con.Print(label);
  con.SetForeground(s.state.ChoicesColour);
  con.Column(value_col);
  con.Print(FormatPicture(value, "##.#"));
  con.SetForeground(s.state.ListingColour);
  con.Column(unit_col);
  con.PrintLine(unit);
}

}  // namespace

Status IdealAlignmentScreen(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.Clear();
  if (!d.DriverFromDatabase) AskHandTypedDriver(s);
  // Qts at or below 0 leaves the fractional powers undefined.
  if (Status status = CheckIdealAlignment(d); !status.ok()) return status;
  ApplyIdealAlignment(d, ComputeIdealAlignment(d.Fs, d.Qts, d.VasFt3));

  con.SetForeground(d.PromptColour);
  con.Print("In a 4th order system:");
  AlignmentLine(s, "Ideal vented volume is ", 63, d.Vb, 69, "Ft^3.");
  AlignmentLine(s, "System cut-off (-3dB) is ", 65, d.IdealF3, 71, "Hz.");
  AlignmentLine(s, "If the Vent frequency is ", 65, d.Fb, 70, "Hz.");

  con.PrintLine();
  con.PrintLine("   Default values for this first run are the above values.");
  con.PrintLine("Otherwise, defaults are from the previous iteration.");
  con.PrintLine();
  if (d.AlignmentLoaded) return Status::Ok();
  con.SetForeground(d.PromptColour);
  return Status::Ok();
}

}  // namespace sono
