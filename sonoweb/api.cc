#include "sonoweb/api.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/design_curves.h"
#include "model/design_request.h"
#include "model/vent_table.h"
#include "sonoweb/driver_files.h"
#include "sonoweb/request.h"
#include "sonoweb/responses.h"

namespace sono {

namespace {

using json = nlohmann::ordered_json;
using Request = nlohmann::json;

ApiResponse Ok(const json& body, int status = 200) {
  // Record texts are made UTF-8 before they get here; replace keeps a stray
  // byte from ever failing the answer.
  return {status, body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"};
}

// A record number in a path: digits only, 1 to 32767.
std::optional<int> RecordNumber(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 32767) return std::nullopt;
  return n;
}

// The request of a body with the parts `parts` may hold ("driver", "design",
// "analysis"); the driver's records are those of `database`.
std::optional<RequestError> RequestOfBody(const std::string& database, std::string_view body,
                                          std::initializer_list<const char*> parts, DesignRequest* request) {
  Request json_body;
  if (auto e = ParseBody(body, &json_body)) return e;
  if (auto e = CheckKeys(json_body, "", parts)) return e;
  request->driver.database = database;
  if (auto e = ReadDriver(json_body, false, request)) return e;
  for (const char* part : parts) {
    if (std::string_view(part) == "design") {
      if (auto e = ReadDesign(json_body, request)) return e;
    } else if (std::string_view(part) == "analysis") {
      if (auto e = ReadAnalysis(json_body, request)) return e;
    } else if (std::string_view(part) == "drive") {
      if (auto e = ReadDrive(json_body, request)) return e;
    }
  }
  return std::nullopt;
}

// The design of a body, made.
std::optional<RequestError> DesignOfBody(const std::string& database, std::string_view body,
                                         std::initializer_list<const char*> parts, Design* design) {
  DesignRequest request;
  if (auto e = RequestOfBody(database, body, parts, &request)) return e;
  if (auto r = MakeDesign(request, design)) return WebRefusal(*r);
  return std::nullopt;
}

}  // namespace

ApiResponse Refused(const RequestError& e) { return {400, ErrorJson(e)}; }

ApiResponse ErrorResponse(int status, const std::string& message) {
  return {status, ErrorJson(RequestError{"", message})};
}

ApiResponse ListDrivers(const std::string& database, const std::string& query, std::string_view offset_text,
                        std::string_view limit_text) {
  // A count in a query: digits only, within [low, high]; empty takes `fallback`.
  auto count = [](std::string_view text, int fallback, int low, int high, int* out) {
    if (text.empty()) {
      *out = fallback;
      return true;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && *out >= low && *out <= high;
  };
  int offset = 0, limit = 0;
  if (!count(offset_text, 0, 0, 1 << 30, &offset)) {
    return Refused({"offset", "offset must be a whole number from 0 (the first match to list)"});
  }
  if (!count(limit_text, kDefaultDriverLimit, 1, kMaxDriverLimit, &limit)) {
    return Refused({"limit", "limit must be a whole number from 1 to " + std::to_string(kMaxDriverLimit)});
  }
  DriverPage page;
  if (Status status = SearchDrivers(database, query, offset, limit, &page); !status.ok()) {
    return ErrorResponse(500, status.message());
  }
  json list = json::array();
  for (const NumberedRecord& r : page.drivers) list.push_back(RecordJson(r.number, r.record));
  const bool more = offset + static_cast<int>(page.drivers.size()) < page.total;
  json answer = {{"drivers", list}, {"total", page.total}, {"offset", offset}, {"more", more}};
  if (page.partial) answer["problem"] = *page.partial;
  return Ok(answer);
}

ApiResponse Batch(const std::string& database, std::string_view body) {
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"requests"})) return Refused(*e);
  const auto list = request.find("requests");
  if (list == request.end() || !list->is_array()) return Refused({"requests", "requests must be a list"});
  if (list->size() > kMaxBatchRequests) {
    return Refused({"requests", "requests may hold at most " + std::to_string(kMaxBatchRequests) + " requests"});
  }
  const struct {
    const char* name;
    ApiResponse (*route)(const std::string&, std::string_view);
  } kRoutes[] = {{"simulate", Simulate}, {"vent-lengths", VentLengths}, {"ideal", Ideal}};
  // The answers are JSON already: they are joined as they are.
  std::string out = "{\"answers\":[";
  for (size_t i = 0; i < list->size(); ++i) {
    const Request& item = (*list)[i];
    const std::string where = "requests[" + std::to_string(i) + "]";
    if (!item.is_object()) return Refused({where, where + " must be an object"});
    if (auto e = CheckKeys(item, where + ".", {"route", "body"})) return Refused(*e);
    const auto name = item.find("route");
    auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const auto& r) {
      return name != item.end() && name->is_string() && name->get_ref<const std::string&>() == r.name;
    });
    if (route == std::end(kRoutes)) {
      return Refused({where + ".route", where + ".route must be \"simulate\", \"vent-lengths\" or \"ideal\""});
    }
    const auto inner = item.find("body");
    ApiResponse answer = route->route(database, inner == item.end() ? std::string("{}") : inner->dump());
    while (!answer.body.empty() && answer.body.back() == '\n') answer.body.pop_back();
    out += i == 0 ? "{\"status\":" : ",{\"status\":";
    out += std::to_string(answer.status);
    out += ",\"body\":";
    out += answer.body;
    out += "}";
  }
  out += "]}\n";
  return {200, std::move(out)};
}

