// The command line of sonosim: the driver by its parameters or by a record
// of a driver file, the box and equalizer of the design, dual drivers, and
// what to print.
#ifndef SONOSIM_OPTIONS_H_
#define SONOSIM_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "model/design_request.h"
#include "model/rank_request.h"
#include "records/status.h"

namespace sono {

// A:B:STEP, from A up to B (B included when a step lands on it).
struct SweepRange {
  double from;
  double to;
  double step;
};

// One design of a run of several: --design "order=4,vb=3,fb=30". Values it
// leaves out are those of --order, --vb, ... or the first-pass defaults.
struct DesignSpec {
  std::string label;  // label=TEXT, or the keys and values as given
  std::optional<float> order, vb_ft3, vb_l, fb_hz, eq_frequency_hz, eq_damping;
  // box=KIND and the values of the other enclosures (vr=, pr-fs=, ...) as
  // their options take them; with box=, the entry takes of the command
  // line's enclosure only the values its kind uses.
  std::vector<std::pair<std::string, std::string>> enclosure;
};

// The curves --plot can draw, by their --plot-curves names.
enum class PlotCurve { kResponse, kPhase, kGroupDelay, kImpedance, kSpl, kMaxSpl, kExcursion, kVelocity };

// More designs (or sweep steps) than this on one plot cannot be told apart.
constexpr size_t kMaxPlotDesigns = 16;

struct SimOptions {
  // The driver by its parameters, in the record's units or the alternative
  // unit. Absent values are not typed: the defaults of sonomain apply.
  std::optional<float> fs_hz, vas_ft3, vas_l, qes, qms, qts, re_ohm, xmax_in, xmax_mm, piston_diameter_in, power_w;
  // Or the driver of a record, by number or model number.
  std::optional<int> record;
  std::optional<std::string> model;
  std::string database;  // --database; "" when not given (see FindDatabase)

  // The design; absent values take the first-pass defaults.
  std::optional<float> order, vb_ft3, vb_l, fb_hz, eq_frequency_hz, eq_damping;
  // Another enclosure than the order's, and its values (see EnclosureRequest).
  std::optional<EnclosureKind> box;
  std::optional<double> vr_ft3, vr_l, vf_ft3, vf_l, fr_hz, ff_hz;
  std::optional<double> pr_fs_hz, pr_qms, pr_vas_l, pr_sd_cm2, pr_xmax_mm, pr_added_mass_g, pr_count, pr_fb_hz;
  std::optional<double> pr_mmp_g, pr_cmp_mm_per_n, pr_rmp_kg_s;
  std::optional<double> bp_ripple_db, bp_lower_hz;
  // Whether the box is one the design model does not have.
  bool AnalysisBox() const;

  // Two drivers and how they are mounted and wired.
  int drivers = 1;
  std::optional<Mounting> mounting;
  std::optional<Wiring> wiring;

  bool json = false;
  bool ideal = false;
  bool help = false;
  bool version = false;
  std::optional<SweepRange> sweep_vb, sweep_fb;

  // The analysis beside the design model's rows.
  bool curves = false;
  bool xmax_peak = false;
  std::optional<double> input_power_w, vent_diameter_in, vent_diameter_cm, le_mh, leakage_q;
  // The voice coil's losses beside Le: L2 and R2, or K and n.
  std::optional<double> le_l2_mh, le_r2_ohm, le_k, le_n;
  // Losses, drive and filters of the analysis.
  std::optional<double> absorption_q, vent_loss_q, rg_ohm;
  std::optional<double> highpass_hz, highpass_q;
  std::optional<double> linkwitz_f0_hz, linkwitz_q0, linkwitz_fp_hz, linkwitz_qp, linkwitz_c2_uf, sample_rate_hz;
  std::optional<AnalysisOptions::VentEnds> vent_ends;
  std::optional<SweepRange> frequencies;
  std::optional<int> per_octave;
  std::optional<double> from_hz, to_hz;
  std::vector<DesignSpec> designs;
  std::optional<std::string> plot;
  std::vector<PlotCurve> plot_curves;  // empty: response and max-spl
  // The drivers and designs of a project file saved by sonoweb's page.
  std::optional<std::string> project;
  // Response and impedance files of every design, for crossover tools.
  std::optional<std::string> frd, zma;
  // Decimals of the typed --qts, for how closely Qes and Qms must agree.
  int qts_decimals = 0;

  // Every driver of the database ranked for one box (--vb and --vb-l then
  // give the box volume exactly). The options the ranking alone has; those
  // it shares with a design are the design's above.
  bool rank = false;
  RankInput ranking;
  // Whether an option of the ranking is given.
  bool Ranking() const;

  // Whether any option of the analysis is given; without one, every output
  // is the design model's alone.
  bool Analysing() const;
  // Whether standard output shows the analysis: an option of the analysis
  // other than the files written beside it (--plot, --frd, --zma), which
  // never change what standard output holds.
  bool ShowsAnalysis() const;
  // The frequencies of the rows are 10 to 200 Hz in steps of 1.
  bool DefaultGrid() const;

  bool DriverByParameters() const;
};

// Every option as "--name VALUE" or "--name=VALUE". An error names the
// option; unknown options and stray words are errors.
Status ParseSimOptions(const std::vector<std::string>& args, SimOptions* options);

// The --help text: every option with its unit and default.
std::string SimHelpText();

// An option of the enclosure (--box, --vr, --pr-fs, ...) by its name
// without "--", as --design's KEY=VALUE gives it; false for another name.
bool IsEnclosureOption(const std::string& name);
Status SetEnclosureOption(const std::string& name, const std::string& value, SimOptions* o);

// "A:B:STEP" with STEP above 0 and B not below A, read as singles (the
// design's values) or, `wide`, as doubles (frequencies of the analysis).
std::optional<SweepRange> ParseSweepRange(const std::string& text, bool wide = false);

// The --plot-curves name of a curve.
const char* PlotCurveName(PlotCurve curve);

}  // namespace sono

#endif  // SONOSIM_OPTIONS_H_
