// The results of a simulation run as CSV, the same for sonomain's results
// file and sonosim.
#ifndef MODEL_RESULTS_CSV_H_
#define MODEL_RESULTS_CSV_H_

#include <string>

#include "model/design_state.h"

namespace sono {

// The file's text: frequency_hz,response_db,max_spl_db,max_power_w,vent_flow
// and 191 rows, numbers in their shortest exact form (sonosim prints the same).
std::string ResultsCsvText(const DesignState& d);

}  // namespace sono

#endif  // MODEL_RESULTS_CSV_H_
