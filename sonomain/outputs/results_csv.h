// --results-csv: the arrays of the last simulation run as a CSV file.
#ifndef SONOMAIN_OUTPUTS_RESULTS_CSV_H_
#define SONOMAIN_OUTPUTS_RESULTS_CSV_H_

#include <string>

#include "model/design_state.h"
#include "records/status.h"

namespace sono {

// A header row, then one row per frequency from 10 to 200 Hz: the response,
// the maximum SPL, the maximum input power and the vent flow (0 for a
// closed box). The file is written beside its place and renamed over it, so
// a reader sees the previous run or this one, never a part of either.
Status WriteResultsCsv(const DesignState& d, const std::string& path);

// The file's text: frequency_hz,response_db,max_spl_db,max_power_w,vent_flow
// and 191 rows, numbers in their shortest exact form (sonosim prints the same).
std::string ResultsCsvText(const DesignState& d);

}  // namespace sono

#endif  // SONOMAIN_OUTPUTS_RESULTS_CSV_H_
