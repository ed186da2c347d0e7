/*
 * Checks the four-byte stored form of a float in both directions. Fixed cases pin the exact bytes,
 * edge cases cover zero, the refused range and the IEEE subnormals, and two random runs start once
 * from floats and once from raw bytes. The second run is needed because some byte patterns decode
 * to a rounded value and so cannot be expected to come back unchanged.
 */
#include "records/mbf.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace sono {
namespace {

// Copies a fixed four bytes, because most of the literals hold zero bytes, at which a C string
// would end. The argument must supply at least four.
MbfBytes Bytes(const char* four) {
  MbfBytes b;
  std::memcpy(b.data(), four, 4);
  return b;
}

// Worked case: 20 = 1.25 * 2^4, so e = 4 + 129 = 0x85 and the fraction 0.25 * 2^23 = 0x200000 puts
// 0x20 in the third byte. For -20 the sign bit is added there: 0x20 | 0x80 = 0xa0.
TEST(Mbf, KnownBytesBothWays) {
  const struct {
    float value;
    const char* bytes;
  } kCases[] = {
      {1.0f, "\x00\x00\x00\x81"},
      {0.5f, "\x00\x00\x00\x80"},
      {4.0f, "\x00\x00\x00\x83"},
      {20.0f, "\x00\x00\x20\x85"},
      {-1.0f, "\x00\x00\x80\x81"},
      {-20.0f, "\x00\x00\xa0\x85"},
      {0.75f, "\x00\x00\x40\x80"},
      {0.1f, "\xcd\xcc\x4c\x7d"},  // IEEE 3dcccccd
      {1.0f + 0x1p-23f, "\x01\x00\x00\x81"},
      {0x1p-128f, "\x00\x00\x00\x01"},   // smallest: an IEEE subnormal
      {0x1p-126f, "\x00\x00\x00\x03"},   // smallest IEEE normal
      {0x1.fffffep126f, "\xff\xff\x7f\xff"},  // largest
  };
  for (const auto& c : kCases) {
    const std::optional<MbfBytes> encoded = EncodeMbf(c.value);
    // Has to stop the test here, since the next check dereferences the optional.
    ASSERT_TRUE(encoded.has_value()) << c.value;
    EXPECT_EQ(Bytes(c.bytes), *encoded) << c.value;
    EXPECT_EQ(c.value, DecodeMbf(Bytes(c.bytes).data())) << c.value;
  }
}

// -0.0f compares equal to 0.0f, so EncodeMbf returns before it looks at the sign and no 0x80 is
// stored.
TEST(Mbf, ZeroAndMinusZeroEncodeAsZeroBytes) {
  EXPECT_EQ(Bytes("\0\0\0\0"), EncodeMbf(0.0f));
  EXPECT_EQ(Bytes("\0\0\0\0"), EncodeMbf(-0.0f));
}

TEST(Mbf, ExponentZeroIsZeroWhateverTheFraction) {
  EXPECT_EQ(0.0f, DecodeMbf(Bytes("\xff\xff\xff\x00").data()));
  EXPECT_EQ(0.0f, DecodeMbf(Bytes("\x12\x34\x56\x00").data()));
}

TEST(Mbf, RefusesValuesOutsideTheForm) {
  // The limits are tried from just outside: nextafter gives the largest float below 2^-128, and
  // 2^127 itself is already too large.
  const float kRefused[] = {
      NAN, -NAN, INFINITY, -INFINITY,
      0x1p127f, -0x1p127f, 0x1.fffffep127f,  // 2^127 and above
      std::nextafter(0x1p-128f, 0.0f), -0x1p-129f, 0x1p-149f,  // non-zero, below 2^-128
  };
  for (float v : kRefused) EXPECT_FALSE(EncodeMbf(v).has_value()) << v;
}

TEST(Mbf, EverySubnormalFromTwoToTheMinus128IsExact) {
  // 2^-128 .. 2^-126 are IEEE subnormals with 22 or 23 bits: each is held exactly.
  for (float v : {0x1p-128f, 0x1.000008p-128f, 0x1.fffff8p-128f, 0x1.5p-127f, 0x1.fffffcp-127f}) {
    const std::optional<MbfBytes> encoded = EncodeMbf(v);
    ASSERT_TRUE(encoded.has_value()) << v;
    EXPECT_EQ(v, DecodeMbf(encoded->data())) << v;
  }
}

TEST(Mbf, RandomFloatsInRangeRoundTripExactly) {
  std::mt19937 rng(20240611);
  int tried = 0;
  while (tried < 100000) {
    // Random bits also give NaN, infinity and values out of range. These are skipped before the
    // count goes up, so 100000 usable values are really tried.
    const float v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (!std::isfinite(v) || std::fabs(v) >= 0x1p127f || (v != 0 && std::fabs(v) < 0x1p-128f)) continue;
    ++tried;
    const std::optional<MbfBytes> encoded = EncodeMbf(v);
    ASSERT_TRUE(encoded.has_value()) << v;
    ASSERT_EQ(v, DecodeMbf(encoded->data())) << std::hexfloat << v;
    // The sign bit is checked by itself because == cannot tell -0 from 0; zero is the one value
    // that loses its sign.
    ASSERT_EQ(std::signbit(v) && v != 0, ((*encoded)[2] & 0x80) != 0) << v;
  }
}

TEST(Mbf, RandomBytesDecodeToFiniteValuesAndNormalOnesReencodeUnchanged) {
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    MbfBytes b;
    for (auto& byte : b) byte = static_cast<uint8_t>(rng());
    const float v = DecodeMbf(b.data());
    ASSERT_TRUE(std::isfinite(v));
    if (b[3] >= 3) {  // IEEE normals: exact both ways, so the bytes come back
      // An empty optional is unequal to any bytes, so a refused value fails here too.
      ASSERT_EQ(b, EncodeMbf(v)) << std::hexfloat << v;
    } else if (b[3] != 0) {  // rounded to an IEEE subnormal near 2^-128 .. 2^-127
      // Both ends are included: with e = 2 and all fraction bits set, the value lies just under
      // 2^-126 and rounds up to it.
      ASSERT_GE(std::fabs(v), 0x1p-128f);
      ASSERT_LE(std::fabs(v), 0x1p-126f);
    }
  }
}

}  // namespace
}  // namespace sono
