// For tests and benchmarks: the worked driver and design that the model's
// tests, the screens' tests and the benchmarks share.
#ifndef TESTING_WORKED_DESIGN_H_
#define TESTING_WORKED_DESIGN_H_

#include "model/design_state.h"
#include "model/simulation.h"

namespace sono {

// The worked driver: Fs 30 Hz, Qes 0.44, Qms 4.4 (Qts from them, as a
// loaded record gets it: 0.4), Vas 3 ft^3, Re 5.5 ohms, piston 9.5 in, Xmax
// 0.2 in, 75 W, with its derived quantities.
inline void WorkedDriver(DesignState& d) {
  d.Fs = 30;
  d.Qes = 0.44f;
  d.Qms = 4.4f;
  d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  d.VasFt3 = 3;
  d.Re = 5.5f;
  d.PistonDiameterIn = 9.5f;
  d.XmaxIn = 0.2f;
  d.PowerRating = 75;
  ComputeDerivedDriver(d);
}

// The worked driver in the worked vented box: order 4, 3 ft^3 tuned to 30 Hz.
inline void WorkedVentedDesign(DesignState& d) {
  WorkedDriver(d);
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
}

}  // namespace sono

#endif  // TESTING_WORKED_DESIGN_H_
