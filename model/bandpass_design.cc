#include "model/bandpass_design.h"

#include <cmath>
#include <string>

#include "records/number_format.h"

namespace sono {

namespace {

struct Shape {
  double ripple_db, s;
};
constexpr Shape kShapes[] = {{0, 0.7}, {0.35, 0.6}, {1.25, 0.5}};

}  // namespace

Status DesignBandpass4(double fs_hz, double qts, double vas_m3, double ripple_db, std::optional<double> lower_hz,
                       Bandpass4Design* out) {
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes) {
    if (std::fabs(s.ripple_db - ripple_db) < 1e-9) shape = &s;
  }
  if (shape == nullptr) {
    return Status::Error("a passband ripple of " + NumberDigits(ripple_db) + " dB: give 0, 0.35 or 1.25");
  }
  Bandpass4Design d;
  d.s = shape->s;
  const double q = 1 / (2 * d.s);  // the low-pass's Q
  // Its -3 dB frequency W3 over its own corner, from |1 - w^2 + j w / q|^2 = 2;
  // in W the corner is 1 / sqrt(a) = 2 S Qbp, so Fh - Fl = Fb W3 / (2 S Qbp)
  // = b Fb / Qbp.
  const double p = 1 / (q * q) - 2;
  const double w3 = std::sqrt(0.5 * (-p + std::sqrt(p * p + 4)));
  const double b = w3 / (2 * d.s);
  // With Fl' = Fl Qts / Fs and Fl = Fb (sqrt(b^2 + 4 Qbp^2) - b) / (2 Qbp):
  // Qbp^2 = Fl' (Fl' + b).
  const double fl = lower_hz.value_or(fs_hz);
  const double fl_n = fl * qts / fs_hz;
  d.qbp = std::sqrt(fl_n * (fl_n + b));
  if (!(d.qbp > qts)) {
    // Qbp = Qts is the endless rear chamber.
    const double lowest = fs_hz / qts * 0.5 * (std::sqrt(b * b + 4 * qts * qts) - b);
    return Status::Error("a lower corner of " + NumberDigits(std::round(fl * 100) / 100) +
                         " Hz is below what the driver reaches with this ripple (above " +
                         NumberDigits(std::round(lowest * 100) / 100) + " Hz)");
  }
  d.vf_m3 = std::pow(2 * d.s * qts, 2) * vas_m3;
  d.vr_m3 = vas_m3 / (std::pow(d.qbp / qts, 2) - 1);
  d.fb_hz = d.qbp * fs_hz / qts;
  // The low-pass's peak over its value at 0.
  d.ripple_db = q > std::sqrt(0.5) ? 20 * std::log10(q / std::sqrt(1 - 0.25 / (q * q))) : 0;
  d.gain_db = 20 * std::log10(4 * d.s * d.s * d.qbp * d.qbp);
  d.lower_hz = fl;
  d.upper_hz = d.fb_hz * d.fb_hz / fl;
  *out = d;
  return Status::Ok();
}

}  // namespace sono
