#include "sonoweb/responses.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "model/analysis.h"
#include "model/analysis_columns.h"
#include "model/driver_values.h"
#include "model/simulation.h"
#include "model/design_fields.h"

namespace sono {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

json SingleJson(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shortest decimal of the single, held as the double nearest to it:
  // that double's own shortest form is the same decimal.
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  double wide = 0;
  std::from_chars(buf, r.ptr, wide);
  return wide;
}

namespace {

// A JSON number in its shortest form: a single as the single it is, a double
// as the double; null for a value that is not finite.
void AppendNumber(std::string* out, float value) {
  if (!std::isfinite(value)) {
    *out += "null";
    return;
  }
  char buf[32];
  *out += std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
}
void AppendNumber(std::string* out, double value) {
  if (!std::isfinite(value)) {
    *out += "null";
    return;
  }
  char buf[32];
  *out += std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
}

// Whether the analysis is on the design model's own rows, 10 to 200 Hz in
// steps of 1.
bool OnModelRows(const Analysis& a) {
  if (a.frequency_hz.size() != static_cast<size_t>(kResultSize - 10)) return false;
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    if (a.frequency_hz[i] != static_cast<double>(10 + i)) return false;
  }
  return true;
}

// The rows, written directly: they are most of every answer, and their keys
// and numbers need no escaping. On the design model's rows (10..200 Hz in
// steps of 1) they are the model's, with the analysis's columns beside them;
// with losses, drive or filters, or on another grid, every column is the
// analysis's.
std::string ResultRows(const DesignState& d, const Analysis* a, bool xmax_peak) {
  const bool analysed = a && !a->frequency_hz.empty();
  const bool model_grid = !analysed || OnModelRows(*a);
  std::vector<AnalysisColumn> extra;
  if (analysed) extra = AnalysisColumns(*a, true);
  const size_t rows = model_grid ? static_cast<size_t>(kResultSize - 10) : a->frequency_hz.size();
  std::string out = "[";
  out.reserve(rows * (100 + 30 * extra.size()));
  const bool model_rows = model_grid && (!analysed || a->model_values);
  const bool peak = analysed && xmax_peak;
  for (size_t i = 0; i < rows; ++i) {
    const int f = static_cast<int>(i) + 10;
    out += i == 0 ? "{\"frequency_hz\":" : ",{\"frequency_hz\":";
    // An enclosure the design model does not have has the analysis's alone.
    model_rows ? AppendNumber(&out, d.FrequencyHz[f]) : AppendNumber(&out, a->frequency_hz[i]);
    out += ",\"response_db\":";
    model_rows ? AppendNumber(&out, d.RelativeResponseDb[f]) : AppendNumber(&out, a->response_db[i]);
    out += ",\"max_spl_db\":";
    if (peak) {
      AppendNumber(&out, a->max_spl_peak_db[i]);
    } else {
      model_rows ? AppendNumber(&out, d.MaxSplDb[f]) : AppendNumber(&out, a->max_spl_db[i]);
    }
    out += ",\"max_power_w\":";
    if (peak) {
      AppendNumber(&out, a->max_power_peak_w[i]);
    } else {
      model_rows ? AppendNumber(&out, d.MaxInputPowerW[f]) : AppendNumber(&out, a->max_power_w[i]);
    }
    out += ",\"vent_flow\":";
    model_rows ? AppendNumber(&out, d.VentFlow[f]) : AppendNumber(&out, a->vent_flow[i]);
    for (const AnalysisColumn& c : extra) {
      out += ",\"";
      out += c.name;
      out += "\":";
      AppendNumber(&out, (*c.values)[i]);
    }
    out += "}";
  }
  out += "]";
  return out;
}

// The driver as designed with: Q values completed, two drivers combined.
json DriverJson(const DesignState& d) {
  return {{"fs_hz", SingleJson(d.Fs)},
          {"vas_ft3", SingleJson(d.VasFt3)},
          {"qes", SingleJson(d.Qes)},
          {"qms", SingleJson(d.Qms)},
          {"qts", SingleJson(d.Qts)},
          {"re_ohm", SingleJson(d.Re)},
          {"xmax_in", SingleJson(d.XmaxIn)},
          {"piston_diameter_in", SingleJson(d.PistonDiameterIn)},
          {"power_w", SingleJson(d.PowerRating)}};
}

}  // namespace

