// The numbers of the vent-length table of a simulated vented design: the box
// proportions 1.62 : 1 : 0.62 and, for the nine PVC pipe sizes, the length
// and Mach number of one vent and of two, with their verdicts.
#ifndef SONOWEB_VENT_TABLE_H_
#define SONOWEB_VENT_TABLE_H_

#include <string>
#include <vector>

#include "model/design_state.h"

namespace sono {

struct VentRow {
  float diameter_in;
  float length_in, mach;
  std::string verdict;
  float dual_length_in, dual_mach;
  std::string dual_verdict;
};

struct VentTable {
  float height_in, width_in, depth_in;
  std::vector<VentRow> rows;
};

VentTable ComputeVentTable(const DesignState& d);

}  // namespace sono

#endif  // SONOWEB_VENT_TABLE_H_
