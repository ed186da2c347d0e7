#include "records/mbf.h"

#include <cmath>

namespace sono {

namespace {

constexpr double kFractionScale = 8388608.0;  // 2^23
// e - 129 is the binary exponent of a value 1.f; frexp() gives 0.1f, one more.
constexpr int kExponentBias = 128;

}  // namespace

std::optional<MbfBytes> EncodeMbf(float value) {
  if (value == 0.0f) return MbfBytes{0, 0, 0, 0};  // also -0
  if (!std::isfinite(value)) return std::nullopt;
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude >= std::ldexp(1.0, 127) || magnitude < std::ldexp(1.0, -128)) return std::nullopt;

  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);  // [0.5, 1)
  // 2 * mantissa = 1 + fraction / 2^23; exact, a float has 24 significant bits.
  const auto fraction = static_cast<uint32_t>((2.0 * mantissa - 1.0) * kFractionScale);
  const int e = exponent + kExponentBias;  // 1..255 after the range check
  const uint8_t sign = std::signbit(value) ? 0x80 : 0x00;
  return MbfBytes{static_cast<uint8_t>(fraction & 0xff), static_cast<uint8_t>((fraction >> 8) & 0xff),
                  static_cast<uint8_t>(((fraction >> 16) & 0x7f) | sign), static_cast<uint8_t>(e)};
}

float DecodeMbf(const uint8_t* bytes) {
  const int e = bytes[3];
  if (e == 0) return 0.0f;
  const uint32_t fraction = bytes[0] | (bytes[1] << 8) | ((bytes[2] & 0x7f) << 16);
  // Exact in double; the conversion to float rounds only for e = 1, 2, whose
  // values are IEEE subnormals with fewer significant bits.
  const double magnitude = std::ldexp(1.0 + fraction / kFractionScale, e - 129);
  const auto result = static_cast<float>(magnitude);
  return (bytes[2] & 0x80) ? -result : result;
}

}  // namespace sono
