// The true cut-off frequencies of a response: for a level in dB, the highest
// frequency of a range at which |H * E| is at or below it; of a bandpass,
// the frequencies on either side of its peak where it falls to the level
// below that peak.
#ifndef MODEL_TRUE_CUTOFF_H_
#define MODEL_TRUE_CUTOFF_H_

#include <optional>

#include "model/response_curve.h"

namespace sono {

// Bisection narrows each crossing to this.
constexpr double kCutoffResolutionHz = 0.0005;

// The response is scanned down from `to_hz` in steps of 1/64 octave, so a dip
// narrower than that between two steps can be missed; each crossing found is
// refined by bisection on the circuit itself. `levels_db` and `out` hold
// `count` entries; none where the response is above the level everywhere.
void FindTrueCutoffs(const ResponseCurve& circuit, double from_hz, double to_hz, const double* levels_db,
                     std::optional<double>* out, int count);

// A bandpass's: `levels_db` below the largest |H * E| of the range (found on
// a scan in steps of 1/16 octave, refined to 1e-7 of the frequency), the nearest frequencies
// below and above the peak at which the response is at or below each level;
// none where it is not so within the range.
void FindBandCutoffs(const ResponseCurve& circuit, double from_hz, double to_hz, const double* levels_db,
                     std::optional<double>* lower, std::optional<double>* upper, int count);

}  // namespace sono

#endif  // MODEL_TRUE_CUTOFF_H_
