// Driver values in the units of other design tools and back: the record
// keeps Vas in cubic feet, Xmax and the piston diameter in inches; driver
// files give Vas in cubic metres or litres, Xmax in metres or millimetres
// and the cone area Sd instead of the diameter (D = 2*sqrt(Sd/pi)).
//
// Import works in double precision and rounds once to the record's single.
// Export writes the shortest decimal that imports back to the same single,
// so a record written out and read back keeps every value bit for bit.
#ifndef SPKRTOOL_UNITS_H_
#define SPKRTOOL_UNITS_H_

#include <optional>
#include <string>
#include <string_view>

namespace sono {

enum class Conversion {
  kNone,            // Fs, Q values, Re, power
  kCubicMetres,     // Vas in m^3 <-> ft^3
  kLitres,          // Vas in litres <-> ft^3
  kMetres,          // Xmax in m <-> in
  kMillimetres,     // Xmax in mm <-> in
  kSquareMetres,    // Sd in m^2 <-> piston diameter in inches
  kSquareCm,        // Sd in cm^2 <-> piston diameter in inches
};

// A plain decimal number with a point or a comma as the decimal separator:
// sign, digits, one separator, an exponent. Nothing for other text,
// infinities and NaN.
std::optional<double> ParseDecimalNumber(std::string_view text);

// The record value of a number in the file's unit; nothing when it is out
// of range for the record (a negative area, a value MBF cannot hold).
std::optional<float> ToRecordUnit(Conversion c, double value);

// The file's text of a record value: the shortest decimal (point) that
// ToRecordUnit turns back into `value`.
std::string FromRecordUnit(Conversion c, float value);

}  // namespace sono

#endif  // SPKRTOOL_UNITS_H_