std::string SimulationText(const DesignState& d, const Analysis* a, bool xmax_peak, const Enclosure* enclosure) {
  std::string head = SimulationJson(d, a, enclosure).dump(-1, ' ', false, json::error_handler_t::replace);
  head.pop_back();  // the closing brace
  if (a && xmax_peak) head += ",\"max_limits_xmax\":\"one-way peak\"";
  head += ",\"results\":";
  head += ResultRows(d, a, xmax_peak);
  head += "}\n";
  return head;
}

json SimulationJson(const DesignState& d, const Analysis* a, const Enclosure* enclosure) {
  if (enclosure) {
    // No order, equalizer or figures of the design model: the box and the
    // analysis's figures.
    json box = json::object();
    for (const AnalysisFigure& figure : EnclosureFigures(*enclosure)) box[figure.name] = *figure.value;
    json out = {{"driver", DriverJson(d)}, {"box", KindName(enclosure->kind)}, {"enclosure", box}};
    json figures = json::object();
    if (a) {
      for (const AnalysisFigure& figure : AnalysisFigures(*a)) {
        figures[figure.name] = figure.value ? json(*figure.value) : json(nullptr);
      }
      for (const AnalysisNote& note : CutoffNotes(*a)) figures[note.name] = note.text;
      if (!a->warnings.empty()) out["warnings"] = a->warnings;
    }
    out["figures"] = figures;
    return out;
  }
  const float order = d.SystemOrder;
  const bool second_order_eq = HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order);
  json out = {
      {"driver", DriverJson(d)},
      {"order", SingleJson(order)},
      {"vb_ft3", SingleJson(d.Vb)},
      // EqDamping as the run left it: 10000 for the first-order equalizer.
      {"fb_hz", IsClosedBox(order) ? json(nullptr) : SingleJson(d.Fb)},
      {"eq_frequency_hz", HasEqualizer(order) ? SingleJson(d.EqFrequency) : json(nullptr)},
      {"eq_damping", second_order_eq ? SingleJson(d.EqDamping) : json(nullptr)},
      {"peak_vent_flow", SingleJson(d.PeakVentFlow)},
      {"figures",
       {{"minus_3db_hz", SingleJson(d.ThreeDbPoint)},
        {"minus_10db_hz", SingleJson(d.TenDbPoint)},
        {"hump_db", SingleJson(d.HumpDb)},
        {"pmin_w", SingleJson(d.Pmin)},
        {"spl_max_db", SingleJson(d.SPLmax)}}},
  };
  if (a) {
    json& figures = out["figures"];
    for (const AnalysisFigure& figure : AnalysisFigures(*a)) {
      figures[figure.name] = figure.value ? json(*figure.value) : json(nullptr);
    }
    for (const AnalysisNote& note : CutoffNotes(*a)) figures[note.name] = note.text;
    const std::vector<AnalysisFigure> linkwitz = LinkwitzFigures(*a);
    if (!linkwitz.empty()) {
      json& parts = out["linkwitz"];
      for (const AnalysisFigure& figure : linkwitz) parts[figure.name] = *figure.value;
    }
    if (!a->warnings.empty()) out["warnings"] = a->warnings;
  }
  return out;
}

