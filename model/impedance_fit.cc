#include "model/impedance_fit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "model/units.h"

namespace sono {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFitPointsPerOctave = 48;
const double kFitPointStep = std::exp2(1 / kFitPointsPerOctave);
// How much less squared error the semi-inductance must leave to be chosen.
constexpr double kSemiInductanceGain = 0.8;

std::string Hz(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g Hz", f);
  return buf;
}

// The measured points as complex impedances.
struct Measured {
  std::vector<double> hz;
  std::vector<std::complex<double>> z;
};

// The parameters the fit moves: Re (unless held), Fs, Qms and Qes as
// logarithms, which keeps them positive, then Le and the coil's other two.
// Le and L2 move as square roots, which keeps them positive and lets them
// reach 0 (a coil without losses has no L2, and a lossy one may have no
// Le); R2 and K as logarithms; the exponent n as it is.
constexpr size_t kParameters = 7;
enum class Scale { kLog, kSquareRoot, kLinear };
constexpr Scale kLossyScales[kParameters] = {Scale::kLog, Scale::kLog, Scale::kLog, Scale::kLog,
                                             Scale::kSquareRoot, Scale::kSquareRoot, Scale::kLog};
constexpr Scale kSemiScales[kParameters] = {Scale::kLog, Scale::kLog, Scale::kLog, Scale::kLog,
                                            Scale::kSquareRoot, Scale::kLog, Scale::kLinear};

double FromFit(Scale scale, double x) {
  switch (scale) {
    case Scale::kLog: return std::exp(x);
    case Scale::kSquareRoot: return x * x;
    case Scale::kLinear: return x;
  }
  return x;
}

double ToFit(Scale scale, double v) {
  switch (scale) {
    case Scale::kLog: return std::log(v);
    case Scale::kSquareRoot: return std::sqrt(v);
    case Scale::kLinear: return v;
  }
  return v;
}

// How the fit's vector moves the value: d value / d x.
double Slope(Scale scale, double x, double value) {
  switch (scale) {
    case Scale::kLog: return value;
    case Scale::kSquareRoot: return 2 * x;
    case Scale::kLinear: return 1;
  }
  return 1;
}

struct FitProblem {
  const Measured* data;
  CoilModel coil;
  size_t held;           // the first `held` parameters are held, not in the vector:
  ImpedanceModel fixed;  // at these values

  size_t first() const { return held; }
  size_t size() const { return kParameters - first(); }
  const Scale* scales() const { return coil == CoilModel::kLossyInductance ? kLossyScales : kSemiScales; }

  // The model's values in the vector's order.
  static void Values(const ImpedanceModel& m, double* v) {
    const double lossy[kParameters] = {m.re, m.fs, m.qms, m.qes, m.le_h, m.l2_h, m.r2};
    const double semi[kParameters] = {m.re, m.fs, m.qms, m.qes, m.le_h, m.k, m.n};
    std::copy_n(m.coil == CoilModel::kLossyInductance ? lossy : semi, kParameters, v);
  }

  ImpedanceModel Model(const gsl_vector* x) const {
    double v[kParameters];
    Values(fixed, v);
    for (size_t i = first(); i < kParameters; ++i) v[i] = FromFit(scales()[i], gsl_vector_get(x, i - first()));
    ImpedanceModel m{v[0], v[1], v[2], v[3], v[4]};
    m.coil = coil;
    if (coil == CoilModel::kLossyInductance) {
      m.l2_h = v[5];
      m.r2 = v[6];
    } else {
      m.k = v[5];
      m.n = v[6];
    }
    return m;
  }

