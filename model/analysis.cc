#include "model/analysis.h"

#include <cmath>
#include <numbers>
#include <string>

#include "model/box_circuit.h"
#include "model/true_cutoff.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
// 20 log10(x) = kDbPerNeper ln(x); the natural logarithm is the quicker one.
const double kDbPerNeper = 20 / std::log(10.0);
const double kSqrt2 = std::sqrt(2.0);

Status Refuse(const std::string& what) { return Status::Error("Cannot analyse: " + what); }

bool Positive(double v) { return std::isfinite(v) && v > 0; }

std::string Shown(double v) { return std::isfinite(v) ? NumberDigits(v) : std::string("not a number"); }

Status CheckOptions(const AnalysisInput& in, const AnalysisOptions& o) {
  if (o.input_power_w && !Positive(*o.input_power_w)) {
    return Refuse("the input power must be above 0 W (it is " + Shown(*o.input_power_w) + ").");
  }
  if (o.vent_diameter_m) {
    if (!Positive(*o.vent_diameter_m)) {
      return Refuse("the vent diameter must be above 0 (it is " + Shown(*o.vent_diameter_m) + " m).");
    }
    if (in.closed) return Refuse("a closed box has no vent to give an air speed for.");
    if (!o.input_power_w) return Refuse("the vent air speed needs an input power.");
  }
  if (!(std::isfinite(o.le_mh) && o.le_mh >= 0)) {
    return Refuse("the voice-coil inductance must be 0 mH or more (it is " + Shown(o.le_mh) + ").");
  }
  if (o.leakage_q && !Positive(*o.leakage_q)) {
    return Refuse("the leakage Q must be above 0 (it is " + Shown(*o.leakage_q) + ").");
  }
  return Status::Ok();
}

// The largest value of `v` and its frequency.
void Largest(const std::vector<double>& v, const std::vector<double>& f, std::optional<double>* value,
             std::optional<double>* at_hz) {
  if (v.empty()) return;
  size_t best = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] > v[best]) best = i;
  }
  *value = v[best];
  *at_hz = f[best];
}

}  // namespace

Status Analyze(const AnalysisInput& in, const AnalysisOptions& options, Analysis* out) {
  if (Status s = CheckOptions(in, options); !s.ok()) return s;
  Analysis a;
  if (Status s = GridFrequencies(options.grid, &a.frequency_hz); !s.ok()) return s;
  a.leakage_q = options.leakage_q.value_or(in.default_leakage_q);
  const BoxCircuit circuit(in, a.leakage_q, options.le_mh);

  const size_t n = a.frequency_hz.size();
  for (auto* v : {&a.response_db, &a.phase_deg, &a.group_delay_ms, &a.impedance_ohm, &a.impedance_phase_deg,
                  &a.max_spl_peak_db, &a.max_power_peak_w}) {
    v->reserve(n);
  }
  a.response.reserve(n);
  const bool at_power = options.input_power_w.has_value();
  const bool vent = options.vent_diameter_m.has_value();
  const double vin = at_power ? std::sqrt(*options.input_power_w * in.re_ohm) : 0;
  if (at_power) {
    for (auto* v : {&a.spl_db, &a.driver_power_w, &a.excursion_mm}) v->reserve(n);
  }
  const double vent_area_m2 = vent ? 0.25 * kPi * *options.vent_diameter_m * *options.vent_diameter_m : 0;
  if (vent) a.vent_velocity_m_s.reserve(n);

  // Pressure per volt over the reference: SPL = 20 log10(k |H E| V).
  const double k = circuit.passband_pressure_pa_per_v() / kReferencePressurePa;
  const double rated_v = std::sqrt(in.power_rating_w * in.re_ohm);
  // SPL at the power is the response level raised by the drive's level.
  const double drive_db = at_power ? 20 * std::log10(k * vin) : 0;
  for (double f : a.frequency_hz) {
    const CircuitPoint p = circuit.At(f);
    const double gain = p.box_gain * p.eq_gain;
    a.response.push_back(p.response);
    a.response_db.push_back(kDbPerNeper * std::log(gain));
    a.phase_deg.push_back(p.phase_deg);
    a.group_delay_ms.push_back(1000 * p.group_delay_s);
    const double z_re = p.impedance.real(), z_im = p.impedance.imag();
    a.impedance_ohm.push_back(std::sqrt(z_re * z_re + z_im * z_im));
    // The real part of a passive impedance is positive.
    a.impedance_phase_deg.push_back(kRadToDeg * std::atan(z_im / z_re));

    // The limits at the driver; a tie is thermal, as in the design model.
    const double excursion_v = in.xmax_m / (kSqrt2 * p.excursion_m_per_v);
    const double driver_v = excursion_v < rated_v ? excursion_v : rated_v;
    const double max_in_v = driver_v / p.eq_gain;
    a.max_power_peak_w.push_back(max_in_v * max_in_v / in.re_ohm);
    a.max_spl_peak_db.push_back(kDbPerNeper * std::log(k * p.box_gain * driver_v));

    if (!at_power) continue;
    const double v = vin * p.eq_gain;
    a.spl_db.push_back(a.response_db.back() + drive_db);
    a.driver_power_w.push_back(v * v / in.re_ohm);
    a.excursion_mm.push_back(1000 * kSqrt2 * p.excursion_m_per_v * v);
    if (vent) a.vent_velocity_m_s.push_back(kSqrt2 * p.vent_flow_m3_s_per_v * v / vent_area_m2);
  }

  const double kLevels[] = {-3, -6, -10};
  std::optional<double> cutoffs[3];
  FindTrueCutoffs(circuit, a.frequency_hz.front(), a.frequency_hz.back(), kLevels, cutoffs, 3);
  a.f3_hz = cutoffs[0];
  a.f6_hz = cutoffs[1];
  a.f10_hz = cutoffs[2];
  Largest(a.excursion_mm, a.frequency_hz, &a.max_excursion_mm, &a.max_excursion_hz);
  Largest(a.vent_velocity_m_s, a.frequency_hz, &a.max_vent_velocity_m_s, &a.max_vent_velocity_hz);
  *out = std::move(a);
  return Status::Ok();
}

Status AnalyzeDesign(const DesignState& d, const AnalysisOptions& options, Analysis* out) {
  AnalysisInput in;
  if (Status s = AnalysisInputFromDesign(d, &in); !s.ok()) return s;
  return Analyze(in, options, out);
}

}  // namespace sono
