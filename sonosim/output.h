// What sonosim prints: the result arrays of one run, the ideal alignment and
// sweep rows, as CSV (a header line, then rows) or as JSON. Numbers are
// written in the shortest form that reads back as the same single.
#ifndef SONOSIM_OUTPUT_H_
#define SONOSIM_OUTPUT_H_

#include <string>
#include <vector>

#include "model/design_state.h"
#include "records/number_format.h"
#include "sonosim/design.h"

namespace sono {

// Rows 10..200 Hz: frequency_hz,response_db,max_spl_db,max_power_w,vent_flow.
std::string ResultsCsv(const DesignState& d);
// The driver as simulated, the design, the peak vent flow and the same rows.
std::string ResultsJson(const DesignState& d);

// The driver as simulated, the design and the peak vent flow: the lines of
// a JSON object before its rows, each starting with `indent`, joined by
// ",\n", without a final comma.
std::string DesignJsonHead(const DesignState& d, const std::string& indent);
// vb_ft3,f3_hz,fb_hz of the ideal vented alignment set in `d`.
std::string IdealCsv(const DesignState& d);
std::string IdealJson(const DesignState& d);

// vb_ft3,fb_hz,minus_3db_hz,minus_10db_hz,hump_db,pmin_w; a closed box has
// no vent frequency (empty in CSV, null in JSON).
std::string SweepCsv(const std::vector<SweepRow>& rows);
std::string SweepJson(const std::vector<SweepRow>& rows);

}  // namespace sono

#endif  // SONOSIM_OUTPUT_H_
