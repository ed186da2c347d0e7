// The numbers of the vent-length table that closes a vented design: the box
// proportions 1.62 : 1 : 0.62 and, for nine internal pipe diameters from 1 to
// 5 in, the vent length for one vent and for two, with the air speed in the
// vent as a Mach number and a verdict on each. Single precision, values
// rounded as the table shows them.
#ifndef MODEL_VENT_TABLE_H_
#define MODEL_VENT_TABLE_H_

#include <array>
#include <string>

#include "model/design_state.h"

namespace sono {

enum class VentVerdict {
  kNo,       // "NO !": the vent would need a negative length
  kTooFast,  // one vent: "Use Dual"; two vents: "Use Larger" (Mach above 0.15)
  kOk,       // "O.K.": Mach above 0.08
  kBest,     // "Best": fits the box's depth with room to spare
  kBlank,    // nothing to say
};

struct VentRow {
  float diameter_in;       // 1, 1.5, ... 5
  float length_in;         // one vent of this diameter
  float mach;
  VentVerdict verdict;
  float dual_length_in;    // each of two vents of this diameter
  float dual_mach;
  VentVerdict dual_verdict;
};

constexpr int kVentRows = 9;

struct VentTable {
  float height_in, width_in, depth_in;  // the box, rounded to 2 decimals
  std::array<VentRow, kVentRows> rows;
};

// The verdict as the table words it ("" for kBlank); `dual` for the column
// of two vents.
const char* VentVerdictText(VentVerdict v, bool dual);

// Empty when the last run's values allow the table; otherwise what is wrong,
// as "the box volume Vb must be above 0 (it is 0)".
std::string VentTableProblem(const DesignState& d);

// The table of the last simulation run (Vb, Fb, Fs, Vas, the compliance and
// tuning ratios and the peak vent flow). Call only when VentTableProblem is
// empty.
VentTable ComputeVentTable(const DesignState& d);

// The vent length, in inches, for an internal diameter of the last run's
// design, as the table computes it before rounding (negative when the vent
// cannot be that wide).
float VentLengthIn(const DesignState& d, float diameter_in);

// The clearance a vent keeps from the box's inside wall (as the table's
// "Best" keeps from its depth).
constexpr float kVentClearanceIn = 1.75f;

// Whether a straight vent of this length fits the box: its longest edge, the
// height, less the clearance.
bool VentFitsBox(float length_in, float height_in);

}  // namespace sono

#endif  // MODEL_VENT_TABLE_H_
