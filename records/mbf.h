// Microsoft Binary Format singles, as stored in the driver files.
//
// 4 bytes in file order: the low, middle and high byte of the 23-bit
// fraction (the top bit of the third byte is the sign, 1 = negative), then
// the exponent byte e. e = 0 is the value 0; otherwise the value is
// +-(1 + fraction / 2^23) * 2^(e - 129). 1.0 = 00 00 00 81, 0.5 = 00 00 00 80.
// Both forms have a 24-bit significand, so every value from 2^-128 to just
// below 2^127 converts exactly both ways.
#ifndef RECORDS_MBF_H_
#define RECORDS_MBF_H_

#include <array>
#include <cstdint>
#include <optional>

namespace sono {

using MbfBytes = std::array<uint8_t, 4>;

// Nothing for a value MBF cannot hold: NaN, infinity, a magnitude of 2^127
// or more, or a non-zero magnitude below 2^-128. Zero (also -0) is 00 00 00 00.
std::optional<MbfBytes> EncodeMbf(float value);

// Every byte pattern is a finite value.
float DecodeMbf(const uint8_t* bytes);

}  // namespace sono

#endif  // RECORDS_MBF_H_
