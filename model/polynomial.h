// Real polynomials in s, the form in which the enclosure circuit writes the
// transfer functions of a cabinet, and what is read off them on the
// imaginary axis s = j w: the value, and the argument as a continuous
// function of w with its slope.
#ifndef MODEL_POLYNOMIAL_H_
#define MODEL_POLYNOMIAL_H_

#include <array>
#include <complex>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sono {

class Polynomial {
 public:
  // Room for the degrees a cabinet's circuit reaches, with plenty to spare;
  // a product beyond it is a programming error and stops the program.
  static constexpr int kMaxTerms = 12;

  Polynomial() = default;  // 0
  // Coefficients from the constant term up.
  Polynomial(std::initializer_list<double> lowest_first);
  // c s^k.
  static Polynomial Monomial(int k, double c);

  // -1 for the zero polynomial.
  int degree() const { return n_ - 1; }
  double operator[](int k) const { return c_[k]; }

  Polynomial operator+(const Polynomial& o) const;
  Polynomial operator-(const Polynomial& o) const;
  Polynomial operator*(const Polynomial& o) const;
  Polynomial operator*(double k) const;

  // P(j w): the even powers give the real part, the odd ones the imaginary.
  std::complex<double> AtJw(double w) const {
    // (j w)^k is w^k times 1, j, -1, -j: Horner in -w^2 on each half, the
    // two running side by side from the top.
    const double m = -w * w;
    int k = n_;
    double even = 0, odd = 0;
    if (k % 2 == 1) even = c_[--k];
    for (; k >= 2; k -= 2) {
      odd = odd * m + c_[k - 1];
      even = even * m + c_[k - 2];
    }
    return {even, odd * w};
  }

 private:
  void Trim();
  std::array<double, kMaxTerms> c_{};
  int n_ = 0;
};

// The argument of a ratio of products of polynomials at j w for w > 0 as a
// continuous function of w, from their roots found once: each root r
// contributes arg(j w - r), which tends to +90 degrees as w grows, so a
// polynomial of degree n with a positive leading coefficient tends to
// n * 90 degrees. Roots at the origin are exact factors s^k (as a circuit's
// products give them), each a constant 90.
class ContinuousArg {
 public:
  ContinuousArg() = default;  // of 1
  // The roots of a factor of the numerator (`sign` 1) or the denominator (-1).
  void Add(const Polynomial& p, double sign);

  // Radians, to within 0.005 a root: enough to tell the turn of a value
  // computed to its digits otherwise (see Unwrapped).
  double RoughAt(double w) const;

 private:
  double constant_ = 0;  // the leading coefficients' signs and the s^k
  // A root a, or a pair a +- j b (b > 0) with q = a^2 + b^2, and +1 for the
  // numerator's, -1 for the denominator's.
  struct Root {
    double a, q, sign;
  };
  std::vector<Root> real_roots_, pairs_;
};

// The value within a half turn of `rough` that differs from `modulo_pi` by
// a whole number of half turns: an argument from atan(im / re) made
// continuous.
double Unwrapped(double modulo_pi, double rough);

// P', for slopes: d arg P(j w) / d w = Re(P'(j w) / P(j w)).
Polynomial Derivative(const Polynomial& p);

}  // namespace sono

#endif  // MODEL_POLYNOMIAL_H_
