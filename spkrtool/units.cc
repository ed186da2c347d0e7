#include "spkrtool/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "model/units.h"
#include "records/mbf.h"

namespace sono {

namespace {

constexpr double kCubicFootM3 = kCubicMetresPerFt3;
constexpr double kInchM = kMetresPerIn;

double ToSi(Conversion c, float record_value) {
  const double v = record_value;
  switch (c) {
    case Conversion::kNone: return v;
    case Conversion::kCubicMetres: return v * kCubicFootM3;
    case Conversion::kLitres: return v * kCubicFootM3 * 1000;
    case Conversion::kMetres: return v * kInchM;
    case Conversion::kMillimetres: return v * kInchM * 1000;
    case Conversion::kSquareMetres: {
      const double r = v * kInchM / 2;
      return std::numbers::pi * r * r;
    }
    case Conversion::kSquareCm: {
      const double r = v * kInchM / 2;
      return std::numbers::pi * r * r * 1e4;
    }
  }
  return v;
}

double FromSi(Conversion c, double v) {
  switch (c) {
    case Conversion::kNone: return v;
    case Conversion::kCubicMetres: return v / kCubicFootM3;
    case Conversion::kLitres: return v / 1000 / kCubicFootM3;
    case Conversion::kMetres: return v / kInchM;
    case Conversion::kMillimetres: return v / 1000 / kInchM;
    case Conversion::kSquareMetres: return 2 * std::sqrt(v / std::numbers::pi) / kInchM;
    case Conversion::kSquareCm: return 2 * std::sqrt(v / 1e4 / std::numbers::pi) / kInchM;
  }
  return v;
}

}  // namespace

std::optional<double> ParseDecimalNumber(std::string_view text) {
  std::string s(text);
  if (s.empty() || s.find_first_not_of("0123456789+-.,eE") != std::string::npos) return std::nullopt;
  const size_t comma = s.find(',');
  if (comma != std::string::npos) {
    if (s.find('.') != std::string::npos || s.find(',', comma + 1) != std::string::npos) return std::nullopt;
    s[comma] = '.';
  }
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<float> ToRecordUnit(Conversion c, double value) {
  if ((c == Conversion::kSquareMetres || c == Conversion::kSquareCm) && value < 0) return std::nullopt;
  const double v = FromSi(c, value);
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return std::nullopt;
  const float f = static_cast<float>(v);
  if (!EncodeMbf(f)) return std::nullopt;
  return f;
}

std::string FromRecordUnit(Conversion c, float value) {
  const double si = ToSi(c, value);
  char buf[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, si);
    const std::optional<double> back = ParseDecimalNumber(buf);
    if (back && ToRecordUnit(c, *back) == value) break;
  }
  return buf;
}

}  // namespace sono
