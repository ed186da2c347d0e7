// The true cut-off frequencies of a response: for a level in dB, the highest
// frequency of a range at which |H * E| is at or below it, leaving out
// passband ripple; of a bandpass, the frequencies on either side of its peak
// where it falls to the level below that peak.
//
// The rule: a stretch of the response at or below the level counts as the
// cut-off only when it is at least a third of an octave wide, or reaches the
// bottom of the range; a narrower dip with the response above the level again
// below it is passband ripple, however deep (a hair below -3 dB over 3 Hz at
// 60 Hz is ripple; an octave-wide shelf just below the level is the cut-off).
#ifndef MODEL_TRUE_CUTOFF_H_
#define MODEL_TRUE_CUTOFF_H_

#include <algorithm>
#include <cmath>
#include <optional>

namespace sono {

// Bisection narrows each crossing to this.
constexpr double kCutoffResolutionHz = 0.0005;
// Narrower dips below the level are ripple.
constexpr double kRippleOctaves = 1.0 / 3;

// Where a cut-off lies when the range has none: above the range (the
// response is at or below the level at its top) or below it (the response is
// above the level everywhere in it).
enum class CutoffBeyond { kNo, kAbove, kBelow };

struct Cutoff {
  std::optional<double> hz;
  CutoffBeyond beyond = CutoffBeyond::kNo;
};

namespace cutoff_detail {

// `below_hz` is at or below `threshold` (a power ratio), `above_hz` above it;
// either may be the higher frequency.
template <typename Power>
double Bisect(const Power& power, double threshold, double below_hz, double above_hz) {
  while (std::fabs(above_hz - below_hz) > kCutoffResolutionHz) {
    const double mid = 0.5 * (below_hz + above_hz);
    if (power(mid) <= threshold) {
      below_hz = mid;
    } else {
      above_hz = mid;
    }
  }
  return below_hz;
}

// From `start_hz`, where `power` is above every threshold, in steps of
// `factor` to `end_hz`: the first crossing of each threshold, on the side at
// or below it; `beyond` for those not crossed.
template <typename Power>
void ScanFrom(const Power& power, double start_hz, double end_hz, double factor, const double* threshold,
              CutoffBeyond beyond, Cutoff* out, int count) {
  int open = count;
  double above_hz = start_hz;
  for (double f = start_hz * factor;; f *= factor) {
    const bool last = factor > 1 ? f >= end_hz : f <= end_hz;
    if (last) f = end_hz;
    const double p = power(f);
    for (int i = 0; i < count; ++i) {
      if (out[i].hz || p > threshold[i]) continue;
      out[i].hz = Bisect(power, threshold[i], f, above_hz);
      --open;
    }
    if (open == 0) return;
    if (last) break;
    above_hz = f;
  }
  for (int i = 0; i < count; ++i) {
    if (!out[i].hz) out[i].beyond = beyond;
  }
}

}  // namespace cutoff_detail

// `power(f)` is |H * E|^2 at f Hz. The response is scanned down from `to_hz`
// in steps of 1/64 octave, so a dip narrower than that between two steps can
// be missed; each crossing found is refined by bisection on `power` itself.
// `levels_db` and `out` hold `count` entries (at most 8).
template <typename Power>
void FindTrueCutoffs(const Power& power, double from_hz, double to_hz, const double* levels_db, Cutoff* out,
                     int count) {
  constexpr int kMaxLevels = 8;
  double threshold[kMaxLevels];
  // The top of the stretch each level is below at, if it is below now.
  std::optional<double> dip_top[kMaxLevels];
  bool done[kMaxLevels];
  count = count < kMaxLevels ? count : kMaxLevels;
  int open = count;
  const double top_power = power(to_hz);
  for (int i = 0; i < count; ++i) {
    out[i] = {};
    threshold[i] = std::pow(10.0, levels_db[i] / 10);
    done[i] = top_power <= threshold[i];
    if (done[i]) {
      out[i].beyond = CutoffBeyond::kAbove;
      --open;
    }
  }
  const double step = std::exp2(-1.0 / 64), ripple_ratio = std::exp2(kRippleOctaves);
  double above_hz = to_hz;
  for (double f = to_hz * step; open > 0; f *= step) {
    const bool last = f <= from_hz;
    if (last) f = from_hz;
    const double p = power(f);
    for (int i = 0; i < count; ++i) {
      if (done[i]) continue;
      if (p <= threshold[i]) {
        if (!dip_top[i]) dip_top[i] = cutoff_detail::Bisect(power, threshold[i], f, above_hz);
        if (*dip_top[i] / f < ripple_ratio && !last) continue;
      } else if (!dip_top[i] || *dip_top[i] / f < ripple_ratio) {
        dip_top[i].reset();  // above the level, or back above it after ripple
        if (!last) continue;
      }
      done[i] = true;
      --open;
      if (dip_top[i]) {
        out[i].hz = dip_top[i];
      } else {
        out[i].beyond = CutoffBeyond::kBelow;
      }
    }
    if (last) break;
    above_hz = f;
  }
}

// A bandpass's: `levels_db` below the largest |H * E| of the range (the
// largest of a scan in steps of 1/16 octave, refined by a golden-section
// search to 1e-7 of its frequency), the nearest frequencies below the peak
// (`lower`) and above it (`upper`) at which the response is at or below each
// level; beyond the range (below it for a lower one, above it for an upper
// one) where the response does not fall that far within it.
template <typename Power>
void FindBandCutoffs(const Power& power, double from_hz, double to_hz, const double* levels_db, Cutoff* lower,
                     Cutoff* upper, int count) {
  constexpr int kMaxLevels = 8;
  count = count < kMaxLevels ? count : kMaxLevels;
  const double step = std::exp2(1.0 / 64), peak_step = std::exp2(1.0 / 16);
  double peak_hz = from_hz, peak = power(from_hz);
  for (double f = from_hz * peak_step; f < to_hz * peak_step; f *= peak_step) {
    const double at = std::min(f, to_hz), p = power(at);
    if (p > peak) {
      peak = p;
      peak_hz = at;
    }
  }
  double a = std::max(from_hz, peak_hz / peak_step), b = std::min(to_hz, peak_hz * peak_step);
  const double g = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double p1 = power(x1), p2 = power(x2);
  while (b - a > 1e-7 * b) {
    if (p1 > p2) {
      b = x2;
      x2 = x1;
      p2 = p1;
      x1 = b - g * (b - a);
      p1 = power(x1);
    } else {
      a = x1;
      x1 = x2;
      p1 = p2;
      x2 = a + g * (b - a);
      p2 = power(x2);
    }
  }
  if (std::max(p1, p2) > peak) {
    peak_hz = p1 > p2 ? x1 : x2;
    peak = std::max(p1, p2);
  }
  double threshold[kMaxLevels];
  for (int i = 0; i < count; ++i) {
    lower[i] = {};
    upper[i] = {};
    threshold[i] = peak * std::pow(10.0, levels_db[i] / 10);
  }
  cutoff_detail::ScanFrom(power, peak_hz, from_hz, 1 / step, threshold, CutoffBeyond::kBelow, lower, count);
  cutoff_detail::ScanFrom(power, peak_hz, to_hz, step, threshold, CutoffBeyond::kAbove, upper, count);
}

}  // namespace sono

#endif  // MODEL_TRUE_CUTOFF_H_
