// The true cut-off frequencies of a response: for a level in dB, the highest
// frequency of a range at which |H * E| is at or below it, leaving out
// passband ripple.
//
// The rule: a stretch of the response at or below the level counts as the
// cut-off only when it is at least a third of an octave wide, or reaches the
// bottom of the range; a narrower dip with the response above the level again
// below it is passband ripple, however deep (a hair below -3 dB over 3 Hz at
// 60 Hz is ripple; an octave-wide shelf just below the level is the cut-off).
#ifndef MODEL_TRUE_CUTOFF_H_
#define MODEL_TRUE_CUTOFF_H_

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

// `below_hz` is at or below `threshold` (a power ratio), `above_hz` above it.
template <typename Power>
double Bisect(const Power& power, double threshold, double below_hz, double above_hz) {
  while (above_hz - below_hz > kCutoffResolutionHz) {
    const double mid = 0.5 * (below_hz + above_hz);
    if (power(mid) <= threshold) {
      below_hz = mid;
    } else {
      above_hz = mid;
    }
  }
  return below_hz;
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

}  // namespace sono

#endif  // MODEL_TRUE_CUTOFF_H_
