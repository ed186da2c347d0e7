// A design made as sonomain makes its first pass, from command-line options:
// the driver loaded or typed, two drivers combined, the ideal alignment and
// its defaults, the Q values and derived quantities, then the order, box and
// equalizer with sonomain's ranges and design checks.
#ifndef SONOSIM_DESIGN_H_
#define SONOSIM_DESIGN_H_

#include <optional>
#include <vector>

#include "model/design_state.h"
#include "records/status.h"
#include "sonosim/options.h"

namespace sono {

// The driver up to its derived quantities, with the ideal alignment and the
// first-pass defaults set.
Status PrepareDriver(const SimOptions& o, DesignState* d);

// Order, box and equalizer on a prepared driver: given values or the
// defaults, each in the range sonomain's prompts accept, then the design
// check. `vb_ft3` and `fb_hz`, when set, stand for the options of that name.
Status ChooseBox(const SimOptions& o, std::optional<float> vb_ft3, std::optional<float> fb_hz, DesignState* d);

// One row of a sweep: the figures the Bode and excursion-limit plots show.
struct SweepRow {
  bool vented;
  float vb_ft3;
  float fb_hz;  // only for a vented box
  float three_db_hz;
  float ten_db_hz;
  float hump_db;
  float pmin_w;
};

// The sweeps of the options over the prepared driver: every box volume of
// sweep_vb (or the one box volume) with every vent frequency of sweep_fb (or
// the one frequency). Fails at the first step that cannot be simulated,
// naming it.
Status RunSweep(const SimOptions& o, const DesignState& driver, std::vector<SweepRow>* rows);

// The steps of a range: from + i*step while not above to (with a margin for
// decimal steps), as singles.
std::vector<float> SweepValues(const SweepRange& range);

}  // namespace sono

#endif  // SONOSIM_DESIGN_H_
