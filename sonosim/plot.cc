#include "sonosim/plot.h"

#include <algorithm>
#include <deque>

#include "drawing/drawing.h"
#include "model/design_curves.h"
#include "model/simulation.h"
#include "records/locked_file.h"
#include "records/number_format.h"

namespace sono {

namespace {

struct CurveSpec {
  std::string title;
  const char* unit;
};

CurveSpec SpecOf(PlotCurve c, const SimOptions& o) {
  const std::string at = o.input_power_w ? " at " + NumberDigits(*o.input_power_w) + " W" : "";
  switch (c) {
    case PlotCurve::kResponse: return {"Response (dB)", "dB"};
    case PlotCurve::kPhase: return {"Phase (deg)", "deg"};
    case PlotCurve::kGroupDelay: return {"Group delay (ms)", "ms"};
    case PlotCurve::kImpedance: return {"Impedance (ohm)", "ohm"};
    case PlotCurve::kSpl: return {"SPL" + at + ", 1 m (dB re 20 uPa)", "dB"};
    case PlotCurve::kMaxSpl:
      return {std::string("Maximum SPL, 1 m (dB re 20 uPa), Xmax as ") + (o.xmax_peak ? "one-way peak" : "rms"),
              "dB"};
    case PlotCurve::kExcursion: return {"Cone excursion" + at + " (mm, one-way peak)", "mm"};
    case PlotCurve::kVelocity: return {"Vent air speed" + at + " (m/s, peak)", "m/s"};
  }
  return {"", ""};
}

const std::vector<double>& ValuesOf(PlotCurve c, const SimOptions& o, const Analysis& a) {
  switch (c) {
    case PlotCurve::kResponse: return a.response_db;
    case PlotCurve::kPhase: return a.phase_deg;
    case PlotCurve::kGroupDelay: return a.group_delay_ms;
    case PlotCurve::kImpedance: return a.impedance_ohm;
    case PlotCurve::kSpl: return a.spl_db;
    case PlotCurve::kMaxSpl: return o.xmax_peak ? a.max_spl_peak_db : a.max_spl_db;
    case PlotCurve::kExcursion: return a.excursion_mm;
    case PlotCurve::kVelocity: return a.vent_velocity_m_s;
  }
  return a.response_db;
}

// A design's second curve in a panel and how the panel's key names it: a
// passive radiator's excursion beside the cone's, a 6th-order bandpass's rear
// vent beside its front one.
struct SecondCurve {
  const std::vector<double>* y = nullptr;
  const char* suffix = "";
};

SecondCurve SecondOf(PlotCurve c, const Analysis& a) {
  switch (c) {
    case PlotCurve::kExcursion: return {&a.radiator_excursion_mm, " (radiator)"};
    case PlotCurve::kVelocity: return {&a.rear_vent_velocity_m_s, " (rear vent)"};
    default: return {};
  }
}

// The limits a panel is read against: each passive radiator's Xmax beside
// the radiator's excursion, once for each value.
std::vector<std::string> LimitsOf(PlotCurve c, const std::vector<DesignRun>& runs, std::vector<double>* values) {
  std::vector<std::string> labels;
  if (c != PlotCurve::kExcursion) return labels;
  for (const DesignRun& run : runs) {
    if (!run.enclosure || run.enclosure->kind != EnclosureKind::kPassiveRadiator) continue;
    if (run.analysis.radiator_excursion_mm.empty()) continue;
    const double xmax_mm = run.enclosure->radiator.xmax_m * 1000;
    if (std::find(values->begin(), values->end(), xmax_mm) != values->end()) continue;
    values->push_back(xmax_mm);
    labels.push_back("radiator Xmax " + NumberDigits(xmax_mm) + " mm");
  }
  return labels;
}

// "B&C Speakers 5FG44-8: Fs 63 Hz, Qts 0.29, Vas 0.22 ft^3": the maker and
// model as they read, the values to two decimals as the tables show them.
std::string Title(const DesignState& d) {
  std::string driver;
  if (d.DriverFromDatabase) {
    driver = Trim(Trim(d.DriverMaker) + " " + Trim(d.DriverModel));
    if (!driver.empty()) driver += ": ";
  }
  auto shown = [](float v) { return NumberDigits(RoundTo2(v)); };
  return driver + "Fs " + shown(d.Fs) + " Hz, Qts " + shown(d.Qts) + ", Vas " + shown(d.VasFt3) + " ft^3" +
         (d.DriverCount == 2 ? ", two drivers" : "");
}

}  // namespace

Status WritePlot(const SimOptions& o, const std::vector<DesignRun>& runs, const std::string& path) {
  if (runs.empty()) return Status::Error("--plot: nothing to draw");
  std::vector<PlotCurve> curves = o.plot_curves;
  if (curves.empty()) curves = {PlotCurve::kResponse, PlotCurve::kMaxSpl};
  std::vector<std::string> labels;
  for (const DesignRun& run : runs) {
    const std::string unnamed = run.enclosure ? EnclosureName(*run.enclosure) : DesignName(run.d);
    labels.push_back(run.label.empty() ? unnamed : run.label);
  }
  std::vector<const char*> label_ptrs;
  for (const std::string& l : labels) label_ptrs.push_back(l.c_str());

  std::vector<CurveSpec> curve_specs;
  std::vector<std::vector<SonoPlotSeries>> series(curves.size());
  std::deque<std::string> keys;  // the texts the series point to
  std::vector<std::vector<double>> limit_values(curves.size());
  std::vector<std::vector<std::string>> limit_labels(curves.size());
  for (size_t c = 0; c < curves.size(); ++c) {
    curve_specs.push_back(SpecOf(curves[c], o));
    for (size_t r = 0; r < runs.size(); ++r) {
      const Analysis& a = runs[r].analysis;
      const std::vector<double>& y = ValuesOf(curves[c], o, a);
      if (y.size() != a.frequency_hz.size()) continue;  // a closed box's vent speed
      series[c].push_back({r, a.frequency_hz.data(), y.data(), y.size(), nullptr});
    }
    for (size_t r = 0; r < runs.size(); ++r) {
      const Analysis& a = runs[r].analysis;
      const SecondCurve second = SecondOf(curves[c], a);
      if (!second.y || second.y->size() != a.frequency_hz.size()) continue;
      keys.push_back(labels[r] + second.suffix);
      series[c].push_back({r, a.frequency_hz.data(), second.y->data(), second.y->size(), keys.back().c_str()});
    }
    limit_labels[c] = LimitsOf(curves[c], runs, &limit_values[c]);
  }
  std::vector<std::vector<SonoPlotLine>> lines(curves.size());
  std::vector<SonoPlotPanel> panels;
  for (size_t c = 0; c < curves.size(); ++c) {
    for (size_t l = 0; l < limit_labels[c].size(); ++l) {
      lines[c].push_back({limit_values[c][l], limit_labels[c][l].c_str()});
    }
    panels.push_back({curve_specs[c].title.c_str(), curve_specs[c].unit, series[c].data(), series[c].size(),
                      lines[c].data(), lines[c].size()});
  }
  const std::string title = Title(runs.front().d);
  const std::vector<double>& f = runs.front().analysis.frequency_hz;
  const SonoPlot plot{title.c_str(), label_ptrs.data(), label_ptrs.size(), f.front(), f.back(),
                      panels.data(), panels.size()};
  const std::string format = path.substr(path.size() - 3);
  std::string bytes;
  if (Status status = DrawPlot(plot, format, &bytes); !status.ok()) {
    return Status::Error("cannot draw the plot: " + status.message());
  }
  if (Status status = ReplaceFile(path, bytes); !status.ok()) {
    return Status::Error("cannot write the plot " + path + ": " + WriteFailureReason(status, path));
  }
  return Status::Ok();
}

}  // namespace sono