  void Start(const ImpedanceModel& m, std::vector<double>* x) const {
    double v[kParameters];
    Values(m, v);
    x->clear();
    for (size_t i = first(); i < kParameters; ++i) x->push_back(ToFit(scales()[i], v[i]));
  }
};

// Residuals: real and imaginary part of each point's error, relative to the
// measured impedance.
int Residuals(const gsl_vector* x, void* params, gsl_vector* f) {
  const FitProblem& problem = *static_cast<const FitProblem*>(params);
  const ImpedanceModel m = problem.Model(x);
  const Measured& d = *problem.data;
  for (size_t i = 0; i < d.hz.size(); ++i) {
    const std::complex<double> e = (m.At(d.hz[i]) - d.z[i]) / std::abs(d.z[i]);
    gsl_vector_set(f, 2 * i, e.real());
    gsl_vector_set(f, 2 * i + 1, e.imag());
  }
  return GSL_SUCCESS;
}

// Their derivatives by each parameter's value, times the slope of the value
// by the vector's entry. With D = 1/Qms + s/ws + ws/s the motional impedance
// is Zmot = (Re/Qes) / D; the lossy part is T = s L2 R2 / (R2 + s L2), the
// semi-inductance K s^n = K exp(n ln s).
int Jacobian(const gsl_vector* x, void* params, gsl_matrix* jac) {
  const FitProblem& problem = *static_cast<const FitProblem*>(params);
  const ImpedanceModel m = problem.Model(x);
  const Measured& d = *problem.data;
  const Scale* scales = problem.scales();
  double v[kParameters], slope[kParameters];
  FitProblem::Values(m, v);
  for (size_t k = problem.first(); k < kParameters; ++k) {
    slope[k] = Slope(scales[k], gsl_vector_get(x, k - problem.first()), v[k]);
  }
  const double ws = kTwoPi * m.fs;
  const bool lossy = m.coil == CoilModel::kLossyInductance;
  for (size_t i = 0; i < d.hz.size(); ++i) {
    const std::complex<double> s(0, kTwoPi * d.hz[i]);
    const std::complex<double> dd = 1 / m.qms + s / ws + ws / s;
    const std::complex<double> zmot = (m.re / m.qes) / dd;
    std::complex<double> by[kParameters] = {
        1.0 + zmot / m.re,                        // Re
        -zmot * (ws / s - s / ws) / (dd * m.fs),  // Fs
        zmot / (dd * m.qms * m.qms),              // Qms
        -zmot / m.qes,                            // Qes
        s,                                        // Le
    };
    if (lossy) {
      const std::complex<double> shunt = m.r2 + s * m.l2_h;
      by[5] = s * m.r2 * m.r2 / (shunt * shunt);              // L2
      by[6] = (s * m.l2_h) * (s * m.l2_h) / (shunt * shunt);  // R2
    } else {
      const std::complex<double> ln_s = std::log(s);
      const std::complex<double> semi = std::exp(m.n * ln_s);
      by[5] = semi;               // K
      by[6] = m.k * semi * ln_s;  // n
    }
    const double scale = 1 / std::abs(d.z[i]);
    for (size_t k = problem.first(); k < kParameters; ++k) {
      const std::complex<double> e = by[k] * slope[k] * scale;
      gsl_matrix_set(jac, 2 * i, k - problem.first(), e.real());
      gsl_matrix_set(jac, 2 * i + 1, k - problem.first(), e.imag());
    }
  }
  return GSL_SUCCESS;
}

struct Trial {
  bool ok = false;
  ImpedanceModel model;
  double cost = 0;  // sum of squared residuals
};

Trial Solve(const FitProblem& problem, const ImpedanceModel& start, bool unfinished_too = false) {
  // The library's default handler aborts the program; its status codes are
  // enough here.
  static std::once_flag handler_off;
  std::call_once(handler_off, [] { gsl_set_error_handler_off(); });

  const size_t n = 2 * problem.data->hz.size(), p = problem.size();
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = Residuals;
  fdf.df = Jacobian;
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = p;
  fdf.params = const_cast<FitProblem*>(&problem);
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  gsl_multifit_nlinear_workspace* w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p);
  Trial trial;
  if (w == nullptr) return trial;
  std::vector<double> x0;
  problem.Start(start, &x0);
  gsl_vector_view x = gsl_vector_view_array(x0.data(), p);
  int info = 0;
  int status = gsl_multifit_nlinear_init(&x.vector, &fdf, w);
  if (status == GSL_SUCCESS) status = gsl_multifit_nlinear_driver(500, 1e-7, 1e-6, 0, nullptr, nullptr, &info, w);
  // No progress means that no step lowers the error any more: the minimum
  // within the precision of the numbers.
  if (status == GSL_SUCCESS || status == GSL_ENOPROG || (unfinished_too && status == GSL_EMAXITER)) {
    const gsl_vector* r = gsl_multifit_nlinear_residual(w);
    double cost = 0;
    for (size_t i = 0; i < n; ++i) cost += gsl_vector_get(r, i) * gsl_vector_get(r, i);
    trial.model = problem.Model(gsl_multifit_nlinear_position(w));
    trial.cost = cost;
    trial.ok = std::isfinite(cost);
  }
  gsl_multifit_nlinear_free(w);
  return trial;
}

