// What sonosim prints when the analysis is asked for: the rows of each
// design with the analysis columns beside the design model's, as CSV or
// JSON. Without a --design the output has the layout of the model's own
// (one object, no label); with them, CSV rows start with the design's label
// and JSON holds one object per design.
#ifndef SONOSIM_ANALYSIS_OUTPUT_H_
#define SONOSIM_ANALYSIS_OUTPUT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sonosim/design.h"
#include "sonosim/options.h"

namespace sono {

// Where output goes, piece by piece.
using OutputSink = std::function<void(std::string_view)>;

// The whole output handed to `sink` in pieces as it is written, so that a
// grid of any size is never held as one text; the column list is found once.
// The CSV starts with its header line.
void WriteAnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs, const OutputSink& sink);
void WriteAnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs, const OutputSink& sink);
std::string AnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs);
std::string AnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs);

// What a CSV reader must not take for a row, one line each, for standard
// error: the convention of --xmax-peak's columns, each design's Linkwitz
// parts and its warnings (the label first when there are several designs).
// JSON holds the same in its objects.
std::vector<std::string> AnalysisNotes(const SimOptions& o, const std::vector<DesignRun>& runs);

// The shortest decimal that reads back as the same double; `none` for a
// value that is not finite.
std::string ShortestDouble(double value, const char* none);

// A text as a CSV field (quoted when it holds a comma, quote or line end)
// and as a JSON string.
std::string CsvText(const std::string& text);
std::string JsonText(const std::string& text);

}  // namespace sono

#endif  // SONOSIM_ANALYSIS_OUTPUT_H_
