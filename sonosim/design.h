// A design made as sonomain makes its first pass, from command-line options:
// the driver loaded or typed, two drivers combined, the ideal alignment and
// its defaults, the Q values and derived quantities, then the order, box and
// equalizer with sonomain's ranges and design checks.
#ifndef SONOSIM_DESIGN_H_
#define SONOSIM_DESIGN_H_

#include <optional>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/analysis_columns.h"
#include "model/design_state.h"
#include "records/status.h"
#include "sonosim/options.h"

namespace sono {

// The driver up to its derived quantities, with the ideal alignment and the
// first-pass defaults set.
Status PrepareDriver(const SimOptions& o, DesignState* d);

// The box and equalizer values given for one design; absent ones take the
// first-pass defaults. `vb_l` is a box volume in litres.
struct BoxChoice {
  std::optional<float> order, vb_ft3, vb_l, fb_hz, eq_frequency_hz, eq_damping;
};

// The values of --order, --vb, --vb-l, --fb, --eq-frequency, --eq-damping;
// with a design of --design, its values in their place.
BoxChoice ChoiceOf(const SimOptions& o, const DesignSpec* entry = nullptr);

// Order, box and equalizer on a prepared driver: given values or the
// defaults, each in the range sonomain's prompts accept, then the design
// check. An equalizer value for an order without that equalizer is refused.
Status ChooseBox(const BoxChoice& c, DesignState* d);

// The analysis options of the command line.
AnalysisOptions AnalysisOptionsOf(const SimOptions& o);

// One design of a run, simulated, with its plots' figures and its analysis.
struct DesignRun {
  std::string label;
  DesignState d;
  Analysis analysis;
};

// Every design of --design (or the one design of the options) on the
// prepared driver. Fails at the first that cannot be made, naming it.
Status RunDesigns(const SimOptions& o, const DesignState& driver, std::vector<DesignRun>* runs);

// One row of a sweep: the figures the Bode and excursion-limit plots show.
struct SweepRow {
  bool vented;
  float vb_ft3;
  float fb_hz;  // only for a vented box
  float three_db_hz;
  float ten_db_hz;
  float hump_db;
  float pmin_w;
  // With the analysis: the true cut-offs and the largest excursion.
  std::vector<AnalysisFigure> figures;
};

// The sweeps of the options over the prepared driver: every box volume of
// sweep_vb (or the one box volume) with every vent frequency of sweep_fb (or
// the one frequency). Fails at the first step that cannot be simulated,
// naming it. With the analysis, each row has its figures, and with `runs`
// each step is kept there too, labelled by its Vb and Fb.
Status RunSweep(const SimOptions& o, const DesignState& driver, std::vector<SweepRow>* rows,
                std::vector<DesignRun>* runs = nullptr);

// The steps of a range: from + i*step while not above to (with a margin for
// decimal steps), as singles.
std::vector<float> SweepValues(const SweepRange& range);

}  // namespace sono

#endif  // SONOSIM_DESIGN_H_
