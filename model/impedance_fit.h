// A driver's parameters from its measured impedance.
//
// The voice coil's impedance is modelled as
//   Z = Re + ZL(s) + Zmot,
//   Zmot = 1 / (1 / Res + s Cmes + 1 / (s Lces)),
// the coil's own impedance ZL in series with the motional parallel circuit,
// whose elements follow from Fs, Qms and Qes:
//   Cmes = Qes / (2 pi Fs Re), Lces = 1 / ((2 pi Fs)^2 Cmes), Res = Re Qms / Qes.
// The coil is one of two models, each of three elements:
//   a lossy inductance   ZL = s Le + s L2 R2 / (R2 + s L2)
//     (Le with L2 shunted by R2: an inductance that falls to Le above
//     R2 / (2 pi L2), as eddy currents in the pole piece make it), or
//   a semi-inductance    ZL = s Le + K s^n, 0 < n < 1
//     (an impedance rising as f^n at a phase of n * 90 degrees, as most
//     real coils do over the decades above the resonance).
// FitImpedance fits Re (unless it is given), Fs, Qms, Qes and the coil to
// the whole complex curve by least squares (Levenberg-Marquardt), each
// point's error taken relative to its measured impedance, so that the
// resonance peak and the inductive rise count alike, and a dense file
// thinned to 48 points an octave, so that every octave counts alike. Both
// coil models are fitted and the one with the smaller error kept (the lossy
// inductance unless the semi-inductance leaves a fifth less): a coil the
// model cannot follow would otherwise be made up for by a wrong Re and Qes.
// Where the kept model still does not follow the coil, the resonance is
// fitted again on the band up to 16 Fs, where the motional impedance
// dominates, and taken from there when that leaves less than 70 % of the
// band's error; the coil is then fitted to the whole curve with Re, Fs, Qms
// and Qes held. The rms errors are those of every point of the file.
//
// A second measurement gives the moving mass or the compliance:
//   added mass m:   Mms = m / ((Fs / Fs')^2 - 1)
//   closed box Vb:  Vas = Vb (Fc Qec / (Fs Qes) - 1)
// and with the cone area Sd the rest:
//   Cms = 1 / ((2 pi Fs)^2 Mms), Vas = rho0 c^2 Sd^2 Cms, Bl = sqrt(2 pi Fs Mms Re / Qes).
#ifndef MODEL_IMPEDANCE_FIT_H_
#define MODEL_IMPEDANCE_FIT_H_

#include <complex>
#include <string>
#include <vector>

#include "records/curve_file.h"
#include "records/status.h"

namespace sono {

enum class CoilModel { kLossyInductance, kSemiInductance };

struct ImpedanceModel {
  double re = 0;    // ohm
  double fs = 0;    // Hz
  double qms = 0;
  double qes = 0;
  double le_h = 0;  // H, either coil
  double l2_h = 0;  // H, the lossy inductance's
  double r2 = 0;    // ohm, the lossy inductance's
  CoilModel coil = CoilModel::kLossyInductance;
  double k = 0;     // ohm s^n, the semi-inductance's
  double n = 0;     // the semi-inductance's exponent

  double qts() const { return qes * qms / (qes + qms); }
  std::complex<double> At(double hz) const;
  // The coil's own impedance, less Re.
  std::complex<double> CoilAt(double hz) const;
  // The model on the frequencies of `like`, as magnitude and phase.
  Curve CurveLike(const Curve& like) const;
};

struct ImpedanceFit {
  ImpedanceModel model;
  double rms_ohm = 0;      // sqrt of the mean of |Zmodel - Zmeasured|^2
  double rms_percent = 0;  // the same of |Zmodel - Zmeasured| / |Zmeasured|, in %
};

// The fewest points a curve is fitted from.
constexpr size_t kMinFitPoints = 12;

// Fits the model to an impedance curve; `fixed_re` above 0 holds Re at that
// value. Refused: fewer than kMinFitPoints points, a curve whose third column
// is group delay, no resonance peak in the range (no local maximum of |Z|
// where the phase turns from positive to negative), a fit that does not
// converge to a resonance inside the range.
Status FitImpedance(const Curve& curve, double fixed_re, ImpedanceFit* out);

// The area of a piston of that diameter in inches, in m^2.
double PistonAreaM2(double diameter_in);

// What the second measurement was.
enum class SecondMeasurement { kNone, kAddedMass, kBox };

struct DriverParameters {
  ImpedanceModel free_air;
  double mms_kg = 0;       // moving mass, air load included; 0 when unknown
  double cms_m_per_n = 0;  // 0 when unknown
  double bl_tm = 0;        // 0 when unknown
  double vas_m3 = 0;       // 0 when unknown
  double sd_m2 = 0;        // 0 when not given
};

// The parameters from the free-air fit and the fitted second curve (ignored
// with kNone): `amount` is the added mass in kg or the box volume in m^3.
// Refused: a loaded resonance not at least 1 % below the free one, a boxed
// resonance not at least 1 % above it.
Status DeriveParameters(const ImpedanceModel& free_air, SecondMeasurement second, double amount,
                        const ImpedanceModel& loaded, double sd_m2, DriverParameters* out);

// Both steps for the curves of one driver: the free-air curve fitted, the
// second one (kNone: none) fitted with the free-air Re held, and the
// parameters derived. An error starts with the name of the curve it is
// about ("free.zma: no resonance peak in the range").
struct NamedCurve {
  std::string name;
  Curve curve;
};
struct DriverFit {
  ImpedanceFit free_air;
  ImpedanceFit second;  // with kNone: untouched
  DriverParameters parameters;
};
Status FitDriver(const NamedCurve& free_air, double fixed_re, SecondMeasurement kind, double amount,
                 const NamedCurve& second, double sd_m2, DriverFit* out);

}  // namespace sono

#endif  // MODEL_IMPEDANCE_FIT_H_
