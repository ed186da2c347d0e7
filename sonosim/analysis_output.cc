#include "sonosim/analysis_output.h"

#include <charconv>
#include <cmath>

#include "model/analysis_columns.h"
#include "model/simulation.h"
#include "records/number_format.h"
#include "sonosim/output.h"

namespace sono {

namespace {

constexpr const char* kPeakNote = "max_spl_db and max_power_w with Xmax as the one-way peak excursion";

// The columns of the analysis in their order; a column that only some designs
// have (the vent speed of vented ones among closed ones) is empty for the rest.
std::vector<const char*> ColumnNames(const SimOptions& o, const std::vector<DesignRun>& runs) {
  std::vector<const char*> names;
  for (const DesignRun& run : runs) {
    for (const AnalysisColumn& c : AnalysisColumns(run.analysis, o.curves)) {
      bool known = false;
      for (const char* n : names) known = known || std::string(n) == c.name;
      if (!known) names.push_back(c.name);
    }
  }
  // The canonical order of the columns is that of AnalysisColumns.
  static const char* const kOrder[] = {"phase_deg",      "group_delay_ms", "impedance_ohm",
                                       "impedance_phase_deg", "spl_db",    "driver_power_w",
                                       "excursion_mm",   "radiator_excursion_mm", "vent_velocity_m_s",
                                       "rear_vent_velocity_m_s"};
  std::vector<const char*> ordered;
  for (const char* n : kOrder) {
    for (const char* m : names) {
      if (std::string(n) == m) ordered.push_back(n);
    }
  }
  return ordered;
}

using Field = std::pair<std::string, std::string>;

// The design model's columns and the analysis's of row i.
std::vector<Field> RowFields(const SimOptions& o, const DesignRun& run, const std::vector<const char*>& names,
                             size_t i, const char* none) {
  const DesignState& d = run.d;
  const Analysis& a = run.analysis;
  // On the model's own grid, leakage and drive its rounded numbers are the
  // rows'.
  const bool model_rows = o.DefaultGrid() && a.model_values;
  const int f = 10 + static_cast<int>(i);
  std::vector<Field> fields;
  auto put = [&](const char* name, double value) { fields.push_back({name, ShortestDouble(value, none)}); };
  if (model_rows) {
    fields.push_back({"frequency_hz", ShortestNumber(d.FrequencyHz[f])});
    fields.push_back({"response_db", ShortestNumber(d.RelativeResponseDb[f])});
  } else {
    put("frequency_hz", a.frequency_hz[i]);
    put("response_db", a.response_db[i]);
  }
  if (o.xmax_peak) {
    put("max_spl_db", a.max_spl_peak_db[i]);
    put("max_power_w", a.max_power_peak_w[i]);
  } else if (model_rows) {
    fields.push_back({"max_spl_db", ShortestNumber(d.MaxSplDb[f])});
    fields.push_back({"max_power_w", ShortestNumber(d.MaxInputPowerW[f])});
  } else {
    put("max_spl_db", a.max_spl_db[i]);
    put("max_power_w", a.max_power_w[i]);
  }
  if (model_rows) {
    fields.push_back({"vent_flow", ShortestNumber(d.VentFlow[f])});
  } else {
    put("vent_flow", a.vent_flow[i]);
  }
  const std::vector<AnalysisColumn> columns = AnalysisColumns(a, o.curves);
  for (const char* name : names) {
    const std::vector<double>* values = nullptr;
    for (const AnalysisColumn& c : columns) {
      if (std::string(c.name) == name) values = c.values;
    }
    fields.push_back({name, values ? ShortestDouble((*values)[i], none) : none});
  }
  return fields;
}


std::string JsonObject(const std::vector<Field>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? ", \"" : "\"") + fields[i].first + "\": " + fields[i].second;
  return out + "}";
}

std::string FiguresJson(const DesignRun& run) {
  const DesignState& d = run.d;
  std::vector<Field> fields;
  // The plots' figures are the design model's.
  if (!run.enclosure) {
    fields = {{"minus_3db_hz", ShortestNumber(d.ThreeDbPoint)},
              {"minus_10db_hz", ShortestNumber(d.TenDbPoint)},
              {"hump_db", ShortestNumber(d.HumpDb)},
              {"pmin_w", ShortestNumber(d.Pmin)},
              {"spl_max_db", ShortestNumber(d.SPLmax)}};
  }
  for (const AnalysisFigure& f : AnalysisFigures(run.analysis)) {
    fields.push_back({f.name, f.value ? ShortestDouble(*f.value, "null") : "null"});
  }
  for (const AnalysisNote& n : CutoffNotes(run.analysis)) fields.push_back({n.name, JsonText(n.text)});
  return JsonObject(fields);
}

// The Linkwitz transform's parts and biquad, and the warnings, as JSON
// members after `indent`, each followed by ",\n".
std::string ExtrasJson(const Analysis& a, const std::string& indent) {
  std::string out;
  const std::vector<AnalysisFigure> linkwitz = LinkwitzFigures(a);
  if (!linkwitz.empty()) {
    std::vector<Field> fields;
    for (const AnalysisFigure& f : linkwitz) fields.push_back({f.name, ShortestDouble(*f.value, "null")});
    out += indent + "\"linkwitz\": " + JsonObject(fields) + ",\n";
  }
  if (!a.warnings.empty()) {
    out += indent + "\"warnings\": [";
    for (size_t i = 0; i < a.warnings.size(); ++i) out += (i ? ", " : "") + JsonText(a.warnings[i]);
    out += "],\n";
  }
  return out;
}

// The same as comment lines before the CSV's header, after the box of an
// enclosure the design model does not have.
std::string ExtrasCsv(const std::string& label, const Analysis& a, const std::optional<Enclosure>& enclosure) {
  std::string out;
  const std::string who = label.empty() ? "" : label + ": ";
  if (enclosure) {
    out += "# " + who + "box " + KindName(enclosure->kind);
    for (const AnalysisFigure& f : EnclosureFigures(*enclosure)) {
      out += std::string(" ") + f.name + "=" + ShortestDouble(*f.value, "");
    }
    out += "\n";
  }
  const std::vector<AnalysisFigure> linkwitz = LinkwitzFigures(a);
  if (!linkwitz.empty()) {
    out += "# " + who + "linkwitz";
    for (const AnalysisFigure& f : linkwitz) out += std::string(" ") + f.name + "=" + ShortestDouble(*f.value, "");
    out += "\n";
  }
  for (const std::string& w : a.warnings) out += "# " + who + "warning: " + w + "\n";
  return out;
}

// The box of an enclosure the design model does not have, with the driver.
std::string EnclosureJsonHead(const DesignRun& run, const std::string& indent) {
  std::vector<Field> fields;
  for (const AnalysisFigure& f : EnclosureFigures(*run.enclosure)) {
    fields.push_back({f.name, ShortestDouble(*f.value, "null")});
  }
  std::string head = DesignJsonHead(run.d, indent);
  head = head.substr(0, head.find(",\n" + indent + "\"order\""));
  return head + ",\n" + indent + "\"box\": " + JsonText(KindName(run.enclosure->kind)) + ",\n" + indent +
         "\"enclosure\": " + JsonObject(fields);
}

std::string DesignJson(const SimOptions& o, const DesignRun& run, const std::vector<const char*>& names,
                       const std::string& indent) {
  std::string out = "{\n";
  if (!o.designs.empty()) out += indent + "  \"label\": " + JsonText(run.label) + ",\n";
  out += (run.enclosure ? EnclosureJsonHead(run, indent + "  ") : DesignJsonHead(run.d, indent + "  ")) + ",\n";
  out += indent + "  \"leakage_q\": " + ShortestDouble(run.analysis.leakage_q, "null") + ",\n";
  out += indent + "  \"max_limits_xmax\": " + (o.xmax_peak ? "\"one-way peak\"" : "\"rms\"") + ",\n";
  out += indent + "  \"figures\": " + FiguresJson(run) + ",\n";
  out += ExtrasJson(run.analysis, indent + "  ");
  out += indent + "  \"results\": [";
  for (size_t i = 0; i < run.analysis.frequency_hz.size(); ++i) {
    out += (i ? ",\n" : "\n") + indent + "    " + JsonObject(RowFields(o, run, names, i, "null"));
  }
  return out + "\n" + indent + "  ]\n" + indent + "}";
}

}  // namespace