json IdealJson(const DesignState& d) {
  const float ebp = EfficiencyBandwidthProduct(d.Fs, d.Qes);
  return {
      {"driver", DriverJson(d)},
      {"ebp", SingleJson(ebp)},
      {"suggested_order", SuggestedOrder(ebp) == 2 ? "2nd" : "4th"},
      {"ideal",
       {{"vb_ft3", SingleJson(d.DefaultVb)}, {"f3_hz", SingleJson(d.IdealF3)}, {"fb_hz", SingleJson(d.DefaultFb)}}},
      {"defaults",
       {{"order", SingleJson(d.DefaultOrder)},
        {"vb_ft3", SingleJson(d.DefaultVb)},
        {"fb_hz", SingleJson(d.DefaultFb)},
        {"fb_hz_order6", SingleJson(d.DefaultFbOrder6)},
        {"eq_frequency_hz", SingleJson(d.DefaultEqFrequency)},
        {"eq_frequency_hz_order6", SingleJson(d.DefaultEqFrequencyOrder6)},
        {"eq_damping", SingleJson(d.DefaultEqDamping)}}},
  };
}

json FieldsJson() {
  json fields = json::array();
  for (const FieldInfo& info : FieldTable()) {
    if (!*info.sonoweb || info.type == FieldType::kGroup) continue;
    const char* type = info.type == FieldType::kNumber  ? "number"
                       : info.type == FieldType::kWhole ? "whole"
                       : info.type == FieldType::kChoice ? "choice"
                       : info.type == FieldType::kFlag  ? "flag"
                                                         : "text";
    json enclosures = json::array();
    for (int k = 0; k < kEnclosureKinds; ++k) {
      if (info.kinds & (KindSet{1} << k)) enclosures.push_back(KindName(static_cast<EnclosureKind>(k)));
    }
    json choices = json::array();
    for (std::string_view rest = info.choices; !rest.empty();) {
      const size_t bar = rest.find('|');
      choices.push_back(std::string(rest.substr(0, bar)));
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    fields.push_back({{"id", info.id},
                      {"name", info.sonoweb},
                      {"type", type},
                      {"unit", info.unit},
                      {"min", info.low ? json(*info.low) : json(nullptr)},
                      {"max", info.high ? json(*info.high) : json(nullptr)},
                      {"min_excluded", info.low_open},
                      {"absent", info.absent},
                      {"enclosures", enclosures},
                      {"choices", choices}});
  }
  // The limits a builder designs against that the page draws beside the
  // curves of each design's own.
  return {{"fields", fields}, {"limits", {{"vent_speed_m_s", kVentNoiseSpeedMS}}}};
}

json RecordJson(int number, const DriverRecord& r) {
  auto n = [&r](NumberField f) { return SingleJson(r.Number(f)); };
  json record = {
      {"record", number},
      {"model", r.ShownText(TextField::kModelNumber)},
      {"manufacturer", r.ShownText(TextField::kManufacturer)},
      {"comment", r.ShownText(TextField::kComment)},
      {"deleted", r.IsDeleted()},
      {"fs_hz", n(NumberField::kFs)},
      {"vas_ft3", n(NumberField::kVasFt3)},
      {"qes", n(NumberField::kQes)},
      {"qms", n(NumberField::kQms)},
      {"qts", n(NumberField::kQts)},
      {"re_ohm", n(NumberField::kRe)},
      {"xmax_in", n(NumberField::kXmaxIn)},
      {"piston_diameter_in", n(NumberField::kPistonDiameterIn)},
      {"power_w", n(NumberField::kPowerRating)},
      {"alignment",
       {{"vb_ft3", n(NumberField::kVb)},
        {"fb_hz", n(NumberField::kFb)},
        {"order", n(NumberField::kSystemOrder)},
        {"eq_frequency_hz", n(NumberField::kEqFrequency)},
        {"eq_damping", n(NumberField::kEqDamping)}}},
  };
  // Only a record that cannot be designed with says so.
  if (std::optional<std::string> reason = UnusableRecordReason(r)) record["unusable"] = *reason;
  return record;
}

}  // namespace sono
