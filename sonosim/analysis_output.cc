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

// The columns of every row, named once for the whole output: the design
// model's five, then the analysis's `names`.
std::vector<std::string> RowNames(const std::vector<const char*>& names) {
  std::vector<std::string> all = {"frequency_hz", "response_db", "max_spl_db", "max_power_w", "vent_flow"};
  all.insert(all.end(), names.begin(), names.end());
  return all;
}

// Where the analysis columns of one design come from, found once per
// design: `names` in order, nullptr where the design has no such column.
std::vector<const std::vector<double>*> ColumnValues(const SimOptions& o, const DesignRun& run,
                                                     const std::vector<const char*>& names) {
  const std::vector<AnalysisColumn> columns = AnalysisColumns(run.analysis, o.curves);
  std::vector<const std::vector<double>*> values;
  for (const char* name : names) {
    const std::vector<double>* found = nullptr;
    for (const AnalysisColumn& c : columns) {
      if (std::string_view(c.name) == name) found = c.values;
    }
    values.push_back(found);
  }
  return values;
}

// The values of row i, in the order of RowNames, into *out (reused from row
// to row).
void RowValues(const SimOptions& o, const DesignRun& run, const std::vector<const std::vector<double>*>& columns,
               size_t i, const char* none, std::vector<std::string>* out) {
  const DesignState& d = run.d;
  const Analysis& a = run.analysis;
  // On the model's own grid, leakage and drive its rounded numbers are the
  // rows'.
  const bool model_rows = o.DefaultGrid() && a.model_values;
  const int f = 10 + static_cast<int>(i);
  out->clear();
  auto put = [&](double value) { out->push_back(ShortestDouble(value, none)); };
  if (model_rows) {
    out->push_back(ShortestNumber(d.FrequencyHz[f]));
    out->push_back(ShortestNumber(d.RelativeResponseDb[f]));
  } else {
    put(a.frequency_hz[i]);
    put(a.response_db[i]);
  }
  if (o.xmax_peak) {
    put(a.max_spl_peak_db[i]);
    put(a.max_power_peak_w[i]);
  } else if (model_rows) {
    out->push_back(ShortestNumber(d.MaxSplDb[f]));
    out->push_back(ShortestNumber(d.MaxInputPowerW[f]));
  } else {
    put(a.max_spl_db[i]);
    put(a.max_power_w[i]);
  }
  if (model_rows) {
    out->push_back(ShortestNumber(d.VentFlow[f]));
  } else {
    put(a.vent_flow[i]);
  }
  for (const std::vector<double>* values : columns) out->push_back(values ? ShortestDouble((*values)[i], none) : none);
}

