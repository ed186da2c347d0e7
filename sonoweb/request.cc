#include "sonoweb/request.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sono {

namespace {

using nlohmann::json;

// Numbers the record's MBF singles and the model's singles can hold.
constexpr double kLargestSingle = std::numeric_limits<float>::max();

RequestError Refuse(std::string field, std::string message) { return {field, field + " " + message}; }

enum class Sign { kAny, kNotNegative, kPositive };

// A number field of `object`: absent or null leaves *out empty; otherwise a
// finite number a single holds, of the sign asked for.
std::optional<RequestError> ReadNumber(const json& object, const std::string& prefix, const char* name, Sign sign,
                                       std::optional<float>* out) {
  const std::string field = prefix + name;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) return Refuse(field, "must be a number");
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::fabs(value) > kLargestSingle) return Refuse(field, "is too large");
  if (sign == Sign::kNotNegative && value < 0) return Refuse(field, "must not be below 0");
  if (sign == Sign::kPositive && !(value > 0)) return Refuse(field, "must be above 0");
  *out = static_cast<float>(value);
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

// A choice given by name; absent takes the first.
std::optional<RequestError> ReadChoice(const json& object, const char* name, std::initializer_list<const char*> names,
                                       int* out) {
  const std::string field = std::string("driver.") + name;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  std::string allowed;
  int i = 1;
  for (const char* n : names) {
    if (it->is_string() && it->get_ref<const std::string&>() == n) {
      *out = i;
      return std::nullopt;
    }
    allowed += (i > 1 ? (i == static_cast<int>(names.size()) ? " or " : ", ") : "") + std::string(n);
    ++i;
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

std::optional<RequestError> ReadDriver(const json& body, bool typed_only, DriverInput* d) {
  auto it = body.find("driver");
  if (it == body.end() || it->is_null()) return RequestError{"driver", "driver is missing"};
  if (!it->is_object()) return RequestError{"driver", "driver must be an object"};
  const json& o = *it;
  if (auto e = CheckKeys(
          o, "driver.",
          {"record", "fs_hz", "vas_ft3", "vas_l", "qes", "qms", "qts", "re_ohm", "xmax_in", "xmax_mm",
           "piston_diameter_in", "power_w", "manufacturer", "model", "comment", "drivers", "mounting", "wiring"})) {
    return e;
  }
  if (auto r = o.find("record"); r != o.end() && !r->is_null()) {
    if (typed_only) return Refuse("driver.record", "cannot be given here: the driver is typed in");
    if (!r->is_number_integer()) return Refuse("driver.record", "must be a whole number");
    const int64_t n = r->get<int64_t>();
    if (n < 1 || n > 32767) return Refuse("driver.record", "must be from 1 to 32767");
    d->record = static_cast<int>(n);
  }
  struct NumberSpec {
    const char* name;
    std::optional<float>* out;
    Sign sign;
  };
  // Qes and Qms may be 0: unknown, as sonomain's entry takes it.
  const NumberSpec kNumbers[] = {
      {"fs_hz", &d->fs_hz, Sign::kPositive},     {"vas_ft3", &d->vas_ft3, Sign::kPositive},
      {"vas_l", &d->vas_l, Sign::kPositive},     {"qes", &d->qes, Sign::kNotNegative},
      {"qms", &d->qms, Sign::kNotNegative},      {"qts", &d->qts, Sign::kPositive},
      {"re_ohm", &d->re_ohm, Sign::kPositive},   {"xmax_in", &d->xmax_in, Sign::kPositive},
      {"xmax_mm", &d->xmax_mm, Sign::kPositive}, {"piston_diameter_in", &d->piston_diameter_in, Sign::kPositive},
      {"power_w", &d->power_w, Sign::kPositive},
  };
  for (const NumberSpec& n : kNumbers) {
    if (auto e = ReadNumber(o, "driver.", n.name, n.sign, n.out)) return e;
  }
  if (d->record && (d->fs_hz || d->vas_ft3 || d->vas_l || d->qes || d->qms || d->qts || d->re_ohm || d->xmax_in ||
                    d->xmax_mm || d->piston_diameter_in || d->power_w)) {
    return Refuse("driver.record", "cannot be given together with typed driver values");
  }
  if (!d->record) {
    if (!d->fs_hz) return Refuse("driver.fs_hz", "is missing (the driver's free-air resonance, Hz)");
    if (d->vas_ft3 && d->vas_l) return Refuse("driver.vas_l", "cannot be given together with driver.vas_ft3");
    if (!d->vas_ft3 && !d->vas_l) return Refuse("driver.vas_ft3", "is missing (or give driver.vas_l)");
    if (d->xmax_in && d->xmax_mm) return Refuse("driver.xmax_mm", "cannot be given together with driver.xmax_in");
    if (!d->xmax_in && !d->xmax_mm) return Refuse("driver.xmax_in", "is missing (or give driver.xmax_mm)");
    if (!d->qts && !(d->qes.value_or(0) > 0 && d->qms.value_or(0) > 0)) {
      return Refuse("driver.qts", "is missing (or give driver.qes and driver.qms)");
    }
  }
  if (d->qts && d->qes.value_or(0) > 0 && d->qms.value_or(0) > 0) {
    // A given Qts is Qes Qms / (Qes + Qms) rounded to its last decimal, as
    // sonosim takes it.
    const double qes = *d->qes, qms = *d->qms, qts = o["qts"].get<double>();
    const double implied = qes * qms / (qes + qms);
    if (std::fabs(implied - qts) > 0.5 * std::pow(10.0, -Decimals(qts)) * (1 + 1e-5)) {
      char buf[32];
      const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(implied));
      return Refuse("driver.qts", "disagrees with driver.qes and driver.qms, which give Qts " +
                                      std::string(buf, r.ptr) +
                                      "; give driver.qts alone, or driver.qes and driver.qms");
    }
  }
  if (auto e = ReadText(o, "manufacturer", 20, &d->manufacturer)) return e;
  if (auto e = ReadText(o, "model", 20, &d->model)) return e;
  if (auto e = ReadText(o, "comment", 40, &d->comment)) return e;
  if (auto n = o.find("drivers"); n != o.end() && !n->is_null()) {
    if (!n->is_number_integer() || (n->get<int64_t>() != 1 && n->get<int64_t>() != 2)) {
      return Refuse("driver.drivers", "must be 1 or 2");
    }
    d->drivers = static_cast<int>(n->get<int64_t>());
  }
  if (auto e = ReadChoice(o, "mounting", {"standard", "push-pull", "isobaric"}, &d->mounting)) return e;
  if (auto e = ReadChoice(o, "wiring", {"parallel", "series"}, &d->wiring)) return e;
  if (d->drivers == 1 && (o.contains("mounting") || o.contains("wiring"))) {
    return Refuse("driver.drivers", "must be 2 for a mounting or a wiring");
  }
  return std::nullopt;
}

std::optional<RequestError> ReadDesign(const json& body, DesignInput* design) {
  auto it = body.find("design");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return RequestError{"design", "design must be an object"};
  const json& o = *it;
  if (auto e = CheckKeys(o, "design.", {"order", "vb_ft3", "vb_l", "fb_hz", "eq_frequency_hz", "eq_damping"})) return e;
  // Ranges are checked on the design as a whole (they depend on the order).
  if (auto e = ReadNumber(o, "design.", "order", Sign::kAny, &design->order)) return e;
  if (auto e = ReadNumber(o, "design.", "vb_ft3", Sign::kAny, &design->vb_ft3)) return e;
  if (auto e = ReadNumber(o, "design.", "vb_l", Sign::kAny, &design->vb_l)) return e;
  if (design->vb_ft3 && design->vb_l) return Refuse("design.vb_l", "cannot be given together with design.vb_ft3");
  if (auto e = ReadNumber(o, "design.", "fb_hz", Sign::kAny, &design->fb_hz)) return e;
  if (auto e = ReadNumber(o, "design.", "eq_frequency_hz", Sign::kAny, &design->eq_frequency_hz)) return e;
  if (auto e = ReadNumber(o, "design.", "eq_damping", Sign::kAny, &design->eq_damping)) return e;
  return std::nullopt;
}

std::optional<RequestError> ReadAnalysis(const json& body, AnalysisRequest* a) {
  auto it = body.find("analysis");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return RequestError{"analysis", "analysis must be an object"};
  const json& o = *it;
  if (auto e = CheckKeys(o, "analysis.", {"input_power_w", "vent_diameter_in", "vent_diameter_cm", "le_mh"})) {
    return e;
  }
  const struct {
    const char* name;
    std::optional<double>* out;
    Sign sign;
  } kNumbers[] = {
      {"input_power_w", &a->input_power_w, Sign::kPositive},
      {"vent_diameter_in", &a->vent_diameter_in, Sign::kPositive},
      {"vent_diameter_cm", &a->vent_diameter_cm, Sign::kPositive},
      {"le_mh", &a->le_mh, Sign::kNotNegative},
  };
  for (const auto& n : kNumbers) {
    std::optional<float> value;
    if (auto e = ReadNumber(o, "analysis.", n.name, n.sign, &value)) return e;
    if (value) *n.out = o[n.name].get<double>();
  }
  if (a->vent_diameter_in && a->vent_diameter_cm) {
    return Refuse("analysis.vent_diameter_cm", "cannot be given together with analysis.vent_diameter_in");
  }
  if ((a->vent_diameter_in || a->vent_diameter_cm) && !a->input_power_w) {
    return Refuse("analysis.input_power_w", "is needed for the vent air speed");
  }
  return std::nullopt;
}

std::string ErrorJson(const RequestError& error) {
  json out = {{"error", error.message}, {"field", error.field.empty() ? json(nullptr) : json(error.field)}};
  // A message may quote what the client sent, which need not be UTF-8.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace sono
