// System order, box and equalizer entry. EntryMode decides which questions a
// pass asks; a question not asked keeps the value of the previous pass, and
// every accepted answer is the default of the next one.
#include <cmath>

#include "model/driver_values.h"
#include "model/simulation.h"
#include "sonomain/driver/entry_screens.h"

namespace sono {

namespace {

// Asks until the answer (0 taking `default_value`) lies in [low, high].
float AskInRange(Console& con, const char* prompt, float default_value, float low, float high) {
  for (;;) {
    float v = con.InputNumber(prompt, Ask::kQuestion);
    if (v == 0) v = default_value;
    if (v >= low && v <= high) return v;
  }
}

void AskBoxVolume(Session& s) {
  DesignState& d = s.state;
  d.Vb = AskInRange(s.console, "BOX VOLUME (Ft^3)        ", d.DefaultVb, 0, 20);
  d.DefaultVb = d.Vb;
}

void AskVentFrequency(Session& s) {
  DesignState& d = s.state;
  const float default_fb = d.SystemOrder == 6 ? d.DefaultFbOrder6 : d.DefaultFb;
  d.Fb = AskInRange(s.console, "BOX VENT FREQUENCY (Hz.) ", default_fb, 10, 150);
  d.DefaultFb = d.Fb;
  d.DefaultFbOrder6 = d.Fb;
}

void AskEqualizerDamping(Session& s) {
  DesignState& d = s.state;
  d.EqDamping = AskInRange(s.console, "EQ Damping Coefficient  (D=.52 ==> 6 dB boost.) ", d.DefaultEqDamping, 0.1f,
                           1.8f);
  d.DefaultEqDamping = d.EqDamping;
}

void AskEqualizerFrequency(Session& s) {
  DesignState& d = s.state;
  const float default_hz = d.SystemOrder == 6 ? d.DefaultEqFrequencyOrder6 : d.DefaultEqFrequency;
  d.EqFrequency = AskInRange(s.console, "EQ Center Frequency (Hz.) ", default_hz, 5, 200);
  d.DefaultEqFrequency = d.EqFrequency;
  d.DefaultEqFrequencyOrder6 = d.EqFrequency;
}

// The box step and the equalizer step; then the simulation.
Screen BoxAndEqualizer(Session& s) {
  DesignState& d = s.state;
  const EntryMode mode = d.Mode;
  const float order = d.SystemOrder;
  if (!IsClosedBox(order)) {
    if (mode != EntryMode::ChangeEqualizer) {
      AskBoxVolume(s);
      AskVentFrequency(s);
    }
  } else if (mode == EntryMode::ChangeBox || mode == EntryMode::ChangeAll) {
    // The first pass of a closed box takes Vb from the ideal alignment.
    AskBoxVolume(s);
  }

  if (!HasEqualizer(order)) return Screen::kSimulation;
  if (!AsksEqualizerFrequencyOnly(order)) {
    if (mode == EntryMode::ChangeBox) return Screen::kSimulation;
    AskEqualizerDamping(s);
  }
  AskEqualizerFrequency(s);
  return Screen::kSimulation;
}

}  // namespace

Screen OrderStep(Session& s) {
  DesignState& d = s.state;
  if (d.Mode == EntryMode::ChangeEqualizer) return BoxAndEqualizer(s);
  Console& con = s.console;
  const float ebp = EfficiencyBandwidthProduct(d.Fs, d.Qes);
  const char* suggested = SuggestedOrder(ebp) == 2 ? "2nd" : "4th";
  con.PrintLine();
  con.PrintLine("Efficiency Bandwidth Product...(Fs/Qes)");
  con.Print("EBP IS ");
  con.SetForeground(d.ChoicesColour);
  con.PrintNumber(ebp);
  con.SetForeground(d.PromptColour);
  con.Print(", which suggests a ");
  con.Print(suggested);
  con.PrintLine(" order system.");
  con.PrintLine();
  d.SystemOrder = con.InputNumber("Enter System Order =>", Ask::kNoQuestion);
  if (d.SystemOrder == 0) d.SystemOrder = d.DefaultOrder;
  // Before the check: a wrong order becomes the default of the repeat.
  d.DefaultOrder = d.SystemOrder;
  return Screen::kOrderCheck;
}

Screen OrderCheck(Session& s) {
  const float order = s.state.SystemOrder;
  if (order < 2 || order > 6) return Screen::kOrderStep;
  return BoxAndEqualizer(s);
}

}  // namespace sono
