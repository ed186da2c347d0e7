// POST /api/rank: every driver of the database in its best box of each kind
// allowed, ranked, through the model's ranking; each box carries the body
// of /api/simulate that opens it as a design.
#include <nlohmann/json.hpp>

#include "model/rank_columns.h"
#include "model/rank_request.h"
#include "model/units.h"
#include "records/driver_record.h"
#include "sonoweb/api.h"
#include "sonoweb/request.h"
#include "sonoweb/responses.h"

#include <filesystem>

namespace sono {

namespace {

using json = nlohmann::ordered_json;
using Body = nlohmann::json;

json FieldJson(const RankField& f) {
  switch (f.kind) {
    case RankField::Kind::kText: return f.text ? json(*f.text) : json();
    case RankField::Kind::kFlag: return f.flag;
    case RankField::Kind::kWhole: return f.number ? json(static_cast<long>(*f.number)) : json();
    case RankField::Kind::kSingle: return f.number ? SingleJson(static_cast<float>(*f.number)) : json();
    case RankField::Kind::kDouble: return f.number ? json(*f.number) : json();
  }
  return json();
}

json FieldsJson(const std::vector<RankField>& fields) {
  json out = json::object();
  for (const RankField& f : fields) out[f.name] = FieldJson(f);
  return out;
}

const char* MountingName(Mounting m) {
  return m == Mounting::kIsobaric ? "isobaric" : m == Mounting::kPushPull ? "push-pull" : "standard";
}

// The body of /api/simulate for a designed box: the record, the drivers as
// the ranking had them, the box, and at the ranking's input power the
// analysis with the box's vent.
json SimulateBody(const RankRequest& q, int record, const DesignedBox& box) {
  json driver = {{"record", record}};
  if (q.drivers == 2) {
    driver["drivers"] = 2;
    driver["mounting"] = MountingName(q.mounting.value_or(Mounting::kStandard));
    driver["wiring"] = q.wiring.value_or(Wiring::kParallel) == Wiring::kSeries ? "series" : "parallel";
  }
  const BoxFigures& f = box.figures;
  json design;
  if (f.kind == EnclosureKind::kPassiveRadiator) {
    design = {{"box", "passive-radiator"}, {"vb_ft3", SingleJson(f.vb_ft3)}, {"pr_fb_hz", SingleJson(f.fb_hz)}};
    for (const RadiatorField& r : kRadiatorFields) {
      if (const std::optional<double>& v = q.goal.radiator.*r.value) design[RadiatorOptionName(r.field, Face::kSonoweb)] = *v;
    }
  } else if (f.kind == EnclosureKind::kBandpass4) {
    design = {{"box", "bandpass4"}, {"bp_ripple_db", f.bp_ripple_db}};
  } else if (f.kind == EnclosureKind::kBandpass6) {
    design = {{"box", "bandpass6"}, {"vr_ft3", f.vr_ft3}, {"vf_ft3", f.vf_ft3}, {"fr_hz", f.fr_hz}, {"ff_hz", f.ff_hz}};
  } else {
    design = {{"order", SingleJson(KindOrder(f.kind))}, {"vb_ft3", SingleJson(f.vb_ft3)}};
    if (f.kind == EnclosureKind::kVented) design["fb_hz"] = SingleJson(f.fb_hz);
  }
  json body = {{"driver", driver}, {"design", design}};
  if (q.goal.input_power_w) {
    json analysis = {{"input_power_w", *q.goal.input_power_w}};
    if (VentedKind(f.kind)) analysis["vent_diameter_in"] = f.vent_diameter_m / kMetresPerIn;
    body["analysis"] = analysis;
  }
  return body;
}

// The body's key of an option: "x" of "driver.x" is a key of the driver's
// object.
bool DriverKey(const RankOptionInfo& o) { return std::string_view(o.sonoweb).starts_with("driver."); }

// The options of the ranking's table: the numbers, the radiator, the lists,
// the texts and then the driver's object, each as its row says.
std::optional<RequestError> ReadRankInput(const Body& body, RankInput* in) {
  for (const RankOptionInfo& o : RankOptionTable()) {
    if (o.number) {
      if (auto e = ReadNumber(body, "", o.sonoweb, &(in->*o.number))) return e;
    }
  }
  for (const RadiatorField& r : kRadiatorFields) {
    const std::string key = RadiatorOptionName(r.field, Face::kSonoweb);
    if (auto e = ReadNumber(body, "", key.c_str(), &(in->radiator.*r.value))) return e;
  }
  for (const RankOptionInfo& o : RankOptionTable()) {
    auto it = body.find(o.sonoweb);
    if (!o.list || it == body.end() || it->is_null()) continue;
    const std::string wrong = std::string(o.sonoweb) + " must be a list of kinds: \"closed\", \"vented\"";
    if (!it->is_array()) return RequestError{o.sonoweb, wrong};
    std::vector<std::string>& list = (in->*o.list).emplace();
    for (const Body& item : *it) {
      if (!item.is_string()) return RequestError{o.sonoweb, wrong};
      list.push_back(item.get<std::string>());
    }
  }
  for (const RankOptionInfo& o : RankOptionTable()) {
    auto it = body.find(o.sonoweb);
    if (!o.text || it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return RequestError{o.sonoweb, std::string(o.sonoweb) + " must be a text"};
    in->*o.text = it->get<std::string>();
  }
  if (auto it = body.find("driver"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return RequestError{"driver", "driver must be an object"};
    Body others = *it;
    for (const RankOptionInfo& o : RankOptionTable()) {
      if (DriverKey(o)) others.erase(std::string(o.sonoweb).substr(std::string_view("driver.").size()));
    }
    if (auto e = CheckKeys(others, "driver.", {})) return e;
    DesignRequest request;
    if (auto e = ReadDriver(body, false, &request)) return e;
    TakeDrivers(request.driver, in);
  }
  return std::nullopt;
}

// A count in the body: a whole number within [low, high]; absent takes
// `fallback`.
std::optional<RequestError> ReadCount(const Body& body, const char* name, int fallback, int low, int high, int* out) {
  *out = fallback;
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer() || it->get<int64_t>() < low || it->get<int64_t>() > high) {
    return RequestError{name, std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high)};
  }
  *out = static_cast<int>(it->get<int64_t>());
  return std::nullopt;
}

}  // namespace

ApiResponse Rank(const std::string& database, std::string_view text) {
  Body body;
  if (auto e = ParseBody(text, &body)) return Refused(*e);
  // The keys of the ranking's table, the radiator's (the design request's,
  // kRadiatorFields) and the page's.
  Body others = body;
  for (const RankOptionInfo& o : RankOptionTable()) {
    if (!DriverKey(o)) others.erase(o.sonoweb);
  }
  for (const RadiatorField& r : kRadiatorFields) others.erase(RadiatorOptionName(r.field, Face::kSonoweb));
  if (auto e = CheckKeys(others, "", {"driver", "offset", "limit"})) return Refused(*e);
  RankInput in;
  if (auto e = ReadRankInput(body, &in)) return Refused(*e);
  int offset = 0, limit = 0;
  if (auto e = ReadCount(body, "offset", 0, 0, 1 << 30, &offset)) return Refused(*e);
  if (auto e = ReadCount(body, "limit", kDefaultRankLimit, 1, kMaxRankLimit, &limit)) return Refused(*e);
  RankRequest q;
  if (std::optional<RankRefusal> r = MakeRankRequest(in, Face::kSonoweb, &q)) {
    return Refused({RankOptionName(r->option, Face::kSonoweb), r->message});
  }
  // A missing database holds no drivers, as the list of drivers has it.
  std::vector<DriverRecord> records;
  if (std::filesystem::exists(database)) {
    RecordFile file;
    if (Status s = file.Open(database); !s.ok()) return ErrorResponse(500, s.message());
    if (Status s = file.ReadAll(&records); !s.ok()) return ErrorResponse(500, s.message());
  }
  const std::vector<RankedDriver> ranked = RankDrivers(records, q);
  int ranked_count = 0;
  for (const RankedDriver& r : ranked) ranked_count += r.rank > 0;
  json drivers = json::array();
  for (size_t i = static_cast<size_t>(offset); i < ranked.size() && drivers.size() < static_cast<size_t>(limit); ++i) {
    const RankedDriver& r = ranked[i];
    json row = json::object();
    for (const RankField& f : RankRowFields(r)) {
      const std::string name = f.name;
      if (name == "rank" || name == "record" || name == "manufacturer" || name == "model" || name == "reason") {
        row[f.name] = FieldJson(f);
      }
    }
    row["best"] = r.best >= 0 ? json(KindName(r.boxes[r.best].figures.kind)) : json();
    json boxes = json::array();
    for (const DesignedBox& box : r.boxes) {
      json b = FieldsJson(RankBoxFields(box));
      b["request"] = box.figures.vb_ft3 > 0 ? SimulateBody(q, r.record, box) : json();
      boxes.push_back(b);
    }
    row["boxes"] = boxes;
    drivers.push_back(row);
  }
  const json answer = {{"by", RankOrderName(q.goal.by)},
                       {"total", ranked.size()},
                       {"ranked", ranked_count},
                       {"offset", offset},
                       {"more", offset + drivers.size() < ranked.size()},
                       {"drivers", drivers}};
  return {200, answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"};
}

}  // namespace sono
