// A design made as sonomain makes its first pass, from a request: the driver
// loaded or typed, two drivers combined, the ideal alignment and its
// defaults, the Q values and derived quantities, then the order, box and
// equalizer in the ranges of sonomain's prompts, checked before anything is
// computed from them. The same steps as sonosim's, so both give the same
// numbers for the same input.
#ifndef SONOWEB_DESIGN_RUN_H_
#define SONOWEB_DESIGN_RUN_H_

#include <optional>
#include <string>

#include "model/design_state.h"
#include "sonoweb/request.h"

namespace sono {

// The driver up to its derived quantities, with the ideal alignment and the
// first-pass defaults set. A record is read from `database`.
std::optional<RequestError> PrepareDriver(const DriverInput& input, const std::string& database, DesignState* d);

// Order, box and equalizer on a prepared driver, then the design check.
std::optional<RequestError> ChooseBox(const DesignInput& input, DesignState* d);

// Both, then the simulation and the figures of the plots.
std::optional<RequestError> RunDesign(const DriverInput& driver, const DesignInput& design, const std::string& database,
                                      DesignState* d);

}  // namespace sono

#endif  // SONOWEB_DESIGN_RUN_H_