// The first guess: the resonance where the phase turns from positive to
// negative at the highest |Z|, Q values from the width of the peak at
// sqrt(Re Zmax), Re the lowest |Z| (unless held), the inductance from the
// reactance at the top of the range.
Status Estimate(const Measured& d, double fixed_re, ImpedanceModel* m) {
  const size_t n = d.hz.size();
  size_t peak = n;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!(std::arg(d.z[i - 1]) > 0 && std::arg(d.z[i + 1]) <= 0)) continue;
    const double here = std::abs(d.z[i]);
    if (here < std::abs(d.z[i - 1]) && here < std::abs(d.z[i + 1])) continue;
    if (peak == n || here > std::abs(d.z[peak])) peak = i;
  }
  double lowest = std::abs(d.z[0]);
  for (const auto& z : d.z) lowest = std::min(lowest, std::abs(z));
  const double re = fixed_re > 0 ? fixed_re : lowest;
  if (peak == n || std::abs(d.z[peak]) < 1.2 * re) return Status::Error("no resonance peak in the range");
  const double zmax = std::abs(d.z[peak]);
  const double level = std::sqrt(re * zmax);
  size_t lo = peak, hi = peak;
  while (lo > 0 && std::abs(d.z[lo]) > level) --lo;
  while (hi + 1 < n && std::abs(d.z[hi]) > level) ++hi;
  const double fs = d.hz[peak];
  const double ratio = std::max(zmax / re, 1.5);
  double qms = 5;
  if (std::abs(d.z[lo]) <= level && std::abs(d.z[hi]) <= level && d.hz[hi] > d.hz[lo]) {
    qms = fs * std::sqrt(ratio) / (d.hz[hi] - d.hz[lo]);
  }
  const double top_w = kTwoPi * d.hz[n - 1];
  const double le = std::max(d.z[n - 1].imag() / top_w, 1e-6);
  *m = ImpedanceModel{re, fs, qms, qms / (ratio - 1), le / 2, le, 3 * re};
  return Status::Ok();
}


// Re, Fs, Qms and Qes: the parameters of the resonance, first in the vector.
constexpr size_t kResonanceParameters = 4;
// The band where the motional impedance dominates: up to this many times Fs.
constexpr double kResonanceBand = 16;
// The fewest points the resonance is fitted again from.
constexpr size_t kMinBandPoints = 24;
// How much less squared error the band's own fit must leave to be taken.
constexpr double kBandGain = 0.7;

// The sum of the squared residuals of `m` on `d`.
double Cost(const ImpedanceModel& m, const Measured& d) {
  double sum = 0;
  for (size_t i = 0; i < d.hz.size(); ++i) sum += std::norm(m.At(d.hz[i]) - d.z[i]) / std::norm(d.z[i]);
  return sum;
}

bool Lower(const Trial& t, const Trial& best) { return t.ok && (!best.ok || t.cost < best.cost); }

// The lossy inductance fitted to `d`. Its losses are the least certain
// guess: a few shunt resistances.
Trial FitLossyInductance(const Measured& d, size_t held, const ImpedanceModel& fixed, const ImpedanceModel& start) {
  const FitProblem problem{&d, CoilModel::kLossyInductance, held, fixed};
  Trial best;
  for (double r2_scale : {1.0, 0.3, 3.0}) {
    ImpedanceModel guess = start;
    guess.r2 *= r2_scale;
    const Trial t = Solve(problem, guess);
    if (Lower(t, best)) best = t;
  }
  return best;
}

// A semi-inductance's exponent outside (0, 1.1) is no coil's but a curve the
// model does not describe: such a trial is refused.
Trial Plausible(Trial t) {
  if (t.model.coil == CoilModel::kSemiInductance && !(t.model.n > 0 && t.model.n < 1.1)) t.ok = false;
  return t;
}

// The semi-inductance fitted to `d`, from the coil's impedance at the top of
// the range: its phase gives n, its size K.
Trial FitSemiInductance(const Measured& d, size_t held, const ImpedanceModel& fixed, const ImpedanceModel& start) {
  const std::complex<double> top = d.z.back() - start.re;
  const double w = kTwoPi * d.hz.back();
  ImpedanceModel guess = start;
  guess.coil = CoilModel::kSemiInductance;
  guess.n = std::clamp(std::arg(top) / (std::numbers::pi / 2), 0.3, 0.95);
  guess.k = std::max(std::abs(top), 1e-3 * start.re) / std::pow(w, guess.n);
  guess.le_h = 0.05 * std::abs(top) / w;
  guess.l2_h = guess.r2 = 0;
  return Plausible(Solve(FitProblem{&d, CoilModel::kSemiInductance, held, fixed}, guess));
}

