// --frd and --zma: every design of a run as a response file and an
// impedance file for crossover tools, one file per design.
#ifndef SONOSIM_CURVE_OUTPUT_H_
#define SONOSIM_CURVE_OUTPUT_H_

#include <string>
#include <vector>

#include "records/status.h"
#include "sonosim/design.h"
#include "sonosim/options.h"

namespace sono {

// The file of a run's design: `path` itself for a run of one design, else
// the design's label joined to its stem ("out.frd", "vented" ->
// "out-vented.frd"), the label made a file name's part (FileNamePart).
std::string DesignFilePath(const std::string& path, const std::string& label, size_t designs);

// The files of --frd and --zma through the safe write path. Refused before
// anything is written when two designs would write the same file.
Status WriteCurveFiles(const SimOptions& o, const std::vector<DesignRun>& runs);

}  // namespace sono

#endif  // SONOSIM_CURVE_OUTPUT_H_
