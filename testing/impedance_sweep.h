// For tests: the voice-coil impedance of a driver given by its mechanical
// elements, as a measurement would sweep it in free air, with a mass on the
// cone or in a closed box.
#ifndef TESTING_IMPEDANCE_SWEEP_H_
#define TESTING_IMPEDANCE_SWEEP_H_

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>

#include "model/units.h"
#include "records/curve_file.h"

namespace sono {

inline constexpr double kSweepPi = std::numbers::pi;
inline const double kRhoC2 = kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS;

// A driver by its mechanical elements, and what the textbook derives from
// them.
struct Mechanical {
  double re = 6.0, bl = 7.5, mms = 0.025, cms = 1.0e-3, rms = 1.5, sd = 0.02;
  double fs() const { return 1 / (2 * kSweepPi * std::sqrt(mms * cms)); }
  double qms() const { return 2 * kSweepPi * fs() * mms / rms; }
  double qes() const { return 2 * kSweepPi * fs() * mms * re / (bl * bl); }
  double vas() const { return kRhoC2 * sd * sd * cms; }
};

// The voice coil's own impedance less Re.
using Coil = std::function<std::complex<double>(std::complex<double> s)>;

inline Coil PlainLe(double le) {
  return [le](std::complex<double> s) { return s * le; };
}

// A coil whose impedance rises as a fractional power of frequency, K s^n
// (0 < n < 1), as eddy currents in the pole piece make a real voice coil's
// above the resonance: its phase stays at n * 90 degrees.
inline Coil SemiInductance(double k, double n) {
  return [k, n](std::complex<double> s) { return k * std::pow(s, n); };
}

// The impedance Re + coil + Bl^2 / Zm of the driver with `added_mass` (kg)
// on its cone or in a closed box of `box_m3`: 200 points from 10 Hz to
// 20 kHz, with relative noise of that size in magnitude and phase (radians).
inline Curve Sweep(const Mechanical& d, const Coil& coil, double noise, double added_mass = 0, double box_m3 = 0) {
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, 1);
  Curve c;
  for (int i = 0; i < 200; ++i) {
    const double f = 10 * std::pow(2000.0, i / 199.0);
    const std::complex<double> s(0, 2 * kSweepPi * f);
    std::complex<double> zm = s * (d.mms + added_mass) + d.rms + 1.0 / (s * d.cms);
    if (box_m3 > 0) zm += d.sd * d.sd / (s * (box_m3 / kRhoC2));
    const std::complex<double> z = d.re + coil(s) + d.bl * d.bl / zm;
    c.points.push_back({f, std::abs(z) * (1 + noise * gauss(random)),
                        std::arg(z) * 180 / kSweepPi + noise * 180 / kSweepPi * gauss(random)});
  }
  return c;
}

}  // namespace sono

#endif  // TESTING_IMPEDANCE_SWEEP_H_
