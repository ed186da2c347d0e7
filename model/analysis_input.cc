#include "model/analysis_input.h"

#include <cmath>
#include <numbers>
#include <string>

#include "model/simulation.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
std::string Shown(double v) {
  if (std::isnan(v)) return "not a number";
  return std::isfinite(v) ? NumberDigits(v) : std::string("infinite");
}

Status MustBePositive(const char* name, double value) {
  if (std::isfinite(value) && value > 0) return Status::Ok();
  return Status::Error(std::string("Cannot analyse: ") + name + " must be above 0 (it is " + Shown(value) + ").");
}

// Two drivers when the dual-driver values were applied: a driver count other
// than 1 (a count of 0 is a design state that was never given a driver count).
bool TwoDrivers(const DesignState& d) { return d.DriverCount != 1 && d.DriverCount > 0; }

}  // namespace

Status AnalysisInputFromDesign(const DesignState& d, AnalysisInput* in) {
  AnalysisInput a;
  const struct {
    const char* name;
    float value;
  } kPositive[] = {{"Fs", d.Fs},
                   {"Qts", d.Qts},
                   {"Qes", d.Qes},
                   {"Vas", d.VasFt3},
                   {"Re", d.Re},
                   {"the power rating", d.PowerRating},
                   {"Xmax", d.XmaxIn},
                   {"the piston diameter", d.PistonDiameterIn},
                   {"the box volume Vb", d.Vb}};
  for (const auto& p : kPositive) {
    if (Status s = MustBePositive(p.name, p.value); !s.ok()) return s;
  }
  a.fs_hz = d.Fs;
  a.qts = d.Qts;
  a.qes = d.Qes;
  if (d.Qms > 0) {
    a.qms = d.Qms;
  } else {
    // Qes derived from Qts: the mechanical Q that gives Qts with it.
    if (!(d.Qts < d.Qes)) {
      return Status::Error("Cannot analyse: Qts (" + NumberDigits(d.Qts) + ") must be below Qes (" +
                           NumberDigits(d.Qes) + ") when Qms is unknown.");
    }
    a.qms = 1.0 / (1.0 / d.Qts - 1.0 / d.Qes);
  }
  if (Status s = MustBePositive("Qms", a.qms); !s.ok()) return s;
  a.vas_m3 = d.VasFt3 * kCubicMetresPerFt3;
  a.re_ohm = d.Re;
  a.power_rating_w = d.PowerRating;
  a.xmax_m = d.XmaxIn * kMetresPerIn;

  // The dual-driver values give the pair twice one driver's diameter; the
  // cones themselves are as large as one driver's.
  const bool two = TwoDrivers(d);
  const bool wired = d.DualWiring == kWiringParallel || d.DualWiring == kWiringSeries;
  const double one_diameter_m = (two && wired ? 0.5 : 1.0) * d.PistonDiameterIn * kMetresPerIn;
  const double one_area_m2 = 0.25 * kPi * one_diameter_m * one_diameter_m;
  a.piston_area_m2 = two && d.DualConfig != kDualIsobaric ? 2 * one_area_m2 : one_area_m2;
  const double model_diameter_m = d.PistonDiameterIn * kMetresPerIn;
  a.model_piston_area_m2 = 0.25 * kPi * model_diameter_m * model_diameter_m;
  a.inductance_factor = !two ? 1.0 : d.DualWiring == kWiringParallel ? 0.5 : d.DualWiring == kWiringSeries ? 2.0 : 1.0;

  a.closed = IsClosedBox(d.SystemOrder);
  a.vb_m3 = d.Vb * kCubicMetresPerFt3;
  if (a.closed) {
    a.fb_hz = a.fs_hz / 10000;
    a.default_leakage_q = 10000;
  } else {
    if (Status s = MustBePositive("the vent frequency Fb", d.Fb); !s.ok()) return s;
    a.fb_hz = d.Fb;
    a.default_leakage_q = 7;
  }

  a.equalized = HasEqualizer(d.SystemOrder);
  if (a.equalized) {
    if (Status s = MustBePositive("the equalizer frequency", d.EqFrequency); !s.ok()) return s;
    if (IsSecondOrderEqualizerModel(d.SystemOrder)) {
      if (Status s = MustBePositive("the equalizer D", d.EqDamping); !s.ok()) return s;
      a.eq_corner_hz = d.EqFrequency;
      a.eq_damping = d.EqDamping;
    } else {
      a.eq_corner_hz = d.EqFrequency / 10000.0;
      a.eq_damping = 10000;
    }
  }
  *in = a;
  return Status::Ok();
}

}  // namespace sono
