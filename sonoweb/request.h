// What the API's requests carry, read from their JSON bodies. Every error
// names the field it is about ("driver.fs_hz", "design.vb_ft3"), so that the
// page can put the message beside that field. Nothing here touches a file.
#ifndef SONOWEB_REQUEST_H_
#define SONOWEB_REQUEST_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sono {

// A refused request: the message for the user and the field it names
// (empty when the body as a whole is at fault).
struct RequestError {
  std::string field;
  std::string message;
};

// The driver of a design: a database record by number, or typed values in
// the record's units (Vas and Xmax also in litres and mm). Absent values take
// sonomain's defaults for a typed driver: Re 5.5, diameter 9.5 in, 75 W.
struct DriverInput {
  std::optional<int> record;
  std::optional<float> fs_hz, vas_ft3, vas_l, qes, qms, qts, re_ohm, xmax_in, xmax_mm, piston_diameter_in, power_w;
  std::string manufacturer, model, comment;
  // Two drivers in the box: DualConfig 1 standard, 2 push-pull, 3 isobaric;
  // DualWiring 1 parallel, 2 series.
  int drivers = 1;
  int mounting = 1;
  int wiring = 1;
};

// The design; absent values take the first-pass defaults of the driver.
struct DesignInput {
  // The box volume in ft^3 or in litres (as sonosim --vb-l takes them).
  std::optional<float> order, vb_ft3, vb_l, fb_hz, eq_frequency_hz, eq_damping;
};

// What the analysis adds to a simulation: the curves at a chosen input
// power (W, at the equalizer's input), the vent air speed for a vent's inside
// diameter, and a voice-coil inductance (mH) in the impedance.
struct AnalysisRequest {
  std::optional<double> input_power_w, vent_diameter_in, vent_diameter_cm, le_mh;
};

// The body as a JSON object; anything else is refused.
std::optional<RequestError> ParseBody(std::string_view body, nlohmann::json* out);

// Every key of `object` is one of `known`; the error names the first that
// is not, after `prefix` ("driver.").
std::optional<RequestError> CheckKeys(const nlohmann::json& object, const std::string& prefix,
                                      std::initializer_list<const char*> known);

// {"driver": {...}} with `record` or the typed values; `typed_only` refuses
// a record number (a driver to be stored is typed).
std::optional<RequestError> ReadDriver(const nlohmann::json& body, bool typed_only, DriverInput* driver);
// {"design": {...}}; an absent design takes every default.
std::optional<RequestError> ReadDesign(const nlohmann::json& body, DesignInput* design);

// {"analysis": {...}}; absent takes none of the optional curves.
std::optional<RequestError> ReadAnalysis(const nlohmann::json& body, AnalysisRequest* analysis);

// The JSON of a refusal: {"error": MESSAGE, "field": FIELD or null}.
std::string ErrorJson(const RequestError& error);

}  // namespace sono

#endif  // SONOWEB_REQUEST_H_