ApiResponse GetDriver(const std::string& database, std::string_view number) {
  const std::optional<int> n = RecordNumber(number);
  if (!n) return ErrorResponse(404, "there is no record " + std::string(number));
  DriverRecord record;
  bool missing = false;
  if (Status status = ReadDriverRecord(database, *n, &record, &missing); !status.ok()) {
    return ErrorResponse(missing ? 404 : 500, status.message());
  }
  return Ok(RecordJson(*n, record));
}

ApiResponse Simulate(const std::string& database, std::string_view body) {
  DesignRequest request;
  if (auto e = RequestOfBody(database, body, {"driver", "design", "drive", "analysis"}, &request)) return Refused(*e);
  Design design;
  if (auto r = MakeDesign(request, &design)) return Refused(WebRefusal(*r));
  return {200, SimulationText(design.d, &design.analysis, request.analysis.xmax_peak,
                              design.enclosure ? &*design.enclosure : nullptr)};
}

ApiResponse Ideal(const std::string& database, std::string_view body) {
  DesignRequest request;
  if (auto e = RequestOfBody(database, body, {"driver"}, &request)) return Refused(*e);
  DesignState d;
  if (auto r = PrepareDriver(request.driver, &d)) return Refused(WebRefusal(*r));
  return Ok(IdealJson(d));
}

ApiResponse Fields() { return Ok(FieldsJson()); }

ApiResponse VentLengths(const std::string& database, std::string_view body) {
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  // A vent of the builder's own diameter beside the table's nine.
  std::optional<float> chosen_in;
  for (const auto& [key, per_in] : {std::pair{"vent_diameter_in", 1.0f}, std::pair{"vent_diameter_cm", 2.54f}}) {
    auto it = request.find(key);
    if (it == request.end() || it->is_null()) continue;
    if (chosen_in) return Refused({"vent_diameter_cm", "vent_diameter_cm cannot be given together with vent_diameter_in"});
    if (!it->is_number() || !(it->get<double>() > 0) || !(it->get<double>() < 1000)) {
      return Refused({key, std::string(key) + " must be a number above 0"});
    }
    chosen_in = static_cast<float>(it->get<double>() / per_in);
  }
  Design design;
  if (auto e = DesignOfBody(database, body, {"driver", "design", "vent_diameter_in", "vent_diameter_cm"}, &design)) {
    return Refused(*e);
  }
  const DesignState& d = design.d;
  if (design.kind != EnclosureKind::kVented) {
    if (design.enclosure) return Refused({"design.box", "design.box: vent lengths are for a vented box"});
    return Refused({"design.order", "design.order must be a vented order (4, 5 or 6) for vent lengths"});
  }
  if (std::string problem = VentTableProblem(d); !problem.empty())
    return Refused({"design", "no vent lengths: " + problem});
  const VentTable t = ComputeVentTable(d);
  // Whether a vent fits the box; null for a length below 0 (no such vent).
  auto fits = [&](float length_in) { return length_in < 0 ? json(nullptr) : json(VentFitsBox(length_in, t.height_in)); };
  json rows = json::array();
  for (const VentRow& r : t.rows) {
    rows.push_back({{"diameter_in", SingleJson(r.diameter_in)},
                    {"length_in", SingleJson(r.length_in)},
                    {"mach", SingleJson(r.mach)},
                    {"verdict", VentVerdictText(r.verdict, false)},
                    {"fits", fits(r.length_in)},
                    {"dual_length_in", SingleJson(r.dual_length_in)},
                    {"dual_mach", SingleJson(r.dual_mach)},
                    {"dual_verdict", VentVerdictText(r.dual_verdict, true)},
                    {"dual_fits", fits(r.dual_length_in)}});
  }
  json out = {{"vb_ft3", SingleJson(d.Vb)},
              {"fb_hz", SingleJson(d.Fb)},
              {"order", SingleJson(d.SystemOrder)},
              {"height_in", SingleJson(t.height_in)},
              {"width_in", SingleJson(t.width_in)},
              {"depth_in", SingleJson(t.depth_in)},
              {"rows", rows}};
  if (chosen_in) {
    const float length = VentLengthIn(d, *chosen_in);
    out["chosen"] = {{"diameter_in", SingleJson(*chosen_in)},
                     {"length_in", SingleJson(length)},
                     {"fits", fits(length)}};
  }
  return Ok(out);
}

