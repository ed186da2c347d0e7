// What sonosim prints when the analysis is asked for: the rows of each
// design with the analysis columns beside the design model's, as CSV or
// JSON. Without a --design the output has the layout of the model's own
// (one object, no label); with them, CSV rows start with the design's label
// and JSON holds one object per design.
#ifndef SONOSIM_ANALYSIS_OUTPUT_H_
#define SONOSIM_ANALYSIS_OUTPUT_H_

#include <string>
#include <vector>

#include "sonosim/design.h"
#include "sonosim/options.h"

namespace sono {

std::string AnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs);
std::string AnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs);

// The shortest decimal that reads back as the same double; `none` for a
// value that is not finite.
std::string ShortestDouble(double value, const char* none);

// A text as a CSV field (quoted when it holds a comma, quote or line end)
// and as a JSON string.
std::string CsvText(const std::string& text);
std::string JsonText(const std::string& text);

}  // namespace sono

#endif  // SONOSIM_ANALYSIS_OUTPUT_H_
