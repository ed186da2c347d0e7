// filtdraw: the resistor values of the second-order active equalizer (a
// unity-gain high-pass section behind an input buffer) from its damping
// factor, centre frequency and capacitor value, and the drawn circuit.
#ifndef FILTDRAW_FILTDRAW_H_
#define FILTDRAW_FILTDRAW_H_

#include <string>

#include "console/console.h"

namespace sono {

// The three values the user types, as last accepted. A reply of 0 (or an
// empty one) keeps the value, so none of them ever becomes zero.
struct EqualizerInputs {
  float damping_d = 0.52f;
  float centre_frequency_hz = 25;
  float capacitor_uf = 0.47f;
};

struct EqualizerResistors {
  float r1_ohms;
  float r2_ohms;
};

// R1 = D / (4 pi f C) and R2 = 1 / (pi D f C), in single precision and in
// the order of operations that gives the program's printed values.
EqualizerResistors ComputeEqualizerResistors(const EqualizerInputs& inputs);

// A resistance as shown after "R1= ": the standard number form, or a short
// word when single precision overflowed ("too large") or underflowed to zero
// ("too small") for absurd inputs, so that no infinity is ever shown.
std::string FormatOhms(float ohms);

// The circuit, drawn over whatever is on the graphics screen.
void DrawEqualizerDiagram(Console& console);

// Start-up and the endless loop of passes; leaves only by the console's
// InputClosed at end of input (or by the break key on a terminal).
void RunFiltdraw(Console& console);

}  // namespace sono

#endif  // FILTDRAW_FILTDRAW_H_
