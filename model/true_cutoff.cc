#include "model/true_cutoff.h"

#include <algorithm>
#include <cmath>

namespace sono {

namespace {

constexpr int kMaxLevels = 8;
// The scan's step: 1/64 octave.
const double kStep = std::exp2(1.0 / 64);

// `below_hz` is at or below `threshold` (a power ratio), `above_hz` above it.
double Bisect(const ResponseCurve& c, double threshold, double below_hz, double above_hz) {
  while (std::fabs(above_hz - below_hz) > kCutoffResolutionHz) {
    const double mid = 0.5 * (below_hz + above_hz);
    if (c.ResponsePower(mid) <= threshold) {
      below_hz = mid;
    } else {
      above_hz = mid;
    }
  }
  return below_hz;
}

// From `start_hz`, where the response is above every threshold, in steps of
// `factor` up to `end_hz`: the first crossing of each threshold.
void ScanFrom(const ResponseCurve& c, double start_hz, double end_hz, double factor, const double* threshold,
              std::optional<double>* out, int count) {
  int open = count;
  double above_hz = start_hz;
  for (double f = start_hz * factor;; f *= factor) {
    const bool last = factor > 1 ? f >= end_hz : f <= end_hz;
    if (last) f = end_hz;
    const double power = c.ResponsePower(f);
    for (int i = 0; i < count; ++i) {
      if (out[i] || power > threshold[i]) continue;
      out[i] = Bisect(c, threshold[i], f, above_hz);
      --open;
    }
    if (open == 0 || last) return;
    above_hz = f;
  }
}

}  // namespace

void FindTrueCutoffs(const ResponseCurve& circuit, double from_hz, double to_hz, const double* levels_db,
                     std::optional<double>* out, int count) {
  double threshold[kMaxLevels];
  count = count < kMaxLevels ? count : kMaxLevels;
  for (int i = 0; i < count; ++i) {
    out[i].reset();
    threshold[i] = std::pow(10.0, levels_db[i] / 10);
  }
  const double step = std::exp2(-1.0 / 64);
  int open = count;
  double above_hz = to_hz;
  for (double f = to_hz;; f *= step) {
    const bool last = f <= from_hz;
    if (last) f = from_hz;
    const double power = circuit.ResponsePower(f);
    for (int i = 0; i < count; ++i) {
      if (out[i] || power > threshold[i]) continue;
      out[i] = f == to_hz ? to_hz : Bisect(circuit, threshold[i], f, above_hz);
      --open;
    }
    if (open == 0 || last) return;
    above_hz = f;
  }
}

void FindBandCutoffs(const ResponseCurve& circuit, double from_hz, double to_hz, const double* levels_db,
                     std::optional<double>* lower, std::optional<double>* upper, int count) {
  count = count < kMaxLevels ? count : kMaxLevels;
  for (int i = 0; i < count; ++i) {
    lower[i].reset();
    upper[i].reset();
  }
  // The peak: the largest sample of a scan in steps of 1/16 octave, then a
  // golden-section search between its neighbours.
  const double peak_step = kStep * kStep * kStep * kStep;
  double peak_hz = from_hz, peak = circuit.ResponsePower(from_hz);
  for (double f = from_hz * peak_step; f < to_hz * peak_step; f *= peak_step) {
    const double at = f < to_hz ? f : to_hz;
    const double power = circuit.ResponsePower(at);
    if (power > peak) {
      peak = power;
      peak_hz = at;
    }
  }
  double a = peak_hz > from_hz ? std::max(from_hz, peak_hz / peak_step) : from_hz;
  double b = peak_hz < to_hz ? std::min(to_hz, peak_hz * peak_step) : to_hz;
  const double g = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double p1 = circuit.ResponsePower(x1), p2 = circuit.ResponsePower(x2);
  while (b - a > 1e-7 * b) {
    if (p1 > p2) {
      b = x2;
      x2 = x1;
      p2 = p1;
      x1 = b - g * (b - a);
      p1 = circuit.ResponsePower(x1);
    } else {
      a = x1;
      x1 = x2;
      p1 = p2;
      x2 = a + g * (b - a);
      p2 = circuit.ResponsePower(x2);
    }
  }
  const double refined = p1 > p2 ? p1 : p2;
  if (refined > peak) {
    peak = refined;
    peak_hz = p1 > p2 ? x1 : x2;
  }
  double threshold[kMaxLevels];
  for (int i = 0; i < count; ++i) threshold[i] = peak * std::pow(10.0, levels_db[i] / 10);
  if (peak_hz > from_hz) ScanFrom(circuit, peak_hz, from_hz, 1 / kStep, threshold, lower, count);
  if (peak_hz < to_hz) ScanFrom(circuit, peak_hz, to_hz, kStep, threshold, upper, count);
}

}  // namespace sono
