#include "sonoweb/vent_table.h"

#include <cmath>

#include "model/simulation.h"

namespace sono {

namespace {

// Tested in this order on the rounded values; `blank` is the text of a pipe
// with nothing to say.
std::string Judge(float length_in, float mach, float depth_in, const char* too_fast, const char* blank) {
  if (length_in < 0) return "NO !";
  if (mach > 0.15f) return too_fast;
  if (mach > 0.08f) return "O.K.";
  if (length_in > 0.75f && depth_in - 1.75f > length_in) return "Best";
  return blank;
}

}  // namespace

VentTable ComputeVentTable(const DesignState& d) {
  VentTable t;
  // The edge of a cube of the box volume, in inches.
  const float edge = powf(1728.0f * d.Vb, 0.3333334f);
  t.width_in = RoundTo2(edge);
  t.height_in = RoundTo2(1.62f * edge);
  t.depth_in = RoundTo2(0.62f * edge);
  const float alpha = d.ComplianceRatio, h = d.TuningRatio;
  // Vent length for an internal diameter x: 2124 x^2 / (Fb^2 Vb) - 0.732 x.
  auto length_in = [&](float x) {
    return 2124.0f * powf(x, 2.0f) * alpha / (powf(h * d.Fs, 2.0f) * d.VasFt3) - 0.732f * x;
  };
  for (int row = 0; row < 9; ++row) {
    VentRow r;
    r.diameter_in = 1.0f + 0.5f * row;
    // Two vents of diameter D have the area of one of diameter 2D.
    const float dual_diameter = sqrtf(16.0f * powf(r.diameter_in / 2.0f, 2.0f));
    r.length_in = RoundTo2(length_in(r.diameter_in));
    r.dual_length_in = RoundTo2(0.5f * length_in(dual_diameter));
    r.mach = RoundTo3(4.85f * d.PeakVentFlow / powf(r.diameter_in, 2.0f));
    r.dual_mach = RoundTo3(4.85f * d.PeakVentFlow / powf(dual_diameter, 2.0f));
    r.verdict = Judge(r.length_in, r.mach, t.depth_in, "Use Dual", "");
    r.dual_verdict = Judge(r.dual_length_in, r.dual_mach, t.depth_in, "Use Larger", "");
    t.rows.push_back(r);
  }
  return t;
}

}  // namespace sono