// The better fit of the two coil models. Both hold a plain inductance, and
// noise alone would pick either for it: the lossy inductance stays unless the
// semi-inductance leaves a fifth less of the squared error.
Trial Better(const Trial& lossy, const Trial& semi) {
  if (semi.ok && (!lossy.ok || semi.cost < kSemiInductanceGain * lossy.cost)) return semi;
  return lossy;
}

// Le and L2 a little off 0 for a fit to start from: at 0 their square roots
// have no slope, and the fit could not move them.
ImpedanceModel Movable(ImpedanceModel m) {
  constexpr double kLeast = 1e-6;  // H
  m.le_h = std::max(m.le_h, kLeast);
  if (m.coil == CoilModel::kLossyInductance) m.l2_h = std::max(m.l2_h, kLeast);
  return m;
}

// The points of `d` up to `hz`.
Measured Below(const Measured& d, double hz) {
  Measured out;
  for (size_t i = 0; i < d.hz.size() && d.hz[i] <= hz; ++i) {
    out.hz.push_back(d.hz[i]);
    out.z.push_back(d.z[i]);
  }
  return out;
}
}  // namespace

std::complex<double> ImpedanceModel::At(double hz) const {
  const std::complex<double> s(0, kTwoPi * hz);
  const double ws = kTwoPi * fs;
  const double cmes = qes / (ws * re), lces = 1 / (ws * ws * cmes), res = re * qms / qes;
  const std::complex<double> motional = 1.0 / (1 / res + s * cmes + 1.0 / (s * lces));
  return re + CoilAt(hz) + motional;
}

std::complex<double> ImpedanceModel::CoilAt(double hz) const {
  const std::complex<double> s(0, kTwoPi * hz);
  const std::complex<double> loss =
      coil == CoilModel::kLossyInductance ? s * l2_h * r2 / (r2 + s * l2_h) : k * std::exp(n * std::log(s));
  return s * le_h + loss;
}

Curve ImpedanceModel::CurveLike(const Curve& like) const {
  Curve out;
  for (const CurvePoint& p : like.points) {
    const std::complex<double> z = At(p.hz);
    out.points.push_back({p.hz, std::abs(z), std::arg(z) * 180 / std::numbers::pi});
  }
  return out;
}

Status FitImpedance(const Curve& curve, double fixed_re, ImpedanceFit* out) {
  if (curve.group_delay) return Status::Error("its third column is group delay; an impedance fit needs the phase");
  if (curve.points.size() < kMinFitPoints) {
    return Status::Error("too few points: " + std::to_string(curve.points.size()) + ", at least " +
                         std::to_string(kMinFitPoints) + " are needed");
  }
  Measured all;
  for (const CurvePoint& p : curve.points) {
    all.hz.push_back(p.hz);
    all.z.push_back(std::polar(p.magnitude, p.third * std::numbers::pi / 180));
  }
  // The points fitted: at most kFitPointsPerOctave an octave, so that every
  // octave counts alike however densely the file samples it (a sweep in
  // steps of equal hertz has most of its points far above the resonance),
  // and a long file fits as fast as a short one.
  Measured d;
  for (size_t i = 0; i < all.hz.size(); ++i) {
    if (!d.hz.empty() && all.hz[i] < d.hz.back() * kFitPointStep && i + 1 < all.hz.size()) continue;
    d.hz.push_back(all.hz[i]);
    d.z.push_back(all.z[i]);
  }
  ImpedanceModel start;
  if (Status s = Estimate(d, fixed_re, &start); !s.ok()) return s;
  const size_t held = fixed_re > 0 ? 1 : 0;
  const ImpedanceModel fixed{fixed_re};
  // The whole curve, with each coil model.
  const Trial lossy = FitLossyInductance(d, held, fixed, start);
  const Trial semi = FitSemiInductance(d, held, fixed, start);
  Trial best = Better(lossy, semi);
  // Where the coil model does not follow the coil, the whole curve's fit
  // trades the error above the resonance against Re and Qes. Fitted again
  // to the band where the motional impedance dominates, such a curve's
  // resonance leaves far less error there (a third or less), where a curve
  // the model follows gains what fitting its noise gains (a few percent):
  // the resonance is then taken from the band, and the coil from the whole
  // curve with the resonance held.
  const Measured band = Below(d, kResonanceBand * best.model.fs);
  if (best.ok && band.hz.size() >= kMinBandPoints) {
    const Trial resonance = Plausible(Solve(FitProblem{&band, best.model.coil, held, fixed}, Movable(best.model)));
    if (resonance.ok && resonance.cost < kBandGain * Cost(best.model, band)) {
      const ImpedanceModel& r = resonance.model;
      const Trial coil = Plausible(Solve(FitProblem{&d, r.coil, kResonanceParameters, r}, Movable(r), true));
      if (coil.ok) best = coil;
    }
  }
  const ImpedanceModel& m = best.model;
  if (!best.ok || !(m.fs > d.hz.front() && m.fs < d.hz.back()) || !(m.qms > 0.05 && m.qms < 1000) ||
      !(m.qes > 0.01 && m.qes < 1000)) {
    return Status::Error("the fit did not converge to a resonance in the range");
  }
  double sum_ohm = 0, sum_rel = 0;
  for (size_t i = 0; i < all.hz.size(); ++i) {
    const double e = std::abs(m.At(all.hz[i]) - all.z[i]);
    sum_ohm += e * e;
    sum_rel += e * e / std::norm(all.z[i]);
  }
  const double n = static_cast<double>(all.hz.size());
  *out = ImpedanceFit{m, std::sqrt(sum_ohm / n), 100 * std::sqrt(sum_rel / n)};
  return Status::Ok();
}

