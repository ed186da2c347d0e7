// The 4th-order bandpass box for a driver and a wanted passband ripple: the
// lossless design by the ripple's shape factor S, with the vent tuned to the
// rear chamber's resonance with the driver.
//
// With Qbp the driver's Q in the rear chamber and a = Vas (Qts / Qbp)^2 / Vf,
// the response about Fb is the second-order low-pass 1 / (a - W^2 + j W / Qbp)
// of W = f / Fb - Fb / f, whose Q is Qbp sqrt(a) = 1 / (2 S): S 0.7, 0.6 and
// 0.5 give the ripple 0, 0.35 and 1.25 dB, with the centre of the band at
// the ripple's bottom and its gain 4 S^2 Qbp^2 over the driver's passband.
// Vf = (2 S Qts)^2 Vas, Vr = Vas / ((Qbp / Qts)^2 - 1), Fb = Qbp Fs / Qts.
#ifndef MODEL_BANDPASS_DESIGN_H_
#define MODEL_BANDPASS_DESIGN_H_

#include <optional>

#include "records/status.h"

namespace sono {

struct Bandpass4Design {
  double vr_m3 = 0, vf_m3 = 0, fb_hz = 0;
  double qbp = 0;       // the driver's total Q in the rear chamber
  double s = 0;         // the shape factor of the ripple
  double ripple_db = 0;  // as the circuit gives it
  double gain_db = 0;   // the centre of the band over the driver's passband
  // Where the response is 3 dB below the centre of the band: Fl Fh = Fb^2.
  double lower_hz = 0, upper_hz = 0;
};

// `ripple_db` one of 0, 0.35 and 1.25; `lower_hz` the wanted lower corner,
// Fs without one. Refuses another ripple, and a corner the driver cannot
// reach (the rear chamber would be endless).
Status DesignBandpass4(double fs_hz, double qts, double vas_m3, double ripple_db, std::optional<double> lower_hz,
                       Bandpass4Design* out);

}  // namespace sono

#endif  // MODEL_BANDPASS_DESIGN_H_
