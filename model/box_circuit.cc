#include "model/box_circuit.h"

#include <cmath>
#include <numbers>

#include "model/units.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;

// Complex products written out: the library's division guards against
// overflow at a cost the sweep does not need to pay at these magnitudes.
struct C {
  double re, im;
};
C Mul(C a, C b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
double Norm(C a) { return a.re * a.re + a.im * a.im; }

// The argument in [0, 2 pi). atan is about twice as quick as atan2.
double ArgFrom0(C p) {
  if (p.re > 0) {
    const double a = std::atan(p.im / p.re);
    return a < 0 ? a + 2 * kPi : a;
  }
  if (p.re < 0) return std::atan(p.im / p.re) + kPi;
  return p.im > 0 ? 0.5 * kPi : p.im < 0 ? 1.5 * kPi : 0;
}

// The quadrant of p, 0 to 3 counterclockwise from the positive real axis.
int Quadrant(C p) {
  if (p.im >= 0) return p.re > 0 ? 0 : 1;
  return p.re < 0 ? 2 : 3;
}

// The value of a Hurwitz polynomial at j w has an argument that rises
// monotonically from 0 at w = 0 toward degree * 90 degrees, so it is
// continuous in w as the principal value of the quartic N is in [0, 2 pi).
// Of N times the equalizer's quadratic Q the argument lies within 90 degrees
// of the middle of the two quadrants' range, which settles the turn.
double ArgOfProduct(C n, C q) {
  const double center = 0.5 * kPi * (Quadrant(n) + Quadrant(q) + 1);
  const double a = ArgFrom0(Mul(n, q));
  return a + 2 * kPi * std::round((center - a) / (2 * kPi));
}

}  // namespace

CoilTerm::CoilTerm(const CoilLosses& losses, double factor) : any_(losses.any()), factor_(factor) {
  if (losses.l2_mh > 0) {
    l2_h_ = losses.l2_mh * 1e-3;
    r2_ = losses.r2_ohm;
  } else if (losses.k > 0) {
    n_ = losses.n;
    semi_ = std::polar(factor * losses.k, losses.n * 0.5 * kPi);
  }
}

std::complex<double> CoilTerm::At(double w) const {
  if (l2_h_ > 0) {
    // j x R2 / (R2 + j x), x = w L2.
    const double x = w * l2_h_, scale = factor_ * r2_ / (r2_ * r2_ + x * x);
    return {x * x * scale, x * r2_ * scale};
  }
  // K (j w)^n = K j^n w^n.
  return semi_ * std::pow(w, n_);
}

BoxCircuit::BoxCircuit(const AnalysisInput& in, double leakage_q, double le_mh)
    : BoxCircuit(in, CircuitSettings{leakage_q, le_mh, 0, std::nullopt, std::nullopt, {}, {}}) {}

BoxCircuit::BoxCircuit(const AnalysisInput& in, const CircuitSettings& settings) {
  const double leakage_q = settings.leakage_q, le_mh = settings.le_mh;
  ws_ = 2 * kPi * in.fs_hz;
  ws2_ = ws_ * ws_;
  ws_qts_ = ws_ / in.qts;
  ws_qms_ = ws_ / in.qms;
  alpha_ws2_ = in.vas_m3 / in.vb_m3 * ws2_;
  const double wb = 2 * kPi * in.fb_hz;
  wb2_ = wb * wb;
  wb_ql_ = wb / leakage_q;
  equalized_ = in.equalized;
  const double we = 2 * kPi * in.eq_corner_hz;
  we2_ = we * we;
  d_we_ = in.eq_damping * we;
  re_ = in.re_ohm;
  re_ws_qes_ = in.re_ohm * ws_ / in.qes;
  le_h_ = le_mh * 1e-3 * in.inductance_factor;
  coil_ = CoilTerm(settings.coil, in.inductance_factor);
  const double g0 =
      std::sqrt(ws2_ * ws_ * in.vas_m3 / (in.qes * in.re_ohm * kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS));
  x_scale_ = g0 / in.piston_area_m2;
  flow_scale_ = g0 * wb2_;
  passband_pressure_ = kAirDensityKgM3 * g0 / (2 * kPi);

  // A closed box's leak, and its absorption, are referred to Fc: the
  // described closed box's stand-in vent at Fs / 10000 is no reference.
  const double wr = in.closed ? ws_ * std::sqrt(1 + in.vas_m3 / in.vb_m3) : wb;
  if (in.closed && leakage_q != in.default_leakage_q) wb_ql_ = wr / leakage_q;
  if (settings.rg_ohm > 0) {
    // Qes' = Qes (Re + Rg) / Re in the total Q; the drive per amplifier volt
    // falls by Re / (Re + Rg).
    const double ratio = (in.re_ohm + settings.rg_ohm) / in.re_ohm;
    ws_qts_ = ws_ / in.qms + ws_ / (in.qes * ratio);
    x_scale_ /= ratio;
    flow_scale_ /= ratio;
    passband_pressure_ /= ratio;
    rg_ = settings.rg_ohm;
  }
  if (settings.absorption_q || settings.vent_loss_q) {
    lossy_ = true;
    inv_qa_wr_ = settings.absorption_q ? 1 / (*settings.absorption_q * wr) : 0;
    p_ = settings.vent_loss_q && !in.closed ? wb / *settings.vent_loss_q : 0;
  }
  wl_ = wb_ql_;
  filters_ = settings.filters;
}

