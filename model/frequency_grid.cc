#include "model/frequency_grid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "records/number_format.h"

namespace sono {

FrequencyGrid FrequencyGrid::Linear(double from_hz, double to_hz, double step_hz) {
  FrequencyGrid g;
  g.spacing = Spacing::kLinear;
  g.from_hz = from_hz;
  g.to_hz = to_hz;
  g.step_hz = step_hz;
  return g;
}

FrequencyGrid FrequencyGrid::PerOctave(double from_hz, double to_hz, int points_per_octave) {
  FrequencyGrid g;
  g.spacing = Spacing::kPerOctave;
  g.from_hz = from_hz;
  g.to_hz = to_hz;
  g.points_per_octave = points_per_octave;
  return g;
}

namespace {

const char kPrefix[] = "Cannot analyse: ";

std::string Hz(double f) { return NumberDigits(f) + " Hz"; }

Status TooMany() {
  return Status::Error(std::string(kPrefix) + "the frequency grid has more than " + std::to_string(kMaxGridPoints) +
                       " points.");
}

}  // namespace

Status GridFrequencies(const FrequencyGrid& grid, std::vector<double>* frequencies_hz) {
  frequencies_hz->clear();
  const double from = grid.from_hz, to = grid.to_hz;
  for (double f : {from, to}) {
    if (f >= kLowestGridHz && f <= kHighestGridHz) continue;
    return Status::Error(std::string(kPrefix) + "grid frequencies must be from 1 Hz to 20000 Hz" +
                         (std::isfinite(f) ? " (" + Hz(f) + " is not)." : "."));
  }
  if (to < from) {
    return Status::Error(std::string(kPrefix) + "the grid ends at " + Hz(to) + ", below its start at " + Hz(from) +
                         ".");
  }
  std::vector<double>& out = *frequencies_hz;
  if (grid.spacing == FrequencyGrid::Spacing::kLinear) {
    const double step = grid.step_hz;
    if (!(step > 0) || !std::isfinite(step)) {
      return Status::Error(std::string(kPrefix) + "the grid step must be above 0 Hz.");
    }
    const double slack = step * 1e-6;
    const double count = std::floor((to + slack - from) / step) + 1;
    if (count > static_cast<double>(kMaxGridPoints)) return TooMany();
    // Decimal bounds and step (10:200:0.1) are counted in whole units of
    // their last decimal, so every point is the double nearest its decimal
    // value and the grid ends at `to` when a step lands on it.
    for (int decimals = 0; decimals <= 9; ++decimals) {
      const double scale = std::pow(10.0, decimals);
      const double a = std::round(from * scale), b = std::round(to * scale), k = std::round(step * scale);
      auto whole = [](double scaled, double rounded) { return std::fabs(scaled - rounded) <= 1e-9 * std::fabs(rounded); };
      if (!whole(from * scale, a) || !whole(to * scale, b) || !whole(step * scale, k) || k < 1 || b > 1e15) continue;
      out.reserve(static_cast<size_t>(count));
      for (double units = a; units <= b; units += k) out.push_back(units / scale);
      return Status::Ok();
    }
    out.reserve(static_cast<size_t>(count));
    out.reserve(static_cast<size_t>(count));
    for (size_t i = 0;; ++i) {
      const double f = from + static_cast<double>(i) * step;
      if (f > to + slack) break;
      out.push_back(std::min(f, to));
    }
    return Status::Ok();
  }
  const int n = grid.points_per_octave;
  if (n < 1) return Status::Error(std::string(kPrefix) + "the grid needs at least 1 point per octave.");
  const double count = std::ceil(std::log2(to / from) * n) + 1;
  if (count > static_cast<double>(kMaxGridPoints)) return TooMany();
  out.reserve(static_cast<size_t>(count));
  // A point within a millionth of an octave of `to` is `to`.
  const double top = to / std::exp2(1e-6);
  for (int i = 0;; ++i) {
    const double f = from * std::exp2(static_cast<double>(i) / n);
    if (f >= top) break;
    out.push_back(f);
  }
  out.push_back(to);
  return Status::Ok();
}

}  // namespace sono