double PistonAreaM2(double diameter_in) {
  const double d = diameter_in * kMetresPerIn;
  return std::numbers::pi * d * d / 4;
}

Status DeriveParameters(const ImpedanceModel& free_air, SecondMeasurement second, double amount,
                        const ImpedanceModel& loaded, double sd_m2, DriverParameters* out) {
  DriverParameters p;
  p.free_air = free_air;
  p.sd_m2 = sd_m2;
  const double ws = kTwoPi * free_air.fs;
  const double rho_c2 = kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS;
  if (second == SecondMeasurement::kAddedMass) {
    if (!(loaded.fs < 0.99 * free_air.fs)) {
      return Status::Error("the resonance did not move down with the added mass: " + Hz(loaded.fs) +
                           ", in free air " + Hz(free_air.fs));
    }
    const double r = free_air.fs / loaded.fs;
    p.mms_kg = amount / (r * r - 1);
    p.cms_m_per_n = 1 / (ws * ws * p.mms_kg);
    if (sd_m2 > 0) p.vas_m3 = rho_c2 * sd_m2 * sd_m2 * p.cms_m_per_n;
  } else if (second == SecondMeasurement::kBox) {
    if (!(loaded.fs > 1.01 * free_air.fs)) {
      return Status::Error("the resonance did not move up in the box: " + Hz(loaded.fs) + ", in free air " +
                           Hz(free_air.fs));
    }
    p.vas_m3 = amount * (loaded.fs * loaded.qes / (free_air.fs * free_air.qes) - 1);
    if (!(p.vas_m3 > 0)) return Status::Error("the boxed curve gives no positive Vas");
    if (sd_m2 > 0) {
      p.cms_m_per_n = p.vas_m3 / (rho_c2 * sd_m2 * sd_m2);
      p.mms_kg = 1 / (ws * ws * p.cms_m_per_n);
    }
  }
  if (p.mms_kg > 0) p.bl_tm = std::sqrt(ws * p.mms_kg * free_air.re / free_air.qes);
  *out = p;
  return Status::Ok();
}

Status FitDriver(const NamedCurve& free_air, double fixed_re, SecondMeasurement kind, double amount,
                 const NamedCurve& second, double sd_m2, DriverFit* out) {
  DriverFit fit;
  if (Status s = FitImpedance(free_air.curve, fixed_re, &fit.free_air); !s.ok()) {
    return Status::Error(free_air.name + ": " + s.message());
  }
  if (kind != SecondMeasurement::kNone) {
    if (Status s = FitImpedance(second.curve, fit.free_air.model.re, &fit.second); !s.ok()) {
      return Status::Error(second.name + ": " + s.message());
    }
  }
  if (Status s = DeriveParameters(fit.free_air.model, kind, amount, fit.second.model, sd_m2, &fit.parameters);
      !s.ok()) {
    return Status::Error(second.name + ": " + s.message());
  }
  *out = fit;
  return Status::Ok();
}

}  // namespace sono
