// The API's requests read from their JSON bodies into the model's design
// request. Every error names the field it is about ("driver.fs_hz",
// "design.vb_ft3"), so that the page can put the message beside that field.
// Nothing here touches a file.
#ifndef SONOWEB_REQUEST_H_
#define SONOWEB_REQUEST_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "model/design_request.h"

namespace sono {

// A refused request: the message for the user and the field it names
// (empty when the body as a whole is at fault).
struct RequestError {
  std::string field;
  std::string message;
};

// The body as a JSON object; anything else is refused.
std::optional<RequestError> ParseBody(std::string_view body, nlohmann::json* out);

// Every key of `object` is one of `known`; the error names the first that
// is not, after `prefix` ("driver.").
std::optional<RequestError> CheckKeys(const nlohmann::json& object, const std::string& prefix,
                                      std::initializer_list<const char*> known);

// A number field of `object`: absent or null leaves *out empty; otherwise a
// finite number a single holds. The error names the field after `prefix`.
std::optional<RequestError> ReadNumber(const nlohmann::json& object, const std::string& prefix, const char* name,
                                       std::optional<double>* out);

// The parts of a body into the design request, each field by its JSON name
// in the model's field table; only the JSON's own form (a number, a whole
// number, a known name, printable text of the record's width) is checked
// here, the values themselves by the model.
// {"driver": {...}} with `record` or the typed values; `typed_only` refuses
// a record number (a driver to be stored is typed).
std::optional<RequestError> ReadDriver(const nlohmann::json& body, bool typed_only, DesignRequest* request);
// {"design": {...}}; an absent design takes every default.
std::optional<RequestError> ReadDesign(const nlohmann::json& body, DesignRequest* request);
// {"analysis": {...}}; absent takes none of the optional curves.
std::optional<RequestError> ReadAnalysis(const nlohmann::json& body, DesignRequest* request);
// {"drive": {...}}: source resistance and filters; absent takes none.
std::optional<RequestError> ReadDrive(const nlohmann::json& body, DesignRequest* request);

// The model's refusal in sonoweb's words, its message starting with the
// field it names so the page can show it beside that field.
RequestError WebRefusal(const Refusal& refusal);

// The JSON of a refusal: {"error": MESSAGE, "field": FIELD or null}.
std::string ErrorJson(const RequestError& error);

}  // namespace sono

#endif  // SONOWEB_REQUEST_H_
