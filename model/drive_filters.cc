#include "model/drive_filters.h"

#include <cmath>
#include <numbers>

#include "records/number_format.h"

namespace sono {

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

Section HighPassSection(const HighPass& h) {
  const double wc = 2 * kPi * h.fc_hz;
  return {1, 0, 0, wc / h.q, wc * wc};
}

Section LinkwitzSection(const LinkwitzTransform& t) {
  const double w0 = 2 * kPi * t.f0_hz, wp = 2 * kPi * t.fp_hz;
  return {1, w0 / t.q0, w0 * w0, wp / t.qp, wp * wp};
}

std::optional<LinkwitzParts> LinkwitzCircuit(const LinkwitzTransform& t, double c2_f, std::string* why) {
  const double a = t.f0_hz / t.fp_hz, b = t.q0 / t.qp;
  const double k = (a - b) / (b - 1 / a);
  if (!(k > 0) || !std::isfinite(k)) {
    *why = "the Linkwitz transform of F0 " + NumberDigits(t.f0_hz) + " Hz, Q0 " + NumberDigits(t.q0) + " to Fp " +
           NumberDigits(t.fp_hz) + " Hz, Qp " + NumberDigits(t.qp) +
           " cannot be built with the usual circuit: k = (A - B) / (B - 1/A) must be above 0 (A = F0/Fp is " +
           NumberDigits(a) + ", B = Q0/Qp is " + NumberDigits(b) + ", k is " +
           (std::isfinite(k) ? NumberDigits(k) : std::string("infinite")) + ")";
    return std::nullopt;
  }
  LinkwitzParts p;
  p.k = k;
  p.c2_f = c2_f;
  const double m = 2 * t.q0 * (1 + k);
  p.r1_ohm = 1 / (2 * kPi * t.f0_hz * c2_f * m);
  p.r2_ohm = 2 * k * p.r1_ohm;
  p.c1_f = c2_f * m * m;
  p.c3_f = p.c1_f / (a * a);
  p.r3_ohm = p.r1_ohm * a * a;
  p.boost_db = 40 * std::log10(a);
  return p;
}

Biquad DigitalBiquad(const Section& s, double sample_rate_hz, double match_hz) {
  // s = K (1 - z^-1) / (1 + z^-1), K chosen so that w_match maps exactly.
  const double w = 2 * kPi * match_hz;
  const double k = w / std::tan(w / (2 * sample_rate_hz));
  const double k2 = k * k;
  const double b0 = s.n2 * k2 + s.n1 * k + s.n0, b1 = 2 * (s.n0 - s.n2 * k2), b2 = s.n2 * k2 - s.n1 * k + s.n0;
  const double a0 = k2 + s.d1 * k + s.d0, a1 = 2 * (s.d0 - k2), a2 = k2 - s.d1 * k + s.d0;
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace sono
