#include "sonoweb/api.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/design_request.h"
#include "model/vent_table.h"
#include "sonoweb/driver_files.h"
#include "sonoweb/request.h"
#include "sonoweb/responses.h"

namespace sono {

namespace {

using json = nlohmann::ordered_json;
using Request = nlohmann::json;

ApiResponse Refused(const RequestError& e) { return {400, ErrorJson(e)}; }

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

ApiResponse ErrorResponse(int status, const std::string& message) {
  return {status, ErrorJson(RequestError{"", message})};
}

ApiResponse ListDrivers(const std::string& database, const std::string& query) {
  std::vector<NumberedRecord> found;
  if (Status status = SearchDrivers(database, query, &found); !status.ok()) return ErrorResponse(500, status.message());
  json list = json::array();
  for (const NumberedRecord& r : found) list.push_back(RecordJson(r.number, r.record));
  return Ok({{"drivers", list}});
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
  Design design;
  if (auto e = DesignOfBody(database, body, {"driver", "design", "analysis"}, &design)) return Refused(*e);
  return {200, SimulationText(design.d, &design.analysis)};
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
  Design design;
  if (auto e = DesignOfBody(database, body, {"driver", "design"}, &design)) return Refused(*e);
  const DesignState& d = design.d;
  if (design.kind != EnclosureKind::kVented) {
    return Refused({"design.order", "design.order must be a vented order (4, 5 or 6) for vent lengths"});
  }
  if (std::string problem = VentTableProblem(d); !problem.empty())
    return Refused({"design", "no vent lengths: " + problem});
  const VentTable t = ComputeVentTable(d);
  json rows = json::array();
  for (const VentRow& r : t.rows) {
    rows.push_back({{"diameter_in", SingleJson(r.diameter_in)},
                    {"length_in", SingleJson(r.length_in)},
                    {"mach", SingleJson(r.mach)},
                    {"verdict", VentVerdictText(r.verdict, false)},
                    {"dual_length_in", SingleJson(r.dual_length_in)},
                    {"dual_mach", SingleJson(r.dual_mach)},
                    {"dual_verdict", VentVerdictText(r.dual_verdict, true)}});
  }
  return Ok({{"vb_ft3", SingleJson(d.Vb)},
             {"fb_hz", SingleJson(d.Fb)},
             {"order", SingleJson(d.SystemOrder)},
             {"height_in", SingleJson(t.height_in)},
             {"width_in", SingleJson(t.width_in)},
             {"depth_in", SingleJson(t.depth_in)},
             {"rows", rows}});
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

}  // namespace sono
