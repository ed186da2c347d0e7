// How numbers look on the console and the printer, and how typed answers are read.
//
// Standard number form: a blank (or "-" for a negative value), up to 7
// significant digits without trailing zeros, then one blank: " 1.5 ", "-20 ".
// Digit form, the same everywhere: a leading zero before the point ("0.5");
// plain notation while the decimal exponent is from -4 to 6, otherwise an
// exponent with sign and at least two digits ("1.234568E+07", "2E-06").
//
// Pictures: "#" is a digit position, "." the point. The value is rounded to
// the picture's decimals (halves away from zero, judged on the seven digits
// the standard form shows, so 0.345 typed gives 0.35) and right-aligned in the
// picture's width. A value too wide for its picture is shown as "%" followed
// by the whole value with the picture's decimals, never cut: "%123.4".
#ifndef RECORDS_NUMBER_FORMAT_H_
#define RECORDS_NUMBER_FORMAT_H_

#include <optional>
#include <string>
#include <string_view>

namespace sono {

// The digits alone, without the blank before and after: "1.5", "-20", "0.5".
std::string NumberDigits(double value);

// Standard number form with its blanks: " 1.5 ", "-20 ".
std::string FormatNumber(double value);

// Numeric picture such as "##.#", "###.##", ".##" or "###".
std::string FormatPicture(double value, std::string_view picture);

// The shortest decimal that reads back as the same single, for data files:
// "28.7", "-0.04", "1000", "0.000796".
std::string ShortestNumber(float value);

// Text field of width n: the first n characters, blank-filled to n.
std::string FitText(std::string_view text, size_t width);

// Menu choices and record numbers: to the nearest whole number, an exact half
// away from zero (1.5 -> 2, -1.5 -> -2, 2.5 -> 3). The one rule of the suite.
long RoundChoice(double value);

// Typed answers. A number answer: blanks around it are ignored, an empty
// answer is 0, sign, decimals and an exponent (E or D) are accepted. Returns
// nothing for text that is not a number or a value a single cannot hold.
std::optional<float> ParseNumber(std::string_view text);

// True for an answer written as a decimal number, also one too large for
// a single (which ParseNumber refuses).
bool LooksLikeNumber(std::string_view text);

// Whole-number answer (record numbers): a fraction is rounded by RoundChoice;
// nothing when it is not a number or lies outside -32768..32767.
std::optional<int> ParseRecordNumber(std::string_view text);

// Leading and trailing blanks (and tabs) removed.
std::string Trim(std::string_view text);

}  // namespace sono

#endif  // RECORDS_NUMBER_FORMAT_H_
