#include "model/vent_table.h"

#include <cmath>

#include "model/simulation.h"
#include "records/number_format.h"

namespace sono {

namespace {

// Tested in this order on the rounded values.
VentVerdict Judge(float length_in, float mach, float depth_in) {
  if (length_in < 0) return VentVerdict::kNo;
  if (mach > 0.15f) return VentVerdict::kTooFast;
  if (mach > 0.08f) return VentVerdict::kOk;
  if (length_in > 0.75f && depth_in - 1.75f > length_in) return VentVerdict::kBest;
  return VentVerdict::kBlank;
}

}  // namespace

const char* VentVerdictText(VentVerdict v, bool dual) {
  switch (v) {
    case VentVerdict::kNo: return "NO !";
    case VentVerdict::kTooFast: return dual ? "Use Larger" : "Use Dual";
    case VentVerdict::kOk: return "O.K.";
    case VentVerdict::kBest: return "Best";
    case VentVerdict::kBlank: break;
  }
  return "";
}

std::string VentTableProblem(const DesignState& d) {
  auto bad = [](float v) { return !std::isfinite(v) || !(v > 0); };
  if (bad(d.Vb)) return "the box volume Vb must be above 0 (it is " + NumberDigits(d.Vb) + ")";
  if (bad(d.Fb)) return "the vent frequency Fb must be above 0 (it is " + NumberDigits(d.Fb) + ")";
  if (bad(d.Fs) || bad(d.VasFt3) || bad(d.ComplianceRatio) || bad(d.TuningRatio) ||
      !std::isfinite(d.PeakVentFlow)) {
    return "this design has not been simulated";
  }
  // A box far too small for its driver (an alignment loaded from a record
  // that holds almost nothing there) puts the lengths out of range.
  const VentTable t = ComputeVentTable(d);
  for (const VentRow& r : t.rows) {
    if (!std::isfinite(r.length_in) || !std::isfinite(r.dual_length_in) || !std::isfinite(r.mach) ||
        !std::isfinite(r.dual_mach)) {
      return "the box volume Vb " + NumberDigits(d.Vb) + " gives no vent lengths";
    }
  }
  return "";
}

float VentLengthIn(const DesignState& d, float x) {
  // 2124 x^2 / (Fb^2 Vb) - 0.732 x.
  const float alpha = d.ComplianceRatio, h = d.TuningRatio;
  return 2124.0f * powf(x, 2.0f) * alpha / (powf(h * d.Fs, 2.0f) * d.VasFt3) - 0.732f * x;
}

bool VentFitsBox(float length_in, float height_in) { return length_in <= height_in - kVentClearanceIn; }

VentTable ComputeVentTable(const DesignState& d) {
  VentTable t;
  // The edge of a cube of the box volume, in inches.
  const float edge = powf(1728.0f * d.Vb, 0.3333334f);
  t.width_in = RoundTo2(edge);
  t.height_in = RoundTo2(1.62f * edge);
  t.depth_in = RoundTo2(0.62f * edge);

  auto length_in = [&](float x) { return VentLengthIn(d, x); };
  for (int row = 0; row < kVentRows; ++row) {
    VentRow& r = t.rows[row];
    r.diameter_in = 1.0f + 0.5f * row;
    // Two vents of diameter D have the area of one of diameter 2D.
    const float dual_diameter = sqrtf(16.0f * powf(r.diameter_in / 2.0f, 2.0f));
    r.length_in = RoundTo2(length_in(r.diameter_in));
    r.dual_length_in = RoundTo2(0.5f * length_in(dual_diameter));
    r.mach = RoundTo3(4.85f * d.PeakVentFlow / powf(r.diameter_in, 2.0f));
    r.dual_mach = RoundTo3(4.85f * d.PeakVentFlow / powf(dual_diameter, 2.0f));
    r.verdict = Judge(r.length_in, r.mach, t.depth_in);
    r.dual_verdict = Judge(r.dual_length_in, r.dual_mach, t.depth_in);
  }
  return t;
}

}  // namespace sono
