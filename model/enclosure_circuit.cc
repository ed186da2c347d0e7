#include "model/enclosure_circuit.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "model/units.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kAirStiffness = kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS;  // rho0 c^2, Pa
using Complex = std::complex<double>;

// In the normalised units s is s / ws, an acoustic impedance is referred to
// rho0 c^2 / (ws Vas) (the driver's mass seen through its cone), so a
// chamber's compliance is V / Vas and a vent's mass tuning it to h times Fs
// is 1 / (h^2 V / Vas).
const Polynomial kS{0, 1};

// A branch from a chamber, by its admittance num / den.
struct Branch {
  Polynomial num, den;
};

// A vent tuning its chamber to h times Fs, its loss referred to that too.
Branch Vent(double c, double h, const CircuitSettings& settings) {
  const double loss = settings.vent_loss_q ? 1 / (*settings.vent_loss_q * h * c) : 0;
  return {Polynomial{1}, Polynomial{loss, 1 / (h * h * c)}};
}

// All the radiators together: their masses, resistances and compliances in
// parallel, Zp = s Map + Rap + 1 / (s Cap).
Branch Radiators(const PassiveRadiator& r, double w0, double vas_m3) {
  const double za0 = kAirStiffness / (w0 * vas_m3);
  const double area2 = r.count * r.sd_m2 * r.sd_m2;
  const double mass = (r.mms_kg + r.added_mass_kg) / area2 * w0 / za0;
  const double compliance = r.cms_m_per_n * area2 * w0 * za0;
  const double resistance = r.rms_kg_s / area2 / za0;
  return {Polynomial{0, compliance}, Polynomial{1, resistance * compliance, mass * compliance}};
}

// Complex products written out: the library's guard against infinities and
// not-a-numbers costs the sweep more than all the rest of a product.
Complex Mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// a conj(b).
Complex MulConj(Complex a, Complex b) {
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}
// j w a.
Complex TimesS(double w, Complex a) { return {-w * a.imag(), w * a.real()}; }
double Norm(Complex a) { return a.real() * a.real() + a.imag() * a.imag(); }

}  // namespace

// `c` the chamber's normalised compliance, `h` its own frequency over Fs, to
// which its loss Q's are referred; one branch to the room besides the leak.
EnclosureCircuit::Region EnclosureCircuit::Chamber(double c, double h, const CircuitSettings& settings,
                                                   const Polynomial* branch_num, const Polynomial* branch_den) {
  std::vector<Branch> branches;  // the air first
  const double absorption = settings.absorption_q ? 1 / (*settings.absorption_q * h * c) : 0;
  branches.push_back({Polynomial{0, c}, Polynomial{1, absorption * c}});
  if (branch_num) branches.push_back({*branch_num, *branch_den});
  // An infinite leakage Q is no leak.
  if (std::isfinite(settings.leakage_q)) {
    branches.push_back({Polynomial{1}, Polynomial{settings.leakage_q / (h * c)}});
  }
  // num_i times every other branch's den.
  const auto share = [&](size_t i) {
    Polynomial p = branches[i].num;
    for (size_t j = 0; j < branches.size(); ++j) {
      if (j != i) p = p * branches[j].den;
    }
    return p;
  };
  Region r;
  r.q = Polynomial{1};
  for (const Branch& b : branches) r.q = r.q * b.den;
  r.inner = share(0);
  r.out = Polynomial();
  for (size_t i = 1; i < branches.size(); ++i) r.out = r.out + share(i);
  if (branch_num) r.flow = share(1);
  return r;
}

