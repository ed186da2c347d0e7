#include "sonosim/output.h"

#include <utility>

#include "model/results_csv.h"
#include "model/simulation.h"
#include "sonosim/analysis_output.h"

namespace sono {

namespace {

using Field = std::pair<const char*, std::string>;

std::string JsonObject(const std::vector<Field>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    out += (i ? ", \"" : "\"") + std::string(fields[i].first) + "\": " + fields[i].second;
  }
  return out + "}";
}

std::string CsvRowOf(const std::vector<Field>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i].second;
  return out + "\n";
}

std::string CsvHeaderOf(const std::vector<Field>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + std::string(fields[i].first);
  return out + "\n";
}

// JSON array of objects, one a line.
std::string JsonRows(const std::vector<std::vector<Field>>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? ",\n    " : "\n    ") + JsonObject(rows[i]);
  return out + "\n  ]";
}

std::vector<Field> ResultRow(const DesignState& d, int f) {
  return {{"frequency_hz", ShortestNumber(d.FrequencyHz[f])},
          {"response_db", ShortestNumber(d.RelativeResponseDb[f])},
          {"max_spl_db", ShortestNumber(d.MaxSplDb[f])},
          {"max_power_w", ShortestNumber(d.MaxInputPowerW[f])},
          {"vent_flow", ShortestNumber(d.VentFlow[f])}};
}

std::vector<Field> IdealRow(const DesignState& d) {
  return {{"vb_ft3", ShortestNumber(d.DefaultVb)},
          {"f3_hz", ShortestNumber(d.IdealF3)},
          {"fb_hz", ShortestNumber(d.DefaultFb)}};
}

std::vector<Field> SweepFields(const SweepRow& r, const char* no_value) {
  return {{"vb_ft3", ShortestNumber(r.vb_ft3)},
          {"fb_hz", r.vented ? ShortestNumber(r.fb_hz) : no_value},
          {"minus_3db_hz", ShortestNumber(r.three_db_hz)},
          {"minus_10db_hz", ShortestNumber(r.ten_db_hz)},
          {"hump_db", ShortestNumber(r.hump_db)},
          {"pmin_w", ShortestNumber(r.pmin_w)}};
}

std::vector<Field> SweepRowFields(const SweepRow& r, const char* no_value) {
  std::vector<Field> fields = SweepFields(r, no_value);
  for (const AnalysisFigure& figure : r.figures) {
    fields.push_back({figure.name, figure.value ? ShortestDouble(*figure.value, no_value) : no_value});
  }
  return fields;
}

}  // namespace

std::string ResultsCsv(const DesignState& d) { return ResultsCsvText(d); }

std::string DesignJsonHead(const DesignState& d, const std::string& indent) {
  const float order = d.SystemOrder;
  std::vector<Field> driver;
  if (d.DriverFromDatabase) {
    // The record's maker and model, as they read without their blanks.
    driver = {{"manufacturer", JsonText(Trim(d.DriverMaker))}, {"model", JsonText(Trim(d.DriverModel))}};
  }
  const std::vector<Field> numbers = {
      {"fs_hz", ShortestNumber(d.Fs)},      {"vas_ft3", ShortestNumber(d.VasFt3)},
      {"qes", ShortestNumber(d.Qes)},       {"qms", ShortestNumber(d.Qms)},
      {"qts", ShortestNumber(d.Qts)},       {"re_ohm", ShortestNumber(d.Re)},
      {"xmax_in", ShortestNumber(d.XmaxIn)}, {"piston_diameter_in", ShortestNumber(d.PistonDiameterIn)},
      {"power_w", ShortestNumber(d.PowerRating)},
  };
  driver.insert(driver.end(), numbers.begin(), numbers.end());
  // EqDamping as the run left it: 10000 for the first-order equalizer.
  const bool second_order_eq = HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order);
  return indent + "\"driver\": " + JsonObject(driver) + ",\n" + indent + "\"order\": " + ShortestNumber(order) +
         ",\n" + indent + "\"vb_ft3\": " + ShortestNumber(d.Vb) + ",\n" + indent +
         "\"fb_hz\": " + (IsClosedBox(order) ? "null" : ShortestNumber(d.Fb)) + ",\n" + indent +
         "\"eq_frequency_hz\": " + (HasEqualizer(order) ? ShortestNumber(d.EqFrequency) : "null") + ",\n" + indent +
         "\"eq_damping\": " + (second_order_eq ? ShortestNumber(d.EqDamping) : "null") + ",\n" + indent +
         "\"peak_vent_flow\": " + ShortestNumber(d.PeakVentFlow);
}

std::string ResultsJson(const DesignState& d) {
  std::vector<std::vector<Field>> rows;
  for (int f = 10; f < kResultSize; ++f) rows.push_back(ResultRow(d, f));
  return "{\n" + DesignJsonHead(d, "  ") + ",\n  \"results\": " + JsonRows(rows) + "\n}\n";
}

std::string IdealCsv(const DesignState& d) { return CsvHeaderOf(IdealRow(d)) + CsvRowOf(IdealRow(d)); }
std::string IdealJson(const DesignState& d) { return JsonObject(IdealRow(d)) + "\n"; }

std::string SweepCsv(const std::vector<SweepRow>& rows) {
  std::string out = CsvHeaderOf(SweepRowFields(rows.empty() ? SweepRow{} : rows.front(), ""));
  for (const SweepRow& r : rows) out += CsvRowOf(SweepRowFields(r, ""));
  return out;
}

std::string SweepJson(const std::vector<SweepRow>& rows) {
  std::vector<std::vector<Field>> fields;
  for (const SweepRow& r : rows) fields.push_back(SweepRowFields(r, "null"));
  return "{\n  \"sweep\": " + JsonRows(fields) + "\n}\n";
}

}  // namespace sono
