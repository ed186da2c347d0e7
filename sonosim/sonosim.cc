#include "sonosim/sonosim.h"

#include "records/database_location.h"
#include "records/version.h"
#include "sonosim/analysis_output.h"
#include "sonosim/curve_output.h"
#include "sonosim/design.h"
#include "sonosim/options.h"
#include "sonosim/output.h"
#include "sonosim/plot.h"
#include "sonosim/project.h"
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

// --project FILE: each design of the file as its own options (its driver,
// box and the project's settings, with every curve) beside the command
// line's, then all of them as the designs of one run. `shown` gets the
// options the output is written with.
Status RunProject(const std::vector<std::string>& args, const SimOptions& o, std::string* err, SimOptions* shown,
                  std::vector<DesignRun>* runs) {
  if (o.DriverByParameters() || o.record || o.model || o.drivers != 1 || o.mounting || o.wiring || o.order ||
      o.vb_ft3 || o.vb_l || o.fb_hz || o.eq_frequency_hz || o.eq_damping || !o.designs.empty() || o.sweep_vb ||
      o.sweep_fb || o.ideal) {
    return Status::Error("--project gives the drivers and designs; leave out the driver's and the box's options, "
                         "--design, --sweep-vb, --sweep-fb and --ideal");
  }
  std::vector<ProjectDesign> designs;
  if (Status status = ReadProject(*o.project, &designs); !status.ok()) return status;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--project") ++i;
    else if (!args[i].starts_with("--project=")) rest.push_back(args[i]);
  }
  bool told = false;
  for (const ProjectDesign& design : designs) {
    std::vector<std::string> own = design.args;
    own.push_back("--curves");
    own.insert(own.end(), rest.begin(), rest.end());
    SimOptions one;
    auto named = [&design](const Status& s) { return Status::Error("design \"" + design.name + "\": " + s.message()); };
    if (Status status = ParseSimOptions(own, &one); !status.ok()) return named(status);
    one.project.reset();
    DesignSpec labelled;
    labelled.label = design.name;
    one.designs = {labelled};
    if (one.record || one.model) {
      const DatabaseLocation database = FindDatabase(one.database);
      if (const std::string said = database.Said(); !said.empty() && !told) *err += "sonosim: " + said + "\n";
      told = true;
      one.database = database.ReadPath();
    }
    DesignState d;
    if (Status status = PrepareDriver(one, &d); !status.ok()) return named(status);
    std::vector<DesignRun> run;
    if (Status status = RunDesigns(one, d, &run); !status.ok()) return named(status);
    runs->push_back(std::move(run.front()));
    if (runs->size() == 1) *shown = one;
    else shown->designs.push_back(one.designs.front());
  }
  return CheckCombinations(*shown);
}

}  // namespace

int RunSonosim(const std::vector<std::string>& args, std::string* out, std::string* err) {
  out->clear();
  return RunSonosim(args, [out](std::string_view piece) { out->append(piece); }, err);
}

int RunSonosim(const std::vector<std::string>& args, const OutputSink& write, std::string* err) {
  err->clear();
  // The analysis's rows go out as they are written; what a CSV reader must
  // not read as a row goes to stderr.
  auto write_analysis = [&](const SimOptions& shown, const std::vector<DesignRun>& runs) {
    for (const std::string& note : AnalysisNotes(shown, runs)) *err += "sonosim: " + note + "\n";
    if (shown.json) {
      WriteAnalysisJson(shown, runs, write);
    } else {
      WriteAnalysisCsv(shown, runs, write);
    }
  };
  auto fail = [err](const Status& status) {
    *err += "sonosim: " + status.message() + "\n";
    return kSonosimError;
  };
  SimOptions o;
  if (Status status = ParseSimOptions(args, &o); !status.ok()) return fail(status);
  if (o.help) {
    write(SimHelpText());
    return 0;
  }
  if (o.version) {
    write(std::string("sonosim (SONOBUILDER) ") + kSuiteVersion + "\n");
    return 0;
  }
  if (o.project && o.Ranking()) {
    return fail(Status::Error("--project runs the designs of a project; leave out --rank and its options"));
  }
  if (o.rank || o.record || o.model) {
    const DatabaseLocation database = FindDatabase(o.database);
    if (const std::string said = database.Said(); !said.empty()) *err = "sonosim: " + said + "\n";
    o.database = database.ReadPath();
  }
  if (o.rank) {
    std::string text;
    if (Status status = RunRank(o, &text); !status.ok()) return fail(status);
    write(text);
    return 0;
  }
  if (o.Ranking()) {
    std::vector<std::string> own;
    for (const RankOptionInfo& r : RankOptionTable()) {
      if (r.value != RankValue::kDesign) own.push_back(r.sonosim);
    }
    std::string names;
    for (size_t i = 0; i < own.size(); ++i) names += (i == 0 ? "" : i + 1 == own.size() ? " and " : ", ") + own[i];
    return fail(Status::Error(names + " go with --rank"));
  }
  if (o.ideal && (o.sweep_vb || o.sweep_fb)) {
    return fail(Status::Error("--ideal prints the alignment alone; leave out --sweep-vb and --sweep-fb"));
  }
  if (Status status = CheckCombinations(o); !status.ok()) return fail(status);
  if (o.project) {
    SimOptions shown;
    std::vector<DesignRun> runs;
    if (Status status = RunProject(args, o, err, &shown, &runs); !status.ok()) return fail(status);
    if (shown.plot) {
      if (Status status = WritePlot(shown, runs, *shown.plot); !status.ok()) return fail(status);
    }
    if (Status status = WriteCurveFiles(shown, runs); !status.ok()) return fail(status);
    write_analysis(shown, runs);
    return 0;
  }
  DesignState d;
  if (Status status = PrepareDriver(o, &d); !status.ok()) return fail(status);
  if (o.ideal) {
    write(o.json ? IdealJson(d) : IdealCsv(d));
    return 0;
  }
  std::vector<DesignRun> runs;
  std::string text;
  if (o.sweep_vb || o.sweep_fb) {
    std::vector<SweepRow> rows;
    if (Status status = RunSweep(o, d, &rows, o.plot ? &runs : nullptr); !status.ok()) return fail(status);
    text = o.json ? SweepJson(rows) : SweepCsv(rows);
  } else {
    // The files beside the output (--plot, --frd, --zma) need the analysis;
    // standard output holds it only when it is asked for there.
    if (o.Analysing()) {
      if (Status status = RunDesigns(o, d, &runs); !status.ok()) return fail(status);
    }
    if (!o.ShowsAnalysis()) {
      Design design;
      if (Status status = MakeOneDesign(o, d, &design); !status.ok()) return fail(status);
      text = o.json ? ResultsJson(design.d) : ResultsCsv(design.d);
    }
  }
  if (o.plot) {
    if (Status status = WritePlot(o, runs, *o.plot); !status.ok()) return fail(status);
  }
  if (Status status = WriteCurveFiles(o, runs); !status.ok()) return fail(status);
  if (!(o.sweep_vb || o.sweep_fb) && o.ShowsAnalysis()) {
    write_analysis(o, runs);
  } else {
    write(text);
  }
  return 0;
}

}  // namespace sono
