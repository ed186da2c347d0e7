// The lumped-element circuit of a driver in a closed or vented box with box
// leakage, and the equalizer in front of it, evaluated at one frequency in
// double precision.
//
// With s = j w, ws = 2 pi Fs, wb = 2 pi Fb, alpha = Vas / Vb, QL the leakage Q:
//   N(s) = (s^2 + ws/Qts s + ws^2) (s^2 + wb/QL s + wb^2) + alpha ws^2 s^2
// is the box's denominator (Qts the design's, Qes Qms / (Qes + Qms) for a
// completed driver), and
//   box response       H = s^4 / N                 (1 in the passband)
//   equalizer          E = s^2 / (s^2 + D we s + we^2)
//   cone displacement  x = (G0 / Sd) B / N    per volt at the driver
//   vent flow          Up = -G0 wb^2 s / N    per volt at the driver
//   voice coil         Z = Re + (Re ws / Qes) s B / Nm + s Le (+ its losses)
// with B = s^2 + wb/QL s + wb^2, Nm = N with Qms in place of Qts, and
// G0 = sqrt(ws^3 Vas / (Qes Re rho0 c^2)), the passband volume velocity per
// volt; the passband pressure at 1 m in half space is rho0 G0 / (2 pi) per
// volt. These are the mesh equations of Bl, Mms, Cms, Rms, Cab, Map and Ral
// solved once; Sd cancels everywhere but in the displacement.
//
// Beside them the box's other losses (Small): absorption QA, a resistance in
// series with Cab, and vent loss QP, one in series with Map. With
// a = s / (QA wr), p = wb / QP and wr the frequency the losses are referred
// to (Fb of a vented box, Fc of a closed one), the box's normalized
// admittance Yb / (s Cab) times (1 + a) s (s + p) is
//   Ny = s (s + p) + wb^2 (1 + a) + (wr / QL) (1 + a) (s + p),
// and with A = s^2 + ws/Qts s + ws^2
//   N = A Ny + alpha ws^2 (1 + a) s (s + p),   H = s^3 (s + p) / N,
//   x = (G0 / Sd) Ny / N,   Up = -G0 wb^2 (1 + a) s / N,
//   Z = Re + (Re ws / Qes) s Ny / Nm.
// Without QA and QP (a = p = 0) Ny is B and these are the equations above.
// A source resistance Rg in series with the voice coil is Re + Rg in the
// electrical damping: Qes' = Qes (Re + Rg) / Re, G0' = G0 Re / (Re + Rg),
// and Rg in series with Z. Filters before the amplifier multiply E.
#ifndef MODEL_BOX_CIRCUIT_H_
#define MODEL_BOX_CIRCUIT_H_

#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include "model/analysis_input.h"
#include "model/drive_filters.h"

namespace sono {

struct CircuitPoint {
  std::complex<double> response;  // H * E
  double box_gain = 0;            // |H|
  double eq_gain = 1;             // |E|
  // arg(H * E) as a continuous function of frequency: 0 at infinite
  // frequency, rising toward low frequencies (toward 360 degrees far below a
  // vented box's tuning, 180 for a closed box; 180 more with an equalizer).
  double phase_deg = 0;
  double group_delay_s = 0;         // -d arg(H * E) / d w
  std::complex<double> impedance;   // ohm
  double excursion_m_per_v = 0;     // |x| per rms volt at the driver, rms
  double vent_flow_m3_s_per_v = 0;  // |Up| per rms volt at the driver, rms
  // Of the enclosures with more than a vent: each passive radiator's |x|,
  // and a 6th-order bandpass's rear vent (vent_flow is its front vent).
  double radiator_excursion_m_per_v = 0;
  double rear_vent_flow_m3_s_per_v = 0;
};

// The voice coil's losses, in series with its inductance Le, as the
// impedance fit models them: L2 shunted by R2 (a lossy inductance), or
// K (j w)^n, 0 < n <= 1 (a semi-inductance); one driver's, none when 0.
struct CoilLosses {
  double l2_mh = 0, r2_ohm = 0;  // both above 0, or both 0
  double k = 0, n = 0;           // ohm s^n; K above 0 with n, or both 0

