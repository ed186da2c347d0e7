#include "sonoweb/api.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/analysis.h"
#include "model/simulation.h"
#include "model/units.h"
#include "model/vent_table.h"
#include "sonoweb/design_run.h"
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

// The driver and design of a body, simulated.
std::optional<RequestError> DesignOfBody(const std::string& database, std::string_view body, DesignState* d) {
  Request request;
  if (auto e = ParseBody(body, &request)) return e;
  if (auto e = CheckKeys(request, "", {"driver", "design"})) return e;
  DriverInput driver;
  DesignInput design;
  if (auto e = ReadDriver(request, false, &driver)) return e;
  if (auto e = ReadDesign(request, &design)) return e;
  return RunDesign(driver, design, database, d);
}

}  // namespace

ApiResponse ErrorResponse(int status, const std::string& message) {
  return {status, ErrorJson(RequestError{"", message})};
}

ApiResponse ListDrivers(const std::string& database, const std::string& query) {
  std::vector<NumberedRecord> found;
  std::optional<std::string> partial;
  if (Status status = SearchDrivers(database, query, &found, &partial); !status.ok()) {
    return ErrorResponse(500, status.message());
  }
  json list = json::array();
  for (const NumberedRecord& r : found) list.push_back(RecordJson(r.number, r.record));
  json answer = {{"drivers", list}};
  if (partial) answer["problem"] = *partial;
  return Ok(answer);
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
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"driver", "design", "analysis"})) return Refused(*e);
  DriverInput driver;
  DesignInput design;
  AnalysisRequest wanted;
  if (auto e = ReadDriver(request, false, &driver)) return Refused(*e);
  if (auto e = ReadDesign(request, &design)) return Refused(*e);
  if (auto e = ReadAnalysis(request, &wanted)) return Refused(*e);
  DesignState d;
  if (auto e = RunDesign(driver, design, database, &d)) return Refused(*e);
  AnalysisOptions options;
  options.input_power_w = wanted.input_power_w;
  if (wanted.vent_diameter_in) options.vent_diameter_m = *wanted.vent_diameter_in * kMetresPerIn;
  if (wanted.vent_diameter_cm) options.vent_diameter_m = *wanted.vent_diameter_cm / 100;
  options.le_mh = wanted.le_mh.value_or(0);
  Analysis analysis;
  if (Status status = AnalyzeDesign(d, options, &analysis); !status.ok()) {
    return Refused({"analysis", "analysis: " + status.message()});
  }
  return {200, SimulationText(d, &analysis)};
}

ApiResponse Ideal(const std::string& database, std::string_view body) {
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"driver"})) return Refused(*e);
  DriverInput driver;
  if (auto e = ReadDriver(request, false, &driver)) return Refused(*e);
  DesignState d;
  if (auto e = PrepareDriver(driver, database, &d)) return Refused(*e);
  return Ok(IdealJson(d));
}

ApiResponse VentLengths(const std::string& database, std::string_view body) {
  DesignState d;
  if (auto e = DesignOfBody(database, body, &d)) return Refused(*e);
  if (IsClosedBox(d.SystemOrder)) {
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
  Request request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"driver"})) return Refused(*e);
  DriverInput driver;
  if (auto e = ReadDriver(request, true, &driver)) return Refused(*e);
  // Only a driver the designer can simulate is stored.
  DesignState d;
  if (auto e = PrepareDriver(driver, database, &d)) return Refused(*e);
  int number = 0;
  if (auto e = StoreDriver(database, driver, &number))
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
  DriverInput input;
  DesignInput design;
  if (auto e = ReadDriver(request, false, &input)) return Refused(*e);
  if (auto e = ReadDesign(request, &design)) return Refused(*e);
  DesignState d;
  if (auto e = RunDesign(input, design, database, &d)) {
    return e->field == "driver.record" ? ErrorResponse(404, e->message) : Refused(*e);
  }
  if (auto e = SaveAlignment(database, *n, d)) return e->field.empty() ? ErrorResponse(500, e->message) : Refused(*e);
  DriverRecord record;
  bool missing = false;
  if (Status status = ReadDriverRecord(database, *n, &record, &missing); !status.ok()) {
    return ErrorResponse(500, status.message());
  }
  return Ok(RecordJson(*n, record));
}

}  // namespace sono