std::string CsvText(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ShortestDouble(double value, const char* none) {
  if (!std::isfinite(value)) return none;
  if (value == 0) return "0";  // no "-0"
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string AnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs) {
  const std::vector<const char*> names = ColumnNames(o, runs);
  std::string out = o.xmax_peak ? std::string("# ") + kPeakNote + "\n" : "";
  for (const DesignRun& run : runs) out += ExtrasCsv(run.label, run.analysis, run.enclosure);
  bool header = true;
  for (const DesignRun& run : runs) {
    for (size_t i = 0; i < run.analysis.frequency_hz.size(); ++i) {
      const std::vector<Field> fields = RowFields(o, run, names, i, "");
      if (header) {
        if (!o.designs.empty()) out += "design,";
        for (size_t k = 0; k < fields.size(); ++k) out += (k ? "," : "") + fields[k].first;
        out += "\n";
        header = false;
      }
      if (!o.designs.empty()) out += CsvText(run.label) + ",";
      for (size_t k = 0; k < fields.size(); ++k) out += (k ? "," : "") + fields[k].second;
      out += "\n";
    }
  }
  return out;
}

std::string AnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs) {
  const std::vector<const char*> names = ColumnNames(o, runs);
  if (o.designs.empty()) return DesignJson(o, runs.front(), names, "") + "\n";
  std::string out = "{\n  \"designs\": [";
  for (size_t r = 0; r < runs.size(); ++r) out += (r ? ",\n    " : "\n    ") + DesignJson(o, runs[r], names, "    ");
  return out + "\n  ]\n}\n";
}

}  // namespace sono
