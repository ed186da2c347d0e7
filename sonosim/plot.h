// --plot: the curves of every design of a run (or every step of a sweep)
// drawn by the drawing module as one panel per curve, written to a PNG, SVG
// or PDF file by the extension of its name.
#ifndef SONOSIM_PLOT_H_
#define SONOSIM_PLOT_H_

#include <string>
#include <vector>

#include "records/status.h"
#include "sonosim/design.h"
#include "sonosim/options.h"

namespace sono {

Status WritePlot(const SimOptions& o, const std::vector<DesignRun>& runs, const std::string& path);

}  // namespace sono

#endif  // SONOSIM_PLOT_H_
