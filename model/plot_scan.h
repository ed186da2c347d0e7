// The figures the plots find in the result arrays: the -3 dB and -10 dB
// points and the hump of the Bode plot, the lowest maximum power from 20 Hz
// and the highest maximum SPL of the excursion-limit plot. No drawing, so the
// scripted simulator reports exactly what the plots show.
#ifndef MODEL_PLOT_SCAN_H_
#define MODEL_PLOT_SCAN_H_

#include "model/design_state.h"

namespace sono {

// One step of the upward Bode scan at the whole frequency f (10..200):
// ThreeDbPoint and TenDbPoint become the frequency one below f when the
// response is at most -2.5 dB or -9.5 dB; HumpDb keeps the largest response
// at or above 0 dB.
void ScanBodeAt(DesignState& d, int f);

// One step of the excursion-limit scan: Pmin keeps the lowest maximum power
// from 20 Hz up, SPLmax the highest maximum SPL rounded to a whole dB.
void ScanExcursionAt(DesignState& d, int f);

// The whole scan of both plots from 10 Hz to 200 Hz, from the values the
// plots start with: points and hump 0, Pmin 1000, SPLmax 0.
void ScanPlotFigures(DesignState& d);

}  // namespace sono

#endif  // MODEL_PLOT_SCAN_H_
