// The ideal fourth-order vented alignment shown at the start of every design,
// and the defaults of the first pass.
#include "model/driver_values.h"
#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/driver/entry_screens.h"

namespace sono {

namespace {

std::optional<std::string> FsProblem(float fs) {
  if (fs > 0) return std::nullopt;
  return std::string("Fs must be above 0.");
}

// The alignment's powers need a Qts above 0; one of 4 or more gives no Qes
// when Qes and Qms are not known (Qms is then taken as 4), and no usable box.
std::optional<std::string> QtsProblem(float qts) {
  if (qts > 0 && qts < 4) return std::nullopt;
  return std::string(qts > 0 ? "A Qts of 4 or more gives no usable design: Qts must be below 4."
                             : "Qts must be above 0.");
}

// 0 asks for the value in the other unit.
std::optional<std::string> VasProblem(float vas) {
  if (vas >= 0) return std::nullopt;
  return std::string("Vas must be above 0.");
}

void AskHandTypedDriver(Session& s) {
  DesignState& d = s.state;
  d.Fs = AskDriverValue(s, 0, " Driver FREE AIR RESONANCE (Fs) ", FsProblem);
  d.Qts = AskDriverValue(s, 0, " Driver Q TOTAL                 ", QtsProblem);
  for (;;) {
    d.VasFt3 = AskDriverValue(s, 3, "Driver Vas (Ft^3)               ", VasProblem);
    if (d.VasFt3 != 0) return;
    d.VasLiters = AskDriverValue(s, 3, "Driver Vas (liters^3)           ", VasProblem);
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

float AskDriverValue(Session& s, int row, std::string_view prompt,
                     const std::function<std::optional<std::string>(float)>& why_not) {
  Console& con = s.console;
  if (row == 0) row = con.row();
  int reason_row = 0;
  for (;;) {
    con.Locate(row, 1);
    const float value = con.InputNumber(prompt, Ask::kQuestion);
    const std::optional<std::string> reason = why_not(value);
    if (!reason) {
      if (reason_row != 0) con.BlankRow(reason_row);
      return value;
    }
    con.RubOutAnswer();
    reason_row = con.row();
    con.BlankRow(reason_row);
    con.PrintLine(*reason);
  }
}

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
