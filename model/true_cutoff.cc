#include "model/true_cutoff.h"

#include <cmath>

namespace sono {

namespace {

constexpr int kMaxLevels = 8;

// `below_hz` is at or below `threshold` (a power ratio), `above_hz` above it.
double Bisect(const BoxCircuit& c, double threshold, double below_hz, double above_hz) {
  while (above_hz - below_hz > kCutoffResolutionHz) {
    const double mid = 0.5 * (below_hz + above_hz);
    if (c.ResponsePower(mid) <= threshold) {
      below_hz = mid;
    } else {
      above_hz = mid;
    }
  }
  return below_hz;
}

}  // namespace

void FindTrueCutoffs(const BoxCircuit& circuit, double from_hz, double to_hz, const double* levels_db,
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

}  // namespace sono
