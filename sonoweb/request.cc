#include "sonoweb/request.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

namespace sono {

namespace {

using nlohmann::json;

// Numbers the record's MBF singles and the model's singles can hold.
constexpr double kLargestSingle = std::numeric_limits<float>::max();

RequestError Refuse(std::string field, std::string message) { return {field, field + " " + message}; }

// The numbers of the model's field table under `group` ("design"), and
// every key of the group known to it or in `more`.
std::optional<RequestError> ReadNumbers(const json& object, const std::string& group,
                                        std::initializer_list<const char*> more, DesignRequest* request) {
  const std::string prefix = group + ".";
  std::vector<std::string> known(more.begin(), more.end());
  for (const FieldInfo& info : FieldTable()) {
    const std::string name = info.sonoweb;
    if (name.starts_with(prefix)) known.push_back(name.substr(prefix.size()));
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
      return Refuse(prefix + it.key(), "is not a known field");
    }
  }
  for (const FieldInfo& info : FieldTable()) {
    const std::string name = info.sonoweb;
    if (!name.starts_with(prefix) || info.type != FieldType::kNumber || !info.slot) continue;
    if (auto e = ReadNumber(object, prefix, name.c_str() + prefix.size(), info.slot(*request))) return e;
  }
  return std::nullopt;
}

// Printable text of at most `width` characters (the record's field width).
std::optional<RequestError> ReadText(const json& object, const char* name, size_t width, std::string* out) {
  const std::string field = std::string("driver.") + name;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return Refuse(field, "must be text");
  const std::string& text = it->get_ref<const std::string&>();
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f) return Refuse(field, "may hold only printable ASCII characters");
  }
  if (text.size() > width) return Refuse(field, "is longer than " + std::to_string(width) + " characters");
  *out = text;
  return std::nullopt;
}

// A choice of the field table given by one of its names: *out is its place
// among them, from 0.
std::optional<RequestError> ReadChoice(const json& object, DesignField f, std::optional<int>* out) {
  const std::string field = FieldName(f, Face::kSonoweb);
  const std::string name = field.substr(field.find('.') + 1);
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  std::vector<std::string> names;
  for (std::string_view rest = InfoOf(f).choices; !rest.empty();) {
    const size_t bar = rest.find('|');
    names.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  std::string allowed;
  for (size_t i = 0; i < names.size(); ++i) {
    if (it->is_string() && it->get_ref<const std::string&>() == names[i]) {
      *out = static_cast<int>(i);
      return std::nullopt;
    }
    allowed += (i > 0 ? (i + 1 == names.size() ? " or " : ", ") : "") + names[i];
  }
  return Refuse(field, "must be " + allowed);
}

// The decimals of a number as written in its shortest form: 0.38 has 2.
int Decimals(double value) {
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t dot = text.find('.');
  return dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

}  // namespace

std::optional<RequestError> ReadNumber(const json& object, const std::string& prefix, const char* name,
                                       std::optional<double>* out) {
  const std::string field = prefix + name;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) return Refuse(field, "must be a number");
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::fabs(value) > kLargestSingle) return Refuse(field, "is too large");
  *out = value;
  return std::nullopt;
}

std::optional<RequestError> CheckKeys(const json& object, const std::string& prefix,
                                      std::initializer_list<const char*> known) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const char* k : known) found = found || it.key() == k;
    if (!found) return Refuse(prefix + it.key(), "is not a known field");
  }
  return std::nullopt;
}

std::optional<RequestError> ParseBody(std::string_view body, json* out) {
  *out = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (out->is_discarded()) return RequestError{"", "the request body is not valid JSON"};
  if (!out->is_object()) return RequestError{"", "the request body must be a JSON object"};
  return std::nullopt;
}

std::optional<RequestError> ReadDriver(const json& body, bool typed_only, DesignRequest* request) {
  DriverRequest* d = &request->driver;
  auto it = body.find("driver");
  if (it == body.end() || it->is_null()) return RequestError{"driver", "driver is missing"};
  if (!it->is_object()) return RequestError{"driver", "driver must be an object"};
  const json& o = *it;
  if (auto e = ReadNumbers(o, "driver", {"manufacturer", "model", "comment"}, request)) return e;
  if (auto r = o.find("record"); r != o.end() && !r->is_null()) {
    if (typed_only) return Refuse("driver.record", "cannot be given here: the driver is typed in");
    if (!r->is_number_integer() || r->get<int64_t>() < INT32_MIN || r->get<int64_t>() > INT32_MAX) {
      return Refuse("driver.record", "must be a whole number");
    }
    d->record = static_cast<int>(r->get<int64_t>());
  }
  if (d->qts) d->qts_decimals = Decimals(*d->qts);
  if (auto e = ReadText(o, "manufacturer", 20, &d->manufacturer)) return e;
  if (auto e = ReadText(o, "model", 20, &d->model)) return e;
  if (auto e = ReadText(o, "comment", 40, &d->comment)) return e;
  if (auto n = o.find("drivers"); n != o.end() && !n->is_null()) {
    if (!n->is_number_integer() || (n->get<int64_t>() != 1 && n->get<int64_t>() != 2)) {
      return Refuse("driver.drivers", "must be 1 or 2");
    }
    d->count = static_cast<int>(n->get<int64_t>());
  }
  // The table's names in the order of the enumerations, which count from 1.
  std::optional<int> mounting, wiring;
  if (auto e = ReadChoice(o, DesignField::kMounting, &mounting)) return e;
  if (auto e = ReadChoice(o, DesignField::kWiring, &wiring)) return e;
  if (mounting) d->mounting = static_cast<Mounting>(*mounting + 1);
  if (wiring) d->wiring = static_cast<Wiring>(*wiring + 1);
  return std::nullopt;
}

