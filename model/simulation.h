// The frequency-by-frequency model of the six systems, the derived driver
// quantities and the checks that keep degenerate values out of it. Pure
// arithmetic on DesignState: no console, so scripts and benchmarks can run it.
//
// All arithmetic is single precision in the order of the design formulas
// (powf for every power), so results match the stored tables to the digit.
#ifndef MODEL_SIMULATION_H_
#define MODEL_SIMULATION_H_

#include <functional>
#include <string>

#include "model/design_state.h"
#include "records/status.h"

namespace sono {

// floor(100 x + 0.5) / 100 and floor(1000 x + 0.5) / 1000: -0.125 -> -0.12.
float RoundTo2(float x);
float RoundTo3(float x);

// The orders a design is made in: 2, 3, 3.5, 4, 5 and 6 (sonomain's own
// prompt takes any value from 2 to 6).
bool IsDesignOrder(float order);
// Classes of SystemOrder. Closed: 2, 3, 3.5; every other value is vented.
bool IsClosedBox(float order);
// Orders 2 and 4 have no equalizer.
bool HasEqualizer(float order);
// 3.5 and 6 use the second-order equalizer model; every other order with an
// equalizer (3, 5 and values such as 2.5) the first-order one.
bool IsSecondOrderEqualizerModel(float order);
// 3 and 5 ask only for the equalizer frequency; other orders with an
// equalizer ask for damping and frequency.
bool AsksEqualizerFrequencyOnly(float order);

// The ideal fourth-order vented alignment, evaluated in double precision and
// stored back as singles.
struct IdealAlignment {
  float vb_ft3;
  float f3_hz;
  float fb_hz;
};
IdealAlignment ComputeIdealAlignment(float fs_hz, float qts, float vas_ft3);

// Qes of a driver whose Q values are unknown: the Qes that gives Qts
// together with a mechanical Q of 4.
float QesFromQts(float qts);
// Qts from the electrical and mechanical Q.
float QtsFromQesQms(float qes, float qms);

// RatedVoltage, PressurePerVolt and ExcursionPerVolt, in that order.
void ComputeDerivedDriver(DesignState& d);

// Checks return a one-line message "Cannot simulate: ..." naming the value.
// One value, finite and above 0: "Cannot simulate: Qts must be above 0 (it is
// -0.4)."
Status CheckPositiveValue(const std::string& name, float value);
// Fs, Qts and Vas as the ideal alignment needs them.
Status CheckIdealAlignment(const DesignState& d);
// The typed or loaded driver values before the Q values are completed;
// `q_unknown` is true when Qes is to be derived from Qts.
Status CheckDriverEntry(const DesignState& d, bool q_unknown);
// The completed driver: Q values and derived quantities finite and positive.
Status CheckDriverValues(const DesignState& d);
// Order, box and equalizer values, then a trial run: every result finite.
Status CheckBoxValues(const DesignState& d);
// The same with the trial run made on `d` itself: when the values pass, `d`
// is simulated (as Simulate leaves it) and needs no run of its own.
Status CheckBoxValuesAndSimulate(DesignState& d);
// Both of the above.
Status CheckDesign(const DesignState& d);

// Model values, equalizer values (EqDamping becomes 10000 for the
// first-order model), PeakVentFlow and elements 10..200 of the result arrays
// and of VentFlow. `progress` is called with each frequency before it is
// computed. Only for a design that passed CheckDesign.
void Simulate(DesignState& d, const std::function<void(int frequency_hz)>& progress = {});

}  // namespace sono

#endif  // MODEL_SIMULATION_H_
