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

// The parameters the fit moves: Re (unless held), Fs, Qms, Qes and R2 as
// logarithms, which keeps them positive; Le and L2 as square roots, which
// keeps them positive and lets them reach 0 (a coil without losses has no
// L2, and a lossy one may have no Le).
constexpr size_t kParameters = 7;
constexpr bool kSquareRoot[kParameters] = {false, false, false, false, true, true, false};

struct FitProblem {
  const Measured* data;
  double fixed_re;  // above 0: Re is held there and not in the vector

  size_t first() const { return fixed_re > 0 ? 1 : 0; }
  size_t size() const { return kParameters - first(); }

  ImpedanceModel Model(const gsl_vector* x) const {
    double v[kParameters] = {fixed_re};
    for (size_t i = first(); i < kParameters; ++i) {
      const double xi = gsl_vector_get(x, i - first());
      v[i] = kSquareRoot[i] ? xi * xi : std::exp(xi);
    }
    return ImpedanceModel{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  }

  void Start(const ImpedanceModel& m, std::vector<double>* x) const {
    const double v[kParameters] = {m.re, m.fs, m.qms, m.qes, m.le_h, m.l2_h, m.r2};
    x->clear();
    for (size_t i = first(); i < kParameters; ++i) x->push_back(kSquareRoot[i] ? std::sqrt(v[i]) : std::log(v[i]));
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

// Their derivatives by each parameter as the fit moves it. With
// D = 1/Qms + s/ws + ws/s the motional impedance is Zmot = (Re/Qes) / D; the
// lossy part is T = s L2 R2 / (R2 + s L2).
int Jacobian(const gsl_vector* x, void* params, gsl_matrix* jac) {
  const FitProblem& problem = *static_cast<const FitProblem*>(params);
  const ImpedanceModel m = problem.Model(x);
  const Measured& d = *problem.data;
  const double ws = kTwoPi * m.fs;
  const double root_le = gsl_vector_get(x, 4 - problem.first()), root_l2 = gsl_vector_get(x, 5 - problem.first());
  for (size_t i = 0; i < d.hz.size(); ++i) {
    const std::complex<double> s(0, kTwoPi * d.hz[i]);
    const std::complex<double> dd = 1 / m.qms + s / ws + ws / s;
    const std::complex<double> zmot = (m.re / m.qes) / dd;
    const std::complex<double> shunt = m.r2 + s * m.l2_h;
    const std::complex<double> by[kParameters] = {
        m.re + zmot,                                           // ln Re
        -zmot * (ws / s - s / ws) / dd,                        // ln Fs
        zmot / (dd * m.qms),                                   // ln Qms
        -zmot,                                                 // ln Qes
        2 * root_le * s,                                       // sqrt Le
        2 * root_l2 * s * m.r2 * m.r2 / (shunt * shunt),       // sqrt L2
        m.r2 * (s * m.l2_h) * (s * m.l2_h) / (shunt * shunt),  // ln R2
    };
    const double scale = 1 / std::abs(d.z[i]);
    for (size_t k = problem.first(); k < kParameters; ++k) {
      gsl_matrix_set(jac, 2 * i, k - problem.first(), by[k].real() * scale);
      gsl_matrix_set(jac, 2 * i + 1, k - problem.first(), by[k].imag() * scale);
    }
  }
  return GSL_SUCCESS;
}

struct Trial {
  bool ok = false;
  ImpedanceModel model;
  double cost = 0;  // sum of squared residuals
};

Trial Solve(const FitProblem& problem, const ImpedanceModel& start) {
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
  if (status == GSL_SUCCESS || status == GSL_ENOPROG) {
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

}  // namespace

std::complex<double> ImpedanceModel::At(double hz) const {
  const std::complex<double> s(0, kTwoPi * hz);
  const double ws = kTwoPi * fs;
  const double cmes = qes / (ws * re), lces = 1 / (ws * ws * cmes), res = re * qms / qes;
  const std::complex<double> motional = 1.0 / (1 / res + s * cmes + 1.0 / (s * lces));
  return re + s * le_h + s * l2_h * r2 / (r2 + s * l2_h) + motional;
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
  const FitProblem problem{&d, fixed_re};
  // The lossy part is the least certain guess: a few shunt resistances.
  Trial best;
  for (double r2_scale : {1.0, 0.3, 3.0}) {
    ImpedanceModel guess = start;
    guess.r2 *= r2_scale;
    const Trial t = Solve(problem, guess);
    if (t.ok && (!best.ok || t.cost < best.cost)) best = t;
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