std::optional<RequestError> ReadDesign(const json& body, DesignRequest* request) {
  auto it = body.find("design");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return RequestError{"design", "design must be an object"};
  if (auto e = ReadNumbers(*it, "design", {"box"}, request)) return e;
  // The kinds' names are in the order of the enumeration.
  std::optional<int> box;
  if (auto e = ReadChoice(*it, DesignField::kBox, &box)) return e;
  if (box) request->enclosure.kind = static_cast<EnclosureKind>(*box);
  return std::nullopt;
}

namespace {

// "grid": {"from_hz": A, "to_hz": B, "points_per_octave": N} or with
// "step_hz": S instead of the points; the frequencies themselves are checked
// by the analysis.
std::optional<RequestError> ReadGrid(const json& analysis, FrequencyGrid* grid) {
  auto it = analysis.find("grid");
  if (it == analysis.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return Refuse("analysis.grid", "must be an object");
  if (auto e = CheckKeys(*it, "analysis.grid.", {"from_hz", "to_hz", "points_per_octave", "step_hz"})) return e;
  std::optional<double> from, to, per_octave, step;
  if (auto e = ReadNumber(*it, "analysis.grid.", "from_hz", &from)) return e;
  if (auto e = ReadNumber(*it, "analysis.grid.", "to_hz", &to)) return e;
  if (auto e = ReadNumber(*it, "analysis.grid.", "points_per_octave", &per_octave)) return e;
  if (auto e = ReadNumber(*it, "analysis.grid.", "step_hz", &step)) return e;
  if (per_octave && step) {
    return Refuse("analysis.grid.step_hz", "cannot be given together with analysis.grid.points_per_octave");
  }
  if (per_octave && (*per_octave != std::floor(*per_octave) || *per_octave < 1 || *per_octave > 1000)) {
    return Refuse("analysis.grid.points_per_octave", "must be a whole number from 1 to 1000");
  }
  const double a = from.value_or(10), b = to.value_or(200);
  *grid = step ? FrequencyGrid::Linear(a, b, *step)
               : FrequencyGrid::PerOctave(a, b, static_cast<int>(per_octave.value_or(24)));
  return std::nullopt;
}

}  // namespace

std::optional<RequestError> ReadAnalysis(const json& body, DesignRequest* request) {
  request->analysis.wanted = true;
  auto it = body.find("analysis");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return RequestError{"analysis", "analysis must be an object"};
  if (auto e = ReadNumbers(*it, "analysis", {}, request)) return e;
  if (auto e = ReadGrid(*it, &request->analysis.grid)) return e;
  if (auto peak = it->find("xmax_peak"); peak != it->end() && !peak->is_null()) {
    if (!peak->is_boolean()) return Refuse("analysis.xmax_peak", "must be true or false");
    request->analysis.xmax_peak = peak->get<bool>();
  }
  std::optional<int> ends;
  if (auto e = ReadChoice(*it, DesignField::kVentEnds, &ends)) return e;
  if (ends) request->analysis.vent_ends = static_cast<AnalysisOptions::VentEnds>(*ends);
  return std::nullopt;
}

std::optional<RequestError> ReadDrive(const json& body, DesignRequest* request) {
  auto it = body.find("drive");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return RequestError{"drive", "drive must be an object"};
  return ReadNumbers(*it, "drive", {}, request);
}

RequestError WebRefusal(const Refusal& refusal) {
  const std::string field = refusal.field == DesignField::kNone ? "" : FieldName(refusal.field, Face::kSonoweb);
  std::string message = refusal.Text(Face::kSonoweb);
  if (!field.empty() && message.find(field) == std::string::npos) message = field + ": " + message;
  return {field, message};
}

std::string ErrorJson(const RequestError& error) {
  json out = {{"error", error.message}, {"field", error.field.empty() ? json(nullptr) : json(error.field)}};
  // A message may quote what the client sent, which need not be UTF-8.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace sono
