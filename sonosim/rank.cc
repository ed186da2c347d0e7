#include "sonosim/rank.h"

#include <filesystem>
#include <vector>

#include "model/rank_columns.h"
#include "model/rank_request.h"
#include "model/units.h"
#include "records/driver_record.h"
#include "records/number_format.h"
#include "sonosim/analysis_output.h"
#include "sonosim/design.h"

namespace sono {

namespace {

// Options of a single design or its analysis, which a ranking makes itself.
Status CheckNoDesignOptions(const SimOptions& o) {
  if (o.record || o.model || o.DriverByParameters()) {
    return Status::Error("--rank designs every driver of --database; leave out --record, --model and the "
                         "driver's parameters");
  }
  const struct {
    bool given;
    const char* name;
  } kSingle[] = {{o.order.has_value(), "--order"},
                 {o.fb_hz.has_value(), "--fb"},
                 {o.eq_frequency_hz.has_value(), "--eq-frequency"},
                 {o.eq_damping.has_value(), "--eq-damping"},
                 {o.ideal, "--ideal"},
                 {o.sweep_vb.has_value(), "--sweep-vb"},
                 {o.sweep_fb.has_value(), "--sweep-fb"},
                 {!o.designs.empty(), "--design"},
                 {o.plot.has_value(), "--plot"},
                 {!o.plot_curves.empty(), "--plot-curves"},
                 {o.curves, "--curves"},
                 {o.xmax_peak, "--xmax-peak"},
                 {o.le_mh.has_value(), "--le-mh"},
                 {o.le_l2_mh || o.le_r2_ohm, "--le-l2-mh or --le-r2-ohm"},
                 {o.le_k || o.le_n, "--le-k or --le-n"},
                 {o.leakage_q.has_value(), "--leakage-q"},
                 {o.frd.has_value(), "--frd"},
                 {o.zma.has_value(), "--zma"},
                 {!o.DefaultGrid(), "--frequencies, --per-octave, --from and --to"},
                 {o.box.has_value(), "--box"},
                 {o.vr_ft3 || o.vr_l, "--vr"},
                 {o.vf_ft3 || o.vf_l, "--vf"},
                 {o.fr_hz.has_value(), "--fr"},
                 {o.ff_hz.has_value(), "--ff"},
                 {o.bp_ripple_db || o.bp_lower_hz, "--bp-ripple or --bp-lower"},
                 {o.pr_added_mass_g || o.pr_fb_hz, "--pr-added-mass-g or --pr-fb"}};
  for (const auto& s : kSingle) {
    if (s.given) return Status::Error(std::string(s.name) + " has no place in --rank, which designs each box itself");
  }
  return Status::Ok();
}

// The field as CSV writes it: empty for no value.
std::string CsvValue(const RankField& f) {
  switch (f.kind) {
    case RankField::Kind::kText: return f.text ? CsvText(*f.text) : "";
    case RankField::Kind::kFlag: return f.flag ? "yes" : "no";
    case RankField::Kind::kSingle: return f.number ? ShortestNumber(static_cast<float>(*f.number)) : "";
    case RankField::Kind::kWhole: return f.number ? std::to_string(static_cast<long>(*f.number)) : "";
    case RankField::Kind::kDouble: return f.number ? ShortestDouble(*f.number, "") : "";
  }
  return "";
}

std::string JsonValue(const RankField& f) {
  switch (f.kind) {
    case RankField::Kind::kText: return f.text ? JsonText(*f.text) : "null";
    case RankField::Kind::kFlag: return f.flag ? "true" : "false";
    default: break;
  }
  if (!f.number) return "null";
  const std::string csv = CsvValue(f);
  return csv.empty() ? "null" : csv;
}

std::string JsonObjectOf(const std::vector<RankField>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    out += (i ? ", \"" : "\"") + std::string(fields[i].name) + "\": " + JsonValue(fields[i]);
  }
  return out + "}";
}

std::string RankCsv(const std::vector<RankedDriver>& ranked) {
  std::string out;
  bool header = true;
  for (const RankedDriver& r : ranked) {
    const std::vector<RankField> fields = RankRowFields(r);
    if (header) {
      for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + std::string(fields[i].name);
      out += "\n";
      header = false;
    }
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + CsvValue(fields[i]);
    out += "\n";
  }
  return out;
}

// The design of a ranked box as its fields under the design request's JSON
// names: a passive-radiator box's volume, radiator and tuning.
std::string RadiatorDesignJson(const RankRequest& q, const BoxFigures& f) {
  std::string out = "{\"box\": \"passive-radiator\", \"vb_ft3\": " + ShortestNumber(f.vb_ft3);
  for (const RadiatorField& r : kRadiatorFields) {
    if (const std::optional<double>& v = q.goal.radiator.*r.value) {
      out += ", \"" + RadiatorOptionName(r.field, Face::kSonoweb) + "\": " + ShortestDouble(*v, "");
    }
  }
  return out + ", \"pr_fb_hz\": " + ShortestNumber(f.fb_hz) + "}";
}

std::string RankJson(const RankRequest& q, const std::vector<RankedDriver>& ranked) {
  std::string out = "{\n  \"by\": \"" + std::string(RankOrderName(q.goal.by)) + "\",\n  \"drivers\": [";
  for (size_t i = 0; i < ranked.size(); ++i) {
    const RankedDriver& r = ranked[i];
    std::vector<RankField> row = RankRowFields(r);
    // The row's box is the best one, given in full among the boxes.
    std::vector<RankField> head(row.begin(), row.begin() + 4);
    head.push_back(row.back());
    std::string object = JsonObjectOf(head);
    object.pop_back();
    object += ", \"best\": " + (r.best >= 0 ? "\"" + std::string(KindName(r.boxes[r.best].figures.kind)) + "\"" : std::string("null"));
    object += ", \"boxes\": [";
    for (size_t b = 0; b < r.boxes.size(); ++b) {
      std::string box = JsonObjectOf(RankBoxFields(r.boxes[b]));
      box.pop_back();
      const BoxFigures& f = r.boxes[b].figures;
      box += ", \"design\": ";
      if (f.vb_ft3 > 0) {
        if (f.kind == EnclosureKind::kPassiveRadiator) {
          box += RadiatorDesignJson(q, f);
        } else if (f.kind == EnclosureKind::kBandpass4) {
          // The design helper's box: the same ripple designs it again.
          box += "{\"box\": \"bandpass4\", \"bp_ripple_db\": " + ShortestDouble(f.bp_ripple_db, "") + "}";
        } else if (f.kind == EnclosureKind::kBandpass6) {
          box += "{\"box\": \"bandpass6\", \"vr_ft3\": " + ShortestDouble(f.vr_ft3, "") + ", \"vf_ft3\": " +
                 ShortestDouble(f.vf_ft3, "") + ", \"fr_hz\": " + ShortestDouble(f.fr_hz, "") + ", \"ff_hz\": " +
                 ShortestDouble(f.ff_hz, "") + "}";
        } else {
          box += "{\"order\": " + ShortestNumber(KindOrder(f.kind)) + ", \"vb_ft3\": " + ShortestNumber(f.vb_ft3);
          if (f.kind == EnclosureKind::kVented) box += ", \"fb_hz\": " + ShortestNumber(f.fb_hz);
          box += "}";
        }
      } else {
        box += "null";
      }
      object += (b ? ",\n      " : "\n      ") + box + "}";
    }
    object += r.boxes.empty() ? "]}" : "\n    ]}";
    out += (i ? ",\n    " : "\n    ") + object;
  }
  return out + (ranked.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

Status RankRequestOf(const SimOptions& o, RankRequest* request) {
  if (Status s = CheckNoDesignOptions(o); !s.ok()) return s;
  RankInput in = o.ranking;
  TakeDesignValues(RequestOf(o), &in);
  if (std::optional<RankRefusal> r = MakeRankRequest(in, Face::kSonosim, request)) return Status::Error(r->message);
  return Status::Ok();
}

Status RunRank(const SimOptions& o, std::string* out) {
  RankRequest q;
  if (Status s = RankRequestOf(o, &q); !s.ok()) return s;
  if (!std::filesystem::exists(o.database)) return Status::Error("cannot read the driver file " + o.database);
  RecordFile file;
  if (Status s = file.Open(o.database); !s.ok()) return s;
  std::vector<DriverRecord> records;
  if (Status s = file.ReadAll(&records); !s.ok()) return s;
  const std::vector<RankedDriver> ranked = RankDrivers(records, q);
  *out = o.json ? RankJson(q, ranked) : RankCsv(ranked);
  return Status::Ok();
}

}  // namespace sono