CircuitPoint BoxCircuit::LossyAt(double w) const {
  using Cx = std::complex<double>;
  const Cx s(0, w);
  const Cx one_a(1, w * inv_qa_wr_), sp(p_, w);
  const Cx ny = s * sp + wb2_ * one_a + wl_ * one_a * sp;
  const Cx m = one_a * s * sp;
  const Cx a(ws2_ - w * w, ws_qts_ * w), am(ws2_ - w * w, ws_qms_ * w);
  const Cx n = a * ny + alpha_ws2_ * m;
  const Cx nm = am * ny + alpha_ws2_ * m;
  CircuitPoint pt;
  const Cx h = s * s * s * sp / n;
  pt.box_gain = std::abs(h);
  pt.response = h;
  // Ny' and M' by s, for d arg N / d w = Re(N' / N).
  const Cx dny = 2.0 * s + p_ + wb2_ * inv_qa_wr_ + wl_ * (sp * inv_qa_wr_ + one_a);
  const Cx dm = s * sp * inv_qa_wr_ + one_a * (2.0 * s + p_);
  const Cx dn = Cx(ws_qts_, 2 * w) * ny + a * dny + alpha_ws2_ * dm;
  pt.group_delay_s = (dn / n).real() - p_ / (p_ * p_ + w * w);
  const C nc{n.real(), n.imag()};
  pt.phase_deg = (1.5 * kPi + std::atan2(w, p_) - ArgFrom0(nc)) * kRadToDeg;
  const Cx z = re_ws_qes_ * s * ny / nm;
  pt.impedance = {re_ + rg_ + z.real(), z.imag() + w * le_h_};
  if (coil_.any()) pt.impedance += coil_.At(w);
  const double inv_n = 1 / std::abs(n);
  pt.excursion_m_per_v = x_scale_ * std::abs(ny) * inv_n;
  pt.vent_flow_m3_s_per_v = flow_scale_ * w * std::abs(one_a) * inv_n;
  return pt;
}

void BoxCircuit::ApplyFilters(double w, CircuitPoint* p) const {
  const double w2 = w * w;
  double phase = 0;
  for (const Section& f : filters_) {
    const C num{f.n0 - f.n2 * w2, f.n1 * w}, den{f.d0 - w2, f.d1 * w};
    const double inv_den = 1 / Norm(den);
    // num / den = num conj(den) / |den|^2.
    const std::complex<double> ratio((num.re * den.re + num.im * den.im) * inv_den,
                                     (num.im * den.re - num.re * den.im) * inv_den);
    p->response *= ratio;
    p->eq_gain *= std::sqrt(Norm(num) * inv_den);
    // Both quadratics have arguments from 0 to 180 degrees.
    phase += ArgFrom0(num) - ArgFrom0(den);
    // d arg (c - n2 w^2 + j b w) / d w = b (c + n2 w^2) / |q|^2.
    p->group_delay_s += f.d1 * (f.d0 + w2) * inv_den;
    const double num_norm = Norm(num);
    if (num_norm > 0) p->group_delay_s -= f.n1 * (f.n0 + f.n2 * w2) / num_norm;
  }
  p->phase_deg += phase * kRadToDeg;
}

