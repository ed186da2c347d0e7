// An analysed design's curves as crossover tools take them: the response
// (FRD: dB and phase) and the impedance at the amplifier (ZMA: ohms and
// phase), on the analysis's grid, with a header that names the design.
#ifndef MODEL_DESIGN_CURVES_H_
#define MODEL_DESIGN_CURVES_H_

#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/design_state.h"
#include "records/curve_file.h"

namespace sono {

// A design without a label of its own is named by its box: "order 4, Vb 3
// ft^3, Fb 30 Hz".
std::string DesignName(const DesignState& d);
// The same of an enclosure the design model does not have:
// "passive-radiator, Vb 40 l, Fb 39.53 Hz", "bandpass6, Vr 60 l, Vf 30 l,
// Fr 30 Hz, Ff 70 Hz".
std::string EnclosureName(const Enclosure& e);

// A label as part of a file name: what is not a letter, digit, "-", "_" or
// "." made "_" (one for a run of them): "closed, small" -> "closed_small".
std::string FileNamePart(const std::string& label);

// The response at 1 m: SPL at the analysis's input power when it has one,
// otherwise the level of the response (0 dB in the passband), with its phase
// within -180 to 180 degrees.
Curve ResponseCurve(const Analysis& a);

// The impedance at the amplifier's terminals, with its phase.
Curve ImpedanceCurve(const Analysis& a);

// The header lines of either file: the design's name (its label, or
// DesignName), the driver, and what the magnitude is.
std::vector<std::string> DesignCurveHeader(const DesignState& d, const std::string& label, const Analysis& a,
                                           CurveKind kind, double input_power_w);

}  // namespace sono

#endif  // MODEL_DESIGN_CURVES_H_
