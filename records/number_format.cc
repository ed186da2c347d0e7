#include "records/number_format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace sono {

std::string NumberDigits(double value) {
  if (value == 0 || !std::isfinite(value)) {
    // Callers keep non-finite values off the screen; show them as what the
    // arithmetic would have needed rather than crash on them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    return "0";
  }
  char buf[40];
  if (std::fabs(value) < 1e7 && value == std::trunc(value)) {
    // A whole number of at most seven digits (record numbers, counts): what
    // %.7G gives, without the cost of the floating-point conversion.
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long>(value)).ptr;
    return std::string(buf, end);
  }
  std::snprintf(buf, sizeof buf, "%.7G", value);
  return buf;
}

std::string FormatNumber(double value) {
  std::string digits = NumberDigits(value);
  if (digits[0] == '-') return digits + " ";
  return " " + digits + " ";
}

namespace {

// |value| rounded to `decimals` places, halves away from zero, as digits
// with the point: "3.2", "0.32", "12". The rounding works on the value's
// seven significant decimal digits, the same digits the standard form shows:
// a single typed as 0.345 is a little below 0.345 in binary, yet it is the
// half it was typed as and shows as 0.35, not 0.34.
std::string FixedDigits(double value, int decimals) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6e", std::fabs(value));  // "d.dddddde+XX"
  const std::string mantissa = std::string(1, buf[0]) + std::string(buf + 2, 6);
  const int exponent = std::atoi(buf + 9);
  // Digits of the mantissa that lie before the rounding place.
  const int kept = exponent + 1 + decimals;
  std::string digits;
  if (kept >= static_cast<int>(mantissa.size())) {
    digits = mantissa + std::string(kept - mantissa.size(), '0');
  } else if (kept >= 0) {
    digits = mantissa.substr(0, kept);
    if (mantissa[kept] >= '5') {
      int i = kept - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i < 0) {
        digits.insert(0, "1");
      } else {
        ++digits[i];
      }
    }
  }
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (decimals == 0) return digits;
  if (digits.size() <= static_cast<size_t>(decimals)) {
    digits.insert(0, decimals + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - decimals, ".");
  return digits;
}

}  // namespace

std::string FormatPicture(double value, std::string_view picture) {
  size_t point = picture.find('.');
  int int_positions = static_cast<int>(point == std::string_view::npos ? picture.size() : point);
  int decimals = point == std::string_view::npos ? 0 : static_cast<int>(picture.size() - point - 1);
  size_t width = picture.size();
  if (!std::isfinite(value)) return "%" + NumberDigits(value);

  std::string digits = FixedDigits(value, decimals);
  bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  std::string shown = digits;
  // Without a digit position before the point, a zero whole part is left out.
  if (int_positions == 0 && shown.rfind("0.", 0) == 0) shown.erase(0, 1);
  if (negative) shown.insert(0, "-");
  if (shown.size() > width) return "%" + std::string(negative ? "-" : "") + digits;
  return std::string(width - shown.size(), ' ') + shown;
}

std::string ShortestNumber(float value) {
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FitText(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

long RoundChoice(double value) {
  if (std::isnan(value)) return 0;
  double r = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
  if (r >= 9.0e18) return 9000000000000000000L;
  if (r <= -9.0e18) return -9000000000000000000L;
  return static_cast<long>(r);
}

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  size_t e = text.find_last_not_of(" \t\r");
  return std::string(text.substr(b, e - b + 1));
}

namespace {

// The answer as strtod may read it, when it has the shape of a decimal
// number: strtod also takes "inf", "nan" and hex, which are not numbers a
// designer types. An empty answer is "0".
std::optional<std::string> NumberText(std::string_view text) {
  std::string s = Trim(text);
  if (s.empty()) return "0";
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    s[i] = 'E';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return s;
}

std::optional<double> ParseDouble(std::string_view text) {
  std::optional<std::string> s = NumberText(text);
  if (!s) return std::nullopt;
  double v = std::strtod(s->c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool LooksLikeNumber(std::string_view text) { return NumberText(text).has_value(); }

std::optional<float> ParseNumber(std::string_view text) {
  std::optional<double> v = ParseDouble(text);
  if (!v || std::fabs(*v) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*v);
}

std::optional<int> ParseRecordNumber(std::string_view text) {
  std::optional<double> v = ParseDouble(text);
  if (!v || std::fabs(*v) > 1e6) return std::nullopt;
  long r = RoundChoice(*v);
  if (r < -32768 || r > 32767) return std::nullopt;
  return static_cast<int>(r);
}

}  // namespace sono