// Text handed on in pieces of about 64 KiB, so that an output of any length
// is never held whole.
class Pieces {
 public:
  explicit Pieces(const OutputSink& sink) : sink_(sink) {}
  ~Pieces() { Flush(); }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  void Add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (buffer_.empty()) return;
    sink_(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr size_t kPiece = 1 << 16;
  const OutputSink& sink_;
  std::string buffer_;
};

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

void WriteDesignJson(const SimOptions& o, const DesignRun& run, const std::vector<const char*>& names,
                     const std::string& indent, Pieces* out) {
  std::string head = "{\n";
  if (!o.designs.empty()) head += indent + "  \"label\": " + JsonText(run.label) + ",\n";
  head += (run.enclosure ? EnclosureJsonHead(run, indent + "  ") : DesignJsonHead(run.d, indent + "  ")) + ",\n";
  head += indent + "  \"leakage_q\": " + ShortestDouble(run.analysis.leakage_q, "null") + ",\n";
  head += indent + "  \"max_limits_xmax\": " + (o.xmax_peak ? "\"one-way peak\"" : "\"rms\"") + ",\n";
  head += indent + "  \"figures\": " + FiguresJson(run) + ",\n";
  head += ExtrasJson(run.analysis, indent + "  ");
  head += indent + "  \"results\": [";
  out->Add(head);
  // Each name once, quoted, for every row.
  std::vector<std::string> keys;
  for (const std::string& name : RowNames(names)) keys.push_back("\"" + name + "\": ");
  const std::vector<const std::vector<double>*> columns = ColumnValues(o, run, names);
  std::vector<std::string> values;
  std::string row;
  for (size_t i = 0; i < run.analysis.frequency_hz.size(); ++i) {
    RowValues(o, run, columns, i, "null", &values);
    row.assign(i ? ",\n" : "\n");
    row += indent;
    row += "    {";
    for (size_t k = 0; k < values.size(); ++k) {
      if (k) row += ", ";
      row += keys[k];
      row += values[k];
    }
    row += "}";
    out->Add(row);
  }
  out->Add("\n" + indent + "  ]\n" + indent + "}");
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

namespace {

// A note's line: its head, then each figure as name=value.
std::string FiguresNote(std::string head, const std::vector<AnalysisFigure>& figures) {
  for (const AnalysisFigure& f : figures) head += std::string(" ") + f.name + "=" + ShortestDouble(*f.value, "");
  return head;
}

}  // namespace

std::vector<std::string> AnalysisNotes(const SimOptions& o, const std::vector<DesignRun>& runs) {
  std::vector<std::string> notes;
  if (o.xmax_peak) notes.push_back(kPeakNote);
  for (const DesignRun& run : runs) {
    const std::string who = run.label.empty() ? "" : run.label + ": ";
    // An enclosure the design model does not have, by its values.
    if (run.enclosure) {
      notes.push_back(FiguresNote(who + "box " + KindName(run.enclosure->kind), EnclosureFigures(*run.enclosure)));
    }
    const std::vector<AnalysisFigure> linkwitz = LinkwitzFigures(run.analysis);
    if (!linkwitz.empty()) notes.push_back(FiguresNote(who + "linkwitz", linkwitz));
    for (const std::string& w : run.analysis.warnings) notes.push_back(who + "warning: " + w);
  }
  return notes;
}

void WriteAnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs, const OutputSink& sink) {
  const std::vector<const char*> names = ColumnNames(o, runs);
  Pieces out(sink);
  std::string line = o.designs.empty() ? "" : "design,";
  const std::vector<std::string> header = RowNames(names);
  for (size_t k = 0; k < header.size(); ++k) line += (k ? "," : "") + header[k];
  out.Add(line + "\n");
  std::vector<std::string> values;
  for (const DesignRun& run : runs) {
    const std::vector<const std::vector<double>*> columns = ColumnValues(o, run, names);
    const std::string label = o.designs.empty() ? "" : CsvText(run.label) + ",";
    for (size_t i = 0; i < run.analysis.frequency_hz.size(); ++i) {
      RowValues(o, run, columns, i, "", &values);
      line.assign(label);
      for (size_t k = 0; k < values.size(); ++k) {
        if (k) line += ',';
        line += values[k];
      }
      line += '\n';
      out.Add(line);
    }
  }
}

void WriteAnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs, const OutputSink& sink) {
  const std::vector<const char*> names = ColumnNames(o, runs);
  Pieces out(sink);
  if (o.designs.empty()) {
    WriteDesignJson(o, runs.front(), names, "", &out);
    out.Add("\n");
    return;
  }
  out.Add("{\n  \"designs\": [");
  for (size_t r = 0; r < runs.size(); ++r) {
    out.Add(r ? ",\n    " : "\n    ");
    WriteDesignJson(o, runs[r], names, "    ", &out);
  }
  out.Add("\n  ]\n}\n");
}

std::string AnalysisCsv(const SimOptions& o, const std::vector<DesignRun>& runs) {
  std::string text;
  WriteAnalysisCsv(o, runs, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string AnalysisJson(const SimOptions& o, const std::vector<DesignRun>& runs) {
  std::string text;
  WriteAnalysisJson(o, runs, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace sono