  bool any() const { return l2_mh > 0 || k > 0; }
};

// The losses ready for a sweep: their impedance at w rad/s, ohm, times
// `factor` (the drivers' wiring).
class CoilTerm {
 public:
  CoilTerm() = default;
  CoilTerm(const CoilLosses& losses, double factor);
  bool any() const { return any_; }
  std::complex<double> At(double w) const;

 private:
  bool any_ = false;
  double l2_h_ = 0, r2_ = 0, factor_ = 1, n_ = 0;
  std::complex<double> semi_;  // factor K (j)^n
};

// What the circuit takes beside the design.
struct CircuitSettings {
  double leakage_q = 7;  // referred to Fb, or to Fc for a closed box
  double le_mh = 0;
  double rg_ohm = 0;
  std::optional<double> absorption_q, vent_loss_q;  // none: no such loss
  std::vector<Section> filters;                     // before the amplifier
  CoilLosses coil;                                  // beside le_mh
};

class BoxCircuit {
 public:
  BoxCircuit(const AnalysisInput& in, double leakage_q, double le_mh);
  BoxCircuit(const AnalysisInput& in, const CircuitSettings& settings);

  CircuitPoint At(double f_hz) const;
  // |H * E|^2 alone, for searching the response: inline, as the searches
  // call it some hundred times for every box they try.
  double ResponsePower(double f_hz) const;
  // The same of a circuit with neither box losses nor filters (lossless()).
  double LosslessPower(double f_hz) const;
  bool lossless() const { return !lossy_ && filters_.empty(); }

  // Pa at 1 m per rms volt at the amplifier, in the passband.
  double passband_pressure_pa_per_v() const { return passband_pressure_; }
  // Filters before the amplifier beside the design's own equalizer.
  bool filtered() const { return !filters_.empty(); }

 private:
  // ResponsePower of the lossy box or with filters: from the whole point.
  double PointPower(double f_hz) const;
  CircuitPoint LossyAt(double w) const;
  // The filters' part of the point.
  void ApplyFilters(double w, CircuitPoint* p) const;

  bool lossy_ = false;
  double p_ = 0, inv_qa_wr_ = 0, wl_ = 0, rg_ = 0;
  std::vector<Section> filters_;
  double ws_, ws2_, ws_qts_, ws_qms_, alpha_ws2_;
  double wb2_, wb_ql_;
  bool equalized_;
  double we2_, d_we_;
  double re_, re_ws_qes_, le_h_;
  CoilTerm coil_;  // the drivers' coil losses as wired
  double x_scale_, flow_scale_, passband_pressure_;
};

inline double BoxCircuit::ResponsePower(double f_hz) const {
  return lossless() ? LosslessPower(f_hz) : PointPower(f_hz);
}

inline double BoxCircuit::LosslessPower(double f_hz) const {
  // |N|^2 of N = A B - alpha ws^2 w^2, A and B at s = j w.
  const double w = 2 * std::numbers::pi * f_hz, w2 = w * w;
  const double a_re = ws2_ - w2, a_im = ws_qts_ * w;
  const double b_re = wb2_ - w2, b_im = wb_ql_ * w;
  const double n_re = a_re * b_re - a_im * b_im - alpha_ws2_ * w2;
  const double n_im = a_re * b_im + a_im * b_re;
  double power = w2 * w2 * w2 * w2 / (n_re * n_re + n_im * n_im);
  if (equalized_) {
    const double q_re = we2_ - w2, q_im = d_we_ * w;
    power *= w2 * w2 / (q_re * q_re + q_im * q_im);
  }
  return power;
}

}  // namespace sono

#endif  // MODEL_BOX_CIRCUIT_H_
