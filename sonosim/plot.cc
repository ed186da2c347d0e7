#include "sonosim/plot.h"

namespace sono {

Status WritePlot(const SimOptions&, const std::vector<DesignRun>&, const std::string&) {
  return Status::Error("--plot is not available yet");
}

}  // namespace sono
