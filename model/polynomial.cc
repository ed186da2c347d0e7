#include "model/polynomial.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;

// The roots of a polynomial whose constant and leading coefficients are
// not 0; none when the library cannot find them.
std::vector<std::complex<double>> Roots(const double* c, size_t n) {
  static std::once_flag handler_off;
  // A failure is a return value here, never the library's abort.
  std::call_once(handler_off, [] { gsl_set_error_handler_off(); });
  std::vector<std::complex<double>> roots;
  if (n < 2) return roots;
  gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(n);
  if (w == nullptr) return roots;
  double z[2 * Polynomial::kMaxTerms];
  if (gsl_poly_complex_solve(c, n, w, z) == GSL_SUCCESS) {
    for (size_t i = 0; i + 1 < n; ++i) roots.emplace_back(z[2 * i], z[2 * i + 1]);
  }
  gsl_poly_complex_workspace_free(w);
  return roots;
}

// atan2(y, x) to within 0.005 rad (t (0.97239 - 0.19194 t^2) on [0, 1] and
// the octants), several times quicker than the exact one: the phase needs
// only its turn from here.
double RoughAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double big = std::max(ax, ay);
  if (big == 0) return 0;
  const double t = std::min(ax, ay) / big;
  double a = t * (0.97239 - 0.19194 * t * t);
  if (ay > ax) a = 0.5 * kPi - a;
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}

}  // namespace

Polynomial::Polynomial(std::initializer_list<double> lowest_first) {
  if (lowest_first.size() > kMaxTerms) std::abort();
  for (double c : lowest_first) c_[n_++] = c;
  Trim();
}

void Polynomial::Trim() {
  while (n_ > 0 && c_[n_ - 1] == 0) --n_;
}

Polynomial Polynomial::operator+(const Polynomial& o) const {
  Polynomial p;
  p.n_ = std::max(n_, o.n_);
  for (int i = 0; i < n_; ++i) p.c_[i] += c_[i];
  for (int i = 0; i < o.n_; ++i) p.c_[i] += o.c_[i];
  p.Trim();
  return p;
}

Polynomial Polynomial::Monomial(int k, double c) {
  if (k + 1 > kMaxTerms) std::abort();
  Polynomial p;
  p.c_[k] = c;
  p.n_ = k + 1;
  p.Trim();
  return p;
}

Polynomial Polynomial::operator-(const Polynomial& o) const { return *this + o * -1.0; }

Polynomial Polynomial::operator*(const Polynomial& o) const {
  Polynomial p;
  if (n_ == 0 || o.n_ == 0) return p;
  p.n_ = n_ + o.n_ - 1;
  if (p.n_ > kMaxTerms) std::abort();
  for (int i = 0; i < n_; ++i) {
    for (int j = 0; j < o.n_; ++j) p.c_[i + j] += c_[i] * o.c_[j];
  }
  p.Trim();
  return p;
}

Polynomial Polynomial::operator*(double k) const {
  Polynomial p = *this;
  for (int i = 0; i < n_; ++i) p.c_[i] *= k;
  p.Trim();
  return p;
}

void ContinuousArg::Add(const Polynomial& p, double sign) {
  if (p.degree() < 0) return;
  int origin = 0;
  while (p[origin] == 0) ++origin;
  constant_ += sign * ((p[p.degree()] < 0 ? kPi : 0) + 0.5 * kPi * origin);
  double c[Polynomial::kMaxTerms];
  const int n = p.degree() + 1 - origin;
  for (int i = 0; i < n; ++i) c[i] = p[origin + i];
  for (const std::complex<double>& r : Roots(c, n)) {
    if (r.imag() == 0) {
      real_roots_.push_back({r.real(), 0, sign});
    } else if (r.imag() > 0) {
      pairs_.push_back({r.real(), std::norm(r), sign});
    }
  }
}

double ContinuousArg::RoughAt(double w) const {
  double arg = constant_;
  for (const Root& r : real_roots_) arg += r.sign * (r.a < 0 ? RoughAtan2(w, -r.a) : kPi - RoughAtan2(w, r.a));
  for (const Root& r : pairs_) {
    // (s - r)(s - conj r) = s^2 - 2 a s + q at j w: its imaginary part keeps
    // the sign of -a for every w > 0, so atan2 does not jump; a pair on the
    // right turns from 360 down to 180 degrees, one on the axis steps from 0
    // to 180 at its frequency.
    const double re = r.q - w * w;
    if (r.a == 0) {
      arg += r.sign * (re > 0 ? 0 : kPi);
    } else {
      arg += r.sign * (RoughAtan2(-2 * r.a * w, re) + (r.a > 0 ? 2 * kPi : 0));
    }
  }
  return arg;
}

double Unwrapped(double modulo_pi, double rough) {
  constexpr double kInvPi = 1 / kPi;
  // Half turns are few: a conversion rounds them quicker than the library.
  const double turns = (rough - modulo_pi) * kInvPi;
  return modulo_pi + kPi * static_cast<double>(static_cast<long>(turns + (turns < 0 ? -0.5 : 0.5)));
}

Polynomial Derivative(const Polynomial& p) {
  Polynomial d;
  for (int k = p.degree(); k >= 1; --k) d = d + Polynomial::Monomial(k - 1, k * p[k]);
  return d;
}

}  // namespace sono
