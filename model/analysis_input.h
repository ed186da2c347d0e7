// A design as the analysis takes it: the one driver that the design model
// simulates (two drivers already combined), the box and the equalizer, in SI
// units and double precision.
#ifndef MODEL_ANALYSIS_INPUT_H_
#define MODEL_ANALYSIS_INPUT_H_

#include <optional>

#include "model/design_state.h"
#include "model/enclosure.h"
#include "records/status.h"

namespace sono {

struct AnalysisInput {
  // The driver, or the equivalent driver of two (its Vas and Re combined by
  // mounting and wiring, its power rating doubled).
  double fs_hz = 0;
  double qts = 0;  // the total Q of the response, as the design model has it
  double qes = 0;
  double qms = 0;
  double vas_m3 = 0;
  double re_ohm = 0;
  double power_rating_w = 0;
  double xmax_m = 0;  // one-way peak, as datasheets give it
  // The area whose displacement is each cone's: both cones of a standard or
  // push-pull pair, one cone of an isobaric pair.
  double piston_area_m2 = 0;
  // The area the design model's own limits take: that of PistonDiameterIn,
  // which for two drivers is twice one driver's diameter.
  double model_piston_area_m2 = 0;
  // One driver's voice-coil inductance times this is the pair's: 0.5 for two
  // in parallel, 2 in series, 1 for one driver.
  double inductance_factor = 1;

  // The box. A closed box is the vented circuit with the vent tuned to
  // Fs / 10000 and a leakage Q of 10000.
  bool closed = true;
  double vb_m3 = 0;
  double fb_hz = 0;
  double default_leakage_q = 10000;  // 7 for a vented box

  // A passive-radiator or bandpass box (or a closed or vented one in the
  // circuit that takes them all) in place of the box above, whose values it
  // leaves unread; without the equalizer, and its limits with each cone's
  // own area (model_piston_area_m2 unread).
  std::optional<Enclosure> enclosure;

  // The equalizer s^2 / (s^2 + D w s + w^2), w = 2 pi corner; the first-order
  // one is this with D 10000 and the corner at its frequency / 10000.
  bool equalized = false;
  double eq_corner_hz = 0;
  double eq_damping = 0;
};

// The design of `d` with its completed driver values (Qts, Qes; Qms may be 0,
// then it is the one that gives Qts with Qes). Refuses, naming the value,
// what the analysis cannot take: a value that is not a finite number above 0
// or Qts not below Qes.
Status AnalysisInputFromDesign(const DesignState& d, AnalysisInput* in);

}  // namespace sono

#endif  // MODEL_ANALYSIS_INPUT_H_
