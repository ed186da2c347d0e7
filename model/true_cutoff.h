// The true cut-off frequencies of a response: for a level in dB, the highest
// frequency of a range at which |H * E| is at or below it.
#ifndef MODEL_TRUE_CUTOFF_H_
#define MODEL_TRUE_CUTOFF_H_

#include <optional>

#include "model/box_circuit.h"

namespace sono {

// Bisection narrows each crossing to this.
constexpr double kCutoffResolutionHz = 0.0005;

// The response is scanned down from `to_hz` in steps of 1/64 octave, so a dip
// narrower than that between two steps can be missed; each crossing found is
// refined by bisection on the circuit itself. `levels_db` and `out` hold
// `count` entries; none where the response is above the level everywhere.
void FindTrueCutoffs(const BoxCircuit& circuit, double from_hz, double to_hz, const double* levels_db,
                     std::optional<double>* out, int count);

}  // namespace sono

#endif  // MODEL_TRUE_CUTOFF_H_
