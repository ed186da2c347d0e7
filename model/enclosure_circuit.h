// The lumped-element circuit of a driver in any of the enclosures, with the
// box losses, the amplifier's source resistance and the filters before it,
// evaluated at one frequency in double precision.
//
// Each face of the cone works into a region: the room, or a chamber whose
// air (compliance Cab, absorption in series) has branches to the room: a
// leak, vents (air mass, loss in series) and passive radiators (mass,
// resistance and compliance in series). With U the cone's volume velocity,
// a chamber fed by +-U has the pressure +-U / Y (Y its admittance) and each
// branch carries its share of U to the room; the cone feels Sd^2 / Y on
// either face, and what leaves the cabinet toward the listener is the sum of
// the flows into the room, p = rho0 s U0 / (2 pi) at 1 m in half space. With
// Rg in series with Re the cone velocity per amplifier volt is
//   v = (Bl / (Re + Rg)) / (Zm + Sd^2 (1/Yf + 1/Yr) + Bl^2 / (Re + Rg)).
// The circuit is solved once, as polynomials in s normalised to the driver's
// resonance: every figure is a polynomial over the system's characteristic
// polynomial D, so a frequency costs a few polynomial values, and the roots
// of D and of the response's numerator give the phase without a jump.
#ifndef MODEL_ENCLOSURE_CIRCUIT_H_
#define MODEL_ENCLOSURE_CIRCUIT_H_

#include "model/analysis_input.h"
#include "model/box_circuit.h"
#include "model/enclosure.h"
#include "model/polynomial.h"

namespace sono {

class EnclosureCircuit {
 public:
  // The driver of `in` in `e`; of the settings, the voice coil's inductance
  // and losses change the impedance only.
  EnclosureCircuit(const AnalysisInput& in, const Enclosure& e, const CircuitSettings& settings);

  // The response H is referred to the passband level of the driver on an
  // infinite baffle driven through Rg, so a closed, vented or radiator box
  // tends to 1 and a bandpass shows its gain.
  CircuitPoint At(double f_hz) const;
  // |H * E|^2 alone, for searching the response.
  double ResponsePower(double f_hz) const;

  // Pa at 1 m per rms volt at the amplifier, in that passband.
  double passband_pressure_pa_per_v() const { return passband_pressure_; }
  bool filtered() const { return filter_den_.degree() > 0; }

 private:
  // A region before or behind the cone, as polynomials: Y = (inner + out) / q
  // the chamber's admittance, inner / q that of its air, out / q that of its
  // branches to the room, flow / q that of the one branch whose flow is shown
  // (vent or radiators). The room is out = 1, the rest 0.
  struct Region {
    Polynomial q, inner, out{1}, flow;
  };
  static Region Chamber(double c, double h, const CircuitSettings& losses, const Polynomial* branch_num,
                        const Polynomial* branch_den);

  double w0_;  // the driver's resonance: s is normalised to it
  Region rear_, front_;
  double inv_qms_, inv_qes_, e_ratio_;
  // The characteristic polynomial D and the response's numerator, for the
  // response alone and the phase.
  Polynomial characteristic_, response_;
  // The filters before the amplifier: E = filter_num_ / filter_den_.
  Polynomial filter_num_{1}, filter_den_{1};
  // Their derivatives.
  Polynomial characteristic_slope_, response_slope_, filter_num_slope_, filter_den_slope_;
  ContinuousArg phase_;  // of H * E
  // Which region's flow is the vent's, the rear vent's, the radiators'.
  enum class Side { kNone, kRear, kFront };
  Side vent_ = Side::kNone, rear_vent_ = Side::kNone, radiator_ = Side::kNone;
  double re_, le_h_;
  CoilTerm coil_;  // the drivers' coil losses as wired
  double x_scale_, flow_scale_, radiator_x_scale_, passband_pressure_;
};

}  // namespace sono

#endif  // MODEL_ENCLOSURE_CIRCUIT_H_