EnclosureCircuit::EnclosureCircuit(const AnalysisInput& in, const Enclosure& e, const CircuitSettings& settings) {
  w0_ = 2 * kPi * in.fs_hz;
  const double vas = in.vas_m3;
  const auto closed_h = [&](double v) { return std::sqrt(1 + vas / v); };
  const auto vented = [&](double c, double f_hz, Side side) {
    const double h = f_hz / in.fs_hz;
    const Branch vent = Vent(c, h, settings);
    (side == Side::kRear ? rear_ : front_) = Chamber(c, h, settings, &vent.num, &vent.den);
  };
  const double cb = e.vb_m3 / vas, cf = e.vf_m3 / vas;
  switch (e.kind) {
    case EnclosureKind::kClosed:
      rear_ = Chamber(cb, closed_h(e.vb_m3), settings, nullptr, nullptr);
      break;
    case EnclosureKind::kVented:
      vented(cb, e.fb_hz, Side::kRear);
      vent_ = Side::kRear;
      break;
    case EnclosureKind::kPassiveRadiator: {
      const Branch radiators = Radiators(e.radiator, w0_, vas);
      rear_ = Chamber(cb, RadiatorTuningHz(e.radiator, e.vb_m3) / in.fs_hz, settings, &radiators.num, &radiators.den);
      radiator_ = Side::kRear;
      break;
    }
    case EnclosureKind::kBandpass4:
      rear_ = Chamber(cb, closed_h(e.vb_m3), settings, nullptr, nullptr);
      vented(cf, e.fb_hz, Side::kFront);
      vent_ = Side::kFront;
      break;
    case EnclosureKind::kBandpass6:
      vented(cb, e.fr_hz, Side::kRear);
      vented(cf, e.ff_hz, Side::kFront);
      rear_vent_ = Side::kRear;
      vent_ = Side::kFront;
      break;
  }

  // With s normalised, Zm / (ws Mms) = (s^2 + s / Qms + 1) / s and the motor's
  // damping Bl^2 / ((Re + Rg) ws Mms) = 1 / (e Qes), e = (Re + Rg) / Re. Over
  // s pr pf, the cone's impedance with the motor's is D = e A + s pr pf / Qes,
  // A = (s^2 + s / Qms + 1) pr pf + s (qr pf + qf pr), and what leaves toward
  // the listener, out_f / pf - out_r / pr, gives H = s^2 e (out_f inner_r -
  // out_r inner_f) / D.
  inv_qms_ = 1 / in.qms;
  inv_qes_ = 1 / in.qes;
  e_ratio_ = (in.re_ohm + settings.rg_ohm) / in.re_ohm;
  const Polynomial pr = rear_.inner + rear_.out, pf = front_.inner + front_.out;
  const Polynomial motional = Polynomial{1, inv_qms_, 1} * pr * pf + kS * (rear_.q * pf + front_.q * pr);
  characteristic_ = motional * e_ratio_ + kS * pr * pf * inv_qes_;
  response_ = kS * kS * (front_.out * rear_.inner - rear_.out * front_.inner) * e_ratio_;
  // Each section (n2 s^2 + n1 s + n0) / (s^2 + d1 s + d0) in s normalised.
  for (const Section& f : settings.filters) {
    filter_num_ = filter_num_ * Polynomial{f.n0 / (w0_ * w0_), f.n1 / w0_, f.n2};
    filter_den_ = filter_den_ * Polynomial{f.d0 / (w0_ * w0_), f.d1 / w0_, 1};
  }
  phase_.Add(response_, 1);
  phase_.Add(filter_num_, 1);
  phase_.Add(characteristic_, -1);
  phase_.Add(filter_den_, -1);
  characteristic_slope_ = Derivative(characteristic_);
  response_slope_ = Derivative(response_);
  filter_num_slope_ = Derivative(filter_num_);
  filter_den_slope_ = Derivative(filter_den_);

  re_ = in.re_ohm;
  le_h_ = settings.le_mh * 1e-3 * in.inductance_factor;
  coil_ = CoilTerm(settings.coil, in.inductance_factor);
  // The passband volume velocity per volt at Re alone.
  const double g0 = std::sqrt(w0_ * w0_ * w0_ * vas / (in.qes * in.re_ohm * kAirStiffness));
  x_scale_ = g0 / (in.piston_area_m2 * w0_ * w0_);
  flow_scale_ = g0 / w0_;
  radiator_x_scale_ =
      e.kind == EnclosureKind::kPassiveRadiator ? flow_scale_ / (e.radiator.count * e.radiator.sd_m2 * w0_) : 0;
  passband_pressure_ = kAirDensityKgM3 * g0 / (2 * kPi * e_ratio_);
}

