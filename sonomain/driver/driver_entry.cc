// The rest of a hand-typed driver, and the Q values and driver quantities the
// model needs.
#include "model/driver_values.h"
#include "model/simulation.h"
#include "sonomain/driver/entry_screens.h"

namespace sono {

namespace {

// A value whose 0 means "not known" or "the default": only a negative one
// is refused.
std::function<std::optional<std::string>(float)> NotNegative(const char* name) {
  return [name](float v) -> std::optional<std::string> {
    if (v >= 0) return std::nullopt;
    return std::string(name) + " must be above 0.";
  };
}

void AskRemainingValues(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.PrintLine();
  con.PrintLine("Enter zero (0) for Qms & Qes if not known.");
  d.Qes = AskDriverValue(s, 0, " Driver ELECTRICAL Q (Qes)       ", NotNegative("Qes"));
  // Qts comes from both or, with both unknown, from the typed Qts alone.
  d.Qms = AskDriverValue(s, 0, " Driver MECHANICAL Q (Qms)       ", [&](float qms) -> std::optional<std::string> {
    if (d.Qes == 0 && qms != 0) return std::string("Qes is 0 (not known), so Qms must be 0 too.");
    if (d.Qes != 0 && !(qms > 0)) return std::string("With a Qes, Qms must be above 0.");
    return std::nullopt;
  });
  d.PowerRating = AskDriverValue(s, 0, " Driver THERMAL POWER RATING  (W)       ", NotNegative("The power rating"));
  if (d.PowerRating == 0) d.PowerRating = 75;
  // Row 9 is a fixed place: on the screen left by the ideal alignment the
  // Xmax question stands over the line printed there before.
  for (;;) {
    d.XmaxIn = AskDriverValue(s, 9, " Driver PEAK EXCURSION in inches.(Xmax) ", NotNegative("Xmax"));
    if (d.XmaxIn != 0) break;
    d.XmaxMm = AskDriverValue(s, 9, " Driver PEAK EXCURSION in mm.    (Xmax) ", NotNegative("Xmax"));
    d.XmaxIn = d.XmaxMm * kMmToIn;
    if (d.XmaxMm != 0) break;
  }
  d.Re = AskDriverValue(s, 0, " Driver D.C. RESISTANCE (Re)            ", NotNegative("Re"));
  if (d.Re == 0) d.Re = 5.5f;
  d.PistonDiameterIn = AskDriverValue(s, 0, " Driver PISTON DIAMETER IN INCHES       ", NotNegative("The piston diameter"));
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