double BoxCircuit::PointPower(double f_hz) const {
  const CircuitPoint p = At(f_hz);
  return p.box_gain * p.box_gain * p.eq_gain * p.eq_gain;
}

CircuitPoint BoxCircuit::At(double f_hz) const {
  CircuitPoint p;
  const double w = 2 * kPi * f_hz, w2 = w * w, w4 = w2 * w2;
  if (lossy_) {
    p = LossyAt(w);
    if (equalized_) {
      const C q{we2_ - w2, d_we_ * w};
      const double inv_q_norm = 1 / Norm(q);
      p.response *= std::complex<double>(-w2 * q.re * inv_q_norm, w2 * q.im * inv_q_norm);
      p.eq_gain = w2 * std::sqrt(inv_q_norm);
      p.phase_deg += (kPi - ArgFrom0(q)) * kRadToDeg;
      p.group_delay_s += (d_we_ * q.re + 2 * w * q.im) * inv_q_norm;
    }
    ApplyFilters(w, &p);
    return p;
  }
  const C a{ws2_ - w2, ws_qts_ * w};
  const C am{ws2_ - w2, ws_qms_ * w};
  const C b{wb2_ - w2, wb_ql_ * w};
  C n = Mul(a, b);
  n.re -= alpha_ws2_ * w2;
  C nm = Mul(am, b);
  nm.re -= alpha_ws2_ * w2;
  const double inv_n_norm = 1 / Norm(n), inv_n_abs = std::sqrt(inv_n_norm);

  // H = w^4 / N = w^4 conj(N) / |N|^2.
  std::complex<double> h(w4 * n.re * inv_n_norm, -w4 * n.im * inv_n_norm);
  p.box_gain = w4 * inv_n_abs;
  // d arg N / d w = Re(N'(s) / N(s)), N' = A' B + A B' + 2 alpha ws^2 s.
  C dn = Mul(C{ws_qts_, 2 * w}, b);
  const C adb = Mul(a, C{wb_ql_, 2 * w});
  dn.re += adb.re;
  dn.im += adb.im + 2 * alpha_ws2_ * w;
  double delay = (dn.re * n.re + dn.im * n.im) * inv_n_norm;
  // The numerator s^4 (s^6 with the equalizer) leads by 360 (540) degrees.
  double phase;
  if (equalized_) {
    const C q{we2_ - w2, d_we_ * w};
    const double inv_q_norm = 1 / Norm(q);
    // E = -w^2 / Q = -w^2 conj(Q) / |Q|^2.
    h *= std::complex<double>(-w2 * q.re * inv_q_norm, w2 * q.im * inv_q_norm);
    p.eq_gain = w2 * std::sqrt(inv_q_norm);
    phase = 3 * kPi - ArgOfProduct(n, q);
    delay += (d_we_ * q.re + 2 * w * q.im) * inv_q_norm;
  } else {
    phase = 2 * kPi - ArgFrom0(n);
  }
  p.response = h;
  p.phase_deg = phase * kRadToDeg;
  p.group_delay_s = delay;

  // Z = Re + (Re ws / Qes) j w B / Nm + j w Le.
  const C jwb{-w * b.im, w * b.re};
  const double inv_nm_norm = re_ws_qes_ / Norm(nm);
  const double z_re = (jwb.re * nm.re + jwb.im * nm.im) * inv_nm_norm;
  const double z_im = (jwb.im * nm.re - jwb.re * nm.im) * inv_nm_norm;
  p.impedance = {re_ + rg_ + z_re, z_im + w * le_h_};
  if (coil_.any()) p.impedance += coil_.At(w);

  p.excursion_m_per_v = x_scale_ * std::sqrt(Norm(b)) * inv_n_abs;
  p.vent_flow_m3_s_per_v = flow_scale_ * w * inv_n_abs;
  if (!filters_.empty()) ApplyFilters(w, &p);
  return p;
}

}  // namespace sono
