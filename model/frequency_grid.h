// The frequencies an analysis is evaluated at: linear steps or a number of
// points per octave, anywhere from 1 Hz to 20 kHz.
#ifndef MODEL_FREQUENCY_GRID_H_
#define MODEL_FREQUENCY_GRID_H_

#include <cstddef>
#include <vector>

#include "records/status.h"

namespace sono {

constexpr double kLowestGridHz = 1;
constexpr double kHighestGridHz = 20000;
// More points than any plot or table can use; keeps a typing slip in a step
// from asking for gigabytes.
constexpr size_t kMaxGridPoints = 100000;

struct FrequencyGrid {
  enum class Spacing { kLinear, kPerOctave };
  Spacing spacing = Spacing::kLinear;
  double from_hz = 10;
  double to_hz = 200;
  // kLinear: from + i * step while not above `to`; for decimal values counted
  // in units of their last decimal, so 10:200:0.1 is 10, 10.1, ..., 200 as
  // the doubles nearest those decimals (otherwise with a millionth of a step
  // of slack).
  double step_hz = 1;
  // kPerOctave: from * 2^(i / N) while below `to`, then `to` itself.
  int points_per_octave = 12;

  static FrequencyGrid Linear(double from_hz, double to_hz, double step_hz);
  static FrequencyGrid PerOctave(double from_hz, double to_hz, int points_per_octave);
};

// The grid's frequencies in increasing order, or why there are none: a bound
// outside 1 Hz to 20 kHz, `to` below `from`, a step not above 0, fewer than
// one point per octave, or more than kMaxGridPoints points.
Status GridFrequencies(const FrequencyGrid& grid, std::vector<double>* frequencies_hz);

}  // namespace sono

#endif  // MODEL_FREQUENCY_GRID_H_
