// --results-csv: the arrays of the last simulation run as a CSV file.
#ifndef SONOMAIN_OUTPUTS_RESULTS_CSV_H_
#define SONOMAIN_OUTPUTS_RESULTS_CSV_H_

#include <string>

#include "model/design_state.h"
#include "model/results_csv.h"
#include "records/status.h"

namespace sono {

// A header row, then one row per frequency from 10 to 200 Hz: the response,
// the maximum SPL, the maximum input power and the vent flow (0 for a
// closed box), as ResultsCsvText. Written through the safe write path
// (records/locked_file.h): a reader sees the previous run or this one, never
// a part of either; links are followed, a replaced file keeps its mode, and
// a device, a FIFO or "-" (standard output) is written directly.
Status WriteResultsCsv(const DesignState& d, const std::string& path);

}  // namespace sono

#endif  // SONOMAIN_OUTPUTS_RESULTS_CSV_H_