double EnclosureCircuit::ResponsePower(double f_hz) const {
  const double w = 2 * kPi * f_hz / w0_;
  const double power = Norm(response_.AtJw(w)) / Norm(characteristic_.AtJw(w));
  if (filter_den_.degree() <= 0) return power;
  return power * Norm(filter_num_.AtJw(w)) / Norm(filter_den_.AtJw(w));
}

CircuitPoint EnclosureCircuit::At(double f_hz) const {
  CircuitPoint p;
  const double w = 2 * kPi * f_hz / w0_;
  const Complex qr = rear_.q.AtJw(w), ir = rear_.inner.AtJw(w), outr = rear_.out.AtJw(w);
  const Complex qf = front_.q.AtJw(w), inf = front_.inner.AtJw(w), outf = front_.out.AtJw(w);
  const Complex pr = ir + outr, pf = inf + outf, prpf = Mul(pr, pf);
  const Complex motional = Mul({1 - w * w, w * inv_qms_}, prpf) + TimesS(w, Mul(qr, pf) + Mul(qf, pr));
  const Complex d = e_ratio_ * motional + TimesS(w, prpf) * inv_qes_;
  const Complex n = (-w * w * e_ratio_) * (Mul(outf, ir) - Mul(outr, inf));
  const double inv_d_norm = 1 / Norm(d);
  // n conj(d) / |d|^2 and the like: one division for all that is over D.
  const Complex h = MulConj(n, d) * inv_d_norm;
  p.box_gain = std::sqrt(Norm(n) * inv_d_norm);
  // -d arg(N / D) / d w = Re(D' / D) - Re(N' / N), s normalised.
  double slope = MulConj(characteristic_slope_.AtJw(w), d).real() * inv_d_norm -
                 MulConj(response_slope_.AtJw(w), n).real() / Norm(n);
  Complex he = h;
  if (filter_den_.degree() > 0) {
    const Complex fn = filter_num_.AtJw(w), fd = filter_den_.AtJw(w);
    const double inv_fd_norm = 1 / Norm(fd);
    const Complex e = MulConj(fn, fd) * inv_fd_norm;
    p.eq_gain = std::sqrt(Norm(fn) * inv_fd_norm);
    he = Mul(h, e);
    slope += MulConj(filter_den_slope_.AtJw(w), fd).real() * inv_fd_norm -
             MulConj(filter_num_slope_.AtJw(w), fn).real() / Norm(fn);
  }
  p.response = he;
  p.phase_deg = kRadToDeg * Unwrapped(std::atan(he.imag() / he.real()), phase_.RoughAt(w));
  p.group_delay_s = slope / w0_;
  p.impedance = re_ * MulConj(d, motional) / Norm(motional) + Complex(0, w * w0_ * le_h_);
  if (coil_.any()) p.impedance += coil_.At(w * w0_);
  p.excursion_m_per_v = x_scale_ * std::sqrt(Norm(prpf) * inv_d_norm);
  // A rear branch carries -U flow / pr, a front one U flow / pf: over D, s
  // flow times the other side's admittance.
  const auto carried = [&](Side side) {
    if (side == Side::kNone) return 0.0;
    const Complex flow = (side == Side::kRear ? rear_ : front_).flow.AtJw(w);
    return w * std::sqrt(Norm(Mul(flow, side == Side::kRear ? pf : pr)) * inv_d_norm);
  };
  p.vent_flow_m3_s_per_v = flow_scale_ * carried(vent_);
  p.rear_vent_flow_m3_s_per_v = flow_scale_ * carried(rear_vent_);
  p.radiator_excursion_m_per_v = radiator_x_scale_ * carried(radiator_) / w;
  return p;
}

}  // namespace sono
