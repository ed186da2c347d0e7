#include "sonosim/sonosim.h"

#include "records/database_location.h"
#include "records/version.h"
#include "sonosim/analysis_output.h"
#include "sonosim/curve_output.h"
#include "sonosim/design.h"
#include "sonosim/options.h"
#include "sonosim/output.h"
#include "sonosim/plot.h"
#include "sonosim/rank.h"

namespace sono {

namespace {

// Options that only make sense together, or not together.
Status CheckCombinations(const SimOptions& o) {
  if (o.ideal && o.Analysing()) {
    return Status::Error("--ideal prints the alignment alone; leave out the options of the analysis");
  }
  if (!o.designs.empty() && (o.sweep_vb || o.sweep_fb)) {
    return Status::Error("--design gives designs one by one; leave out --sweep-vb and --sweep-fb");
  }
  if (o.frequencies && (o.per_octave || o.from_hz || o.to_hz)) {
    return Status::Error("give the frequencies once: --frequencies A:B:STEP or --per-octave N");
  }
  if ((o.from_hz || o.to_hz) && !o.per_octave) {
    return Status::Error("--from and --to go with --per-octave N (or give --frequencies A:B:STEP)");
  }
  if (o.plot && o.designs.size() > kMaxPlotDesigns) {
    return Status::Error("--plot draws at most " + std::to_string(kMaxPlotDesigns) + " designs; this run has " +
                         std::to_string(o.designs.size()));
  }
  if ((o.frd || o.zma) && (o.sweep_vb || o.sweep_fb || o.ideal)) {
    return Status::Error("--frd and --zma write the files of designs; leave out --sweep-vb, --sweep-fb and --ideal");
  }
  if (!o.plot_curves.empty() && !o.plot) return Status::Error("--plot-curves needs --plot FILE");
  for (PlotCurve c : o.plot_curves) {
    if ((c == PlotCurve::kSpl || c == PlotCurve::kExcursion) && !o.input_power_w) {
      return Status::Error(std::string("--plot-curves ") + PlotCurveName(c) + " needs --input-power W");
    }
    if (c == PlotCurve::kVelocity && !(o.vent_diameter_in || o.vent_diameter_cm)) {
      return Status::Error("--plot-curves velocity needs --vent-diameter-in D or --vent-diameter-cm D");
    }
  }
  return Status::Ok();
}

}  // namespace

int RunSonosim(const std::vector<std::string>& args, std::string* out, std::string* err) {
  out->clear();
  err->clear();
  auto fail = [err](const Status& status) {
    *err += "sonosim: " + status.message() + "\n";
    return kSonosimError;
  };
  SimOptions o;
  if (Status status = ParseSimOptions(args, &o); !status.ok()) return fail(status);
  if (o.help) {
    *out = SimHelpText();
    return 0;
  }
  if (o.version) {
    *out = std::string("sonosim (SONOBUILDER) ") + kSuiteVersion + "\n";
    return 0;
  }
  if (o.rank || o.record || o.model) {
    const DatabaseLocation database = FindDatabase(o.database);
    if (const std::string said = database.Said(); !said.empty()) *err = "sonosim: " + said + "\n";
    o.database = database.ReadPath();
  }
  if (o.rank) {
    if (Status status = RunRank(o, out); !status.ok()) return fail(status);
    return 0;
  }
  if (o.Ranking()) {
    return fail(Status::Error("--max-vb, --max-vb-l, --boxes, --f3-max, --spl-db, --at-hz, --by and --find go with "
                              "--rank"));
  }
  if (o.ideal && (o.sweep_vb || o.sweep_fb)) {
    return fail(Status::Error("--ideal prints the alignment alone; leave out --sweep-vb and --sweep-fb"));
  }
  if (Status status = CheckCombinations(o); !status.ok()) return fail(status);
  DesignState d;
  if (Status status = PrepareDriver(o, &d); !status.ok()) return fail(status);
  if (o.ideal) {
    *out = o.json ? IdealJson(d) : IdealCsv(d);
    return 0;
  }
  std::vector<DesignRun> runs;
  std::string text;
  if (o.sweep_vb || o.sweep_fb) {
    std::vector<SweepRow> rows;
    if (Status status = RunSweep(o, d, &rows, o.plot ? &runs : nullptr); !status.ok()) return fail(status);
    text = o.json ? SweepJson(rows) : SweepCsv(rows);
  } else if (o.Analysing()) {
    if (Status status = RunDesigns(o, d, &runs); !status.ok()) return fail(status);
    text = o.json ? AnalysisJson(o, runs) : AnalysisCsv(o, runs);
  } else {
    Design design;
    if (Status status = MakeOneDesign(o, d, &design); !status.ok()) return fail(status);
    text = o.json ? ResultsJson(design.d) : ResultsCsv(design.d);
  }
  if (o.plot) {
    if (Status status = WritePlot(o, runs, *o.plot); !status.ok()) return fail(status);
  }
  if (Status status = WriteCurveFiles(o, runs); !status.ok()) return fail(status);
  *out = std::move(text);
  return 0;
}

}  // namespace sono