ApiResponse StoreDriverRoute(const std::string& database, std::string_view body) {
  Request json_body;
  if (auto e = ParseBody(body, &json_body)) return Refused(*e);
  if (auto e = CheckKeys(json_body, "", {"driver"})) return Refused(*e);
  DesignRequest request;
  if (auto e = ReadDriver(json_body, true, &request)) return Refused(*e);
  // Only a driver the designer can simulate is stored.
  DesignState d;
  if (auto r = PrepareDriver(request.driver, &d)) return Refused(WebRefusal(*r));
  int number = 0;
  if (auto e = StoreDriver(database, request.driver, &number))
    return e->field.empty() ? ErrorResponse(500, e->message) : Refused(*e);
  DriverRecord record;
  bool missing = false;
  if (Status status = ReadDriverRecord(database, number, &record, &missing); !status.ok()) {
    return ErrorResponse(500, status.message());
  }
  return Ok(RecordJson(number, record), 201);
}

ApiResponse SaveAlignmentRoute(const std::string& database, std::string_view number, std::string_view body) {
  const std::optional<int> n = RecordNumber(number);
  if (!n) return ErrorResponse(404, "there is no record " + std::string(number));
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"driver", "design"})) return Refused(*e);
  // The driver is the record; a body may add its dual mounting.
  Request& driver = request["driver"];
  if (driver.is_null()) driver = Request::object();
  if (!driver.is_object()) return Refused({"driver", "driver must be an object"});
  if (driver.contains("record") && driver["record"] != *n) {
    return Refused({"driver.record", "driver.record must be " + std::to_string(*n) + ", the record of the path"});
  }
  driver["record"] = *n;
  DesignRequest design_request;
  design_request.driver.database = database;
  if (auto e = ReadDriver(request, false, &design_request)) return Refused(*e);
  if (auto e = ReadDesign(request, &design_request)) return Refused(*e);
  Design design;
  if (auto r = MakeDesign(design_request, &design)) {
    const RequestError e = WebRefusal(*r);
    return r->field == DesignField::kRecord ? ErrorResponse(404, e.message) : Refused(e);
  }
  const DesignState& d = design.d;
  if (auto e = SaveAlignment(database, *n, d)) return e->field.empty() ? ErrorResponse(500, e->message) : Refused(*e);
  DriverRecord record;
  bool missing = false;
  if (Status status = ReadDriverRecord(database, *n, &record, &missing); !status.ok()) {
    return ErrorResponse(500, status.message());
  }
  return Ok(RecordJson(*n, record));
}

ApiResponse CurveFileRoute(const std::string& database, std::string_view body, CurveKind kind) {
  DesignRequest request;
  if (auto e = RequestOfBody(database, body, {"driver", "design", "analysis"}, &request)) return Refused(*e);
  // The whole range a crossover tool works on.
  request.analysis.grid = FrequencyGrid::PerOctave(10, 20000, 24);
  Design design;
  if (auto r = MakeDesign(request, &design)) return Refused(WebRefusal(*r));
  const Curve curve = kind == CurveKind::kImpedance ? ImpedanceCurve(design.analysis) : ResponseCurve(design.analysis);
  const double power = request.analysis.input_power_w.value_or(0);
  ApiResponse answer{200, CurveText(curve, kind, DesignCurveHeader(design.d, "", design.analysis, kind, power))};
  answer.content_type = "text/plain; charset=utf-8";
  answer.attachment = FileNamePart(DesignName(design.d)) + (kind == CurveKind::kImpedance ? ".zma" : ".frd");
  return answer;
}

}  // namespace sono
