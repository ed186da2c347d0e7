// The closing screen of a vented design: box proportions 1.62 : 1 : 0.62 and
// the vent lengths for nine PVC pipe sizes, one vent and two, with the air
// speed in the vent as a Mach number.
#include <cmath>
#include <string>

#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/outputs/vent_lengths.h"

namespace sono {

namespace {

constexpr int kRed = 4, kLightGreen = 10, kYellow = 14;

struct Verdict {
  const char* text;
  int colour;
};

// Tested in this order on the rounded values; `blank` is the text of a pipe
// with nothing to say.
Verdict Judge(float length_in, float mach, float depth_in, const char* too_fast, const char* blank) {
  if (length_in < 0) return {"NO !", kRed};
  if (mach > 0.15f) return {too_fast, kYellow};
  if (mach > 0.08f) return {"O.K.", kYellow};
  if (length_in > 0.75f && depth_in - 1.75f > length_in) return {"Best", kLightGreen};
  return {blank, kYellow};
}

// What the table needs of the last run; the lengths divide by all of it.
std::string UnusableValue(const DesignState& d) {
  auto bad = [](float v) { return !std::isfinite(v) || !(v > 0); };
  if (bad(d.Vb)) return "the box volume Vb must be above 0 (it is " + NumberDigits(d.Vb) + ")";
  if (bad(d.Fb)) return "the vent frequency Fb must be above 0 (it is " + NumberDigits(d.Fb) + ")";
  if (bad(d.Fs) || bad(d.VasFt3) || bad(d.ComplianceRatio) || bad(d.TuningRatio) ||
      !std::isfinite(d.PeakVentFlow)) {
    return "this design has not been simulated";
  }
  return "";
}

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
  if (std::string why = UnusableValue(d); !why.empty()) {
    s.SetColour(d.ChoicesColour);
    con.PrintLine("Cannot show the vent lengths: " + why + ".");
    Closing(s);
    return Screen::kOpeningMenu;
  }

  // The edge of a cube of the box volume, in inches.
  const float edge = powf(1728.0f * d.Vb, 0.3333334f);
  const float width_in = RoundTo2(edge);
  const float height_in = RoundTo2(1.62f * edge);
  const float depth_in = RoundTo2(0.62f * edge);

  s.SetColour(d.PromptColour);
  con.Column(10);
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
  con.PrintNumber(height_in);
  con.Print(" in.   WIDTH= ");
  con.PrintNumber(width_in);
  con.Print(" in.   DEPTH= ");
  con.PrintNumber(depth_in);
  con.PrintLine(" in.");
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

  const float alpha = d.ComplianceRatio, h = d.TuningRatio;
  // Vent length for an internal diameter x: 2124 x^2 / (Fb^2 Vb) - 0.732 x.
  auto length_in = [&](float x) {
    return 2124.0f * powf(x, 2.0f) * alpha / (powf(h * d.Fs, 2.0f) * d.VasFt3) - 0.732f * x;
  };
  for (int row = 0; row < 9; ++row) {
    const float diameter = 1.0f + 0.5f * row;
    // Two vents of diameter D have the area of one of diameter 2D.
    const float dual_diameter = sqrtf(16.0f * powf(diameter / 2.0f, 2.0f));
    const float vent_length = RoundTo2(length_in(diameter));
    const float dual_length = RoundTo2(0.5f * length_in(dual_diameter));
    const float vent_mach = RoundTo3(4.85f * d.PeakVentFlow / powf(diameter, 2.0f));
    const float dual_mach = RoundTo3(4.85f * d.PeakVentFlow / powf(dual_diameter, 2.0f));

    const Verdict one = Judge(vent_length, vent_mach, depth_in, "Use Dual", "    ");
    con.SetColour(one.colour, 0, d.BorderColour);
    con.Column(4);
    con.PrintNumber(diameter);
    con.Column(19);
    con.PrintNumber(vent_length);
    con.Column(30);
    con.PrintNumber(vent_mach);
    con.Column(37);
    con.Print(one.text);
    con.Column(45);
    con.Print("|");

    const Verdict two = Judge(dual_length, dual_mach, depth_in, "Use Larger", "   ");
    con.SetColour(two.colour, 0, d.BorderColour);
    con.Column(50);
    con.PrintNumber(dual_length);
    con.Column(61);
    con.PrintNumber(dual_mach);
    con.Column(69);
    con.PrintLine(two.text);
  }
  Closing(s);
  return Screen::kOpeningMenu;
}

}  // namespace sono
