// The rest of a hand-typed driver, and the Q values and driver quantities the
// model needs.
#include "model/driver_values.h"
#include "model/simulation.h"
#include "sonomain/driver/entry_screens.h"

namespace sono {

namespace {

void AskRemainingValues(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.PrintLine();
  con.PrintLine("Enter zero (0) for Qms & Qes if not known.");
  d.Qes = con.InputNumber(" Driver ELECTRICAL Q (Qes)       ", Ask::kQuestion);
  d.Qms = con.InputNumber(" Driver MECHANICAL Q (Qms)       ", Ask::kQuestion);
  d.PowerRating = con.InputNumber(" Driver THERMAL POWER RATING  (W)       ", Ask::kQuestion);
  if (d.PowerRating == 0) d.PowerRating = 75;
  // Row 9 is a fixed place: on the screen left by the ideal alignment the
  // Xmax question stands over the line printed there before.
  for (;;) {
    con.Locate(9, 1);
    d.XmaxIn = con.InputNumber(" Driver PEAK EXCURSION in inches.(Xmax) ", Ask::kQuestion);
    if (d.XmaxIn != 0) break;
    con.Locate(9, 1);
    d.XmaxMm = con.InputNumber(" Driver PEAK EXCURSION in mm.    (Xmax) ", Ask::kQuestion);
    d.XmaxIn = d.XmaxMm * kMmToIn;
    if (d.XmaxMm != 0) break;
  }
  d.Re = con.InputNumber(" Driver D.C. RESISTANCE (Re)            ", Ask::kQuestion);
  if (d.Re == 0) d.Re = 5.5f;
  d.PistonDiameterIn = con.InputNumber(" Driver PISTON DIAMETER IN INCHES       ", Ask::kQuestion);
  if (d.PistonDiameterIn == 0) d.PistonDiameterIn = 9.5f;
}

}  // namespace

Status DriverCompletion(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  const bool from_database = d.DriverFromDatabase;
  if (!from_database) AskRemainingValues(s);
  const bool q_unknown = !from_database && d.Qes == 0 && d.Qms == 0;
  // Qms stays 0 and Qts as typed when Qes is derived: the worksheet shows
  // what was known.
  if (Status status = CompleteQValuesForDesign(d, q_unknown); !status.ok()) return status;

  if (q_unknown) {
    con.Clear();
    con.PrintLine("Since you didn't know Qms, and Qes,");
    con.Print("Qms was assumed to be 4.0, thus Qes is calculated from Qts as ");
    con.PrintNumber(d.Qes);
    con.NewLine();
  }
  ComputeDerivedDriver(d);
  return CheckDriverValues(d);
}

}  // namespace sono
