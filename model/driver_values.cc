#include "model/driver_values.h"

#include <cmath>

namespace sono {

void ApplyDualDrivers(DesignState& d) {
  // The equivalent diameter is twice the single one (sqrt(16 * (D/2)^2)),
  // not the sqrt(2) times that twice the area would give: that is the rule
  // the program's designs are made with.
  if (d.DualWiring == 1 || d.DualWiring == 2) {
    d.Re = d.DualWiring == 1 ? 0.5f * d.Re : d.Re + d.Re;
    const float half = 0.5f * d.PistonDiameterIn;
    d.PistonDiameterIn = std::sqrt(16.0f * (half * half));
    d.PowerRating = 2 * d.PowerRating;
  }
  d.VasFt3 = d.DualConfig == 3 ? 0.5f * d.VasFt3 : 2 * d.VasFt3;
}

void ApplyIdealAlignment(DesignState& d, const IdealAlignment& ideal) {
  d.Vb = ideal.vb_ft3;
  d.DefaultVb = d.Vb;
  d.IdealF3 = ideal.f3_hz;
  d.Fb = ideal.fb_hz;
  d.DefaultFb = d.Fb;
  d.Mode = EntryMode::FirstPass;
  // A loaded alignment keeps its own order, equalizer and 6th-order defaults.
  if (d.AlignmentLoaded == 1) return;
  d.DefaultOrder = 4;
  d.DefaultEqFrequency = d.Fb;
  d.DefaultEqDamping = 0.52f;
  d.DefaultFbOrder6 = d.Fb - 0.25f * d.Fb;
  d.DefaultEqFrequencyOrder6 = d.Fb;
}

Status CompleteQValuesForDesign(DesignState& d, bool q_unknown) {
  if (Status status = CheckDriverEntry(d, q_unknown); !status.ok()) return status;
  if (q_unknown) {
    d.Qes = QesFromQts(d.Qts);
  } else {
    d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  }
  return Status::Ok();
}

}  // namespace sono
