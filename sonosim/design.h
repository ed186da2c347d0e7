// The designs of a command line: its options translated into the model's
// design request, and the runs of several designs and sweeps made of it.
#ifndef SONOSIM_DESIGN_H_
#define SONOSIM_DESIGN_H_

#include <optional>
#include <string>
#include <vector>

#include "model/analysis.h"
#include "model/analysis_columns.h"
#include "model/design_request.h"
#include "model/design_state.h"
#include "records/status.h"
#include "sonosim/options.h"

namespace sono {

// The passive radiator of the command line (--pr-fs, ..., --pr-count), as
// a design and a ranking take it.
void CopyRadiator(const SimOptions& o, EnclosureRequest* e);

// The request of the options; with a design of --design, its values in the
// place of --order, --vb, --vb-l, --fb, --eq-frequency, --eq-damping.
DesignRequest RequestOf(const SimOptions& o, const DesignSpec* entry = nullptr);

// A refusal in sonosim's words.
Status Refused(const Refusal& refusal);

// The driver of the options, prepared as the design takes it.
Status PrepareDriver(const SimOptions& o, DesignState* d);

// The one design of the options (no --design) on a prepared driver.
Status MakeOneDesign(const SimOptions& o, const DesignState& driver, Design* design);

// One design of a run, simulated, with its plots' figures and its analysis.
struct DesignRun {
  std::string label;
  DesignState d;
  Analysis analysis;
  // An enclosure the design model does not have: d is then the driver alone.
  std::optional<Enclosure> enclosure;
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
