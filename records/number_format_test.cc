/*
 * Runs tables of values through the number formatting and the reading of typed answers, comparing
 * whole strings so that blanks, padding and signs count as well. The first half covers output: the
 * standard form, pictures and text fields. The second half covers rounding and then the two
 * parsers, of which ParseRecordNumber depends on that rounding.
 */
#include "records/number_format.h"

#include <gtest/gtest.h>

namespace sono {
namespace {

// The change to an exponent is tried on both sides: 1234567 has seven digits and stays plain,
// 12345678 becomes 1.234568E+07; 0.000796 has exponent -4 and stays plain, 0.0000796 has -5 and
// does not.
TEST(NumberFormat, StandardForm) {
  const struct { double value; const char* text; } kCases[] = {
      {0, " 0 "},           {-0.0, " 0 "},        {1.5, " 1.5 "},          {-20, "-20 "},
      {0.5, " 0.5 "},       {75, " 75 "},         {3.24f, " 3.24 "},       {0.1f, " 0.1 "},
      {1234567, " 1234567 "}, {12345678, " 1.234568E+07 "}, {0.000796, " 0.000796 "},
      {0.0000796, " 7.96E-05 "}, {-0.04f, "-0.04 "}, {10000, " 10000 "},  {28.66667f, " 28.66667 "},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, FormatNumber(c.value)) << c.value;
}

// Width is judged after rounding: 99.96 in "##.#" becomes 100.0, five characters for four places,
// hence the "%". The minus sign is judged after rounding too, so -0.001 shows as 0.0 without one.
TEST(NumberFormat, Pictures) {
  const struct { double value; const char* picture; const char* text; } kCases[] = {
      {3.24, "##.#", " 3.2"},    {28.66, "##.#", "28.7"},     {0.5, "##.#", " 0.5"},
      {0.315, ".##", ".32"},     {0.125, ".##", ".13"},       {-0.125, "###.##", " -0.13"},
      {75, "###", " 75"},        {5.5, "##.##", " 5.50"},     {0, "###.##", "  0.00"},
      {-0.001, "##.#", " 0.0"},  {99.96, "##.#", "%100.0"},   {1000, "###.##", "%1000.00"},
      {1.5, ".##", "%1.50"},     {-12.5, "##.#", "%-12.5"},   {999.5, "###", "%1000"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, FormatPicture(c.value, c.picture)) << c.value << " " << c.picture;
}

// Singles typed as halves lie a little below them in binary; they round as
// the digits the standard form shows them with.
TEST(NumberFormat, PicturesRoundSinglesAsTheirSevenDigits) {
  // 9.995f has the seven digits 9995000. Two decimals keep 999, the next digit 5 rounds up, and
  // the carry runs through every 9 to give 10.00, too wide for "#.##". For 1.5e-7f the rounding
  // place lies far before the first digit, so nothing is kept and zero is shown.
  const struct { float value; const char* picture; const char* text; } kCases[] = {
      {0.345f, "###.##", "  0.35"}, {28.65f, "##.#", "28.7"},   {2.675f, "#.##", "2.68"},
      {-0.345f, "###.##", " -0.35"}, {0.3449999f, ".##", ".34"}, {9.995f, "#.##", "%10.00"},
      {0.015f, ".##", ".02"},       {0.004f, ".##", ".00"},     {1.5e-7f, "#.#", "0.0"},
      {123456.5f, "######", "123457"}, {3e9f, "#", "%3000000000"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.text, FormatPicture(c.value, c.picture)) << c.value << " " << c.picture;
    EXPECT_EQ(c.text, FormatPicture(static_cast<double>(c.value), c.picture)) << c.value;
  }
}

TEST(NumberFormat, FitTextCutsAndFills) {
  EXPECT_EQ("abc  ", FitText("abc", 5));
  EXPECT_EQ("abcde", FitText("abcdefg", 5));
  EXPECT_EQ("", FitText("abc", 0));
}

// Negative values are rounded by magnitude, which takes -1.5 to -2. 1e30 is held at 9e18, because
// converting a double beyond the range of long is undefined.
TEST(NumberFormat, RoundChoiceHalvesAwayFromZero) {
  const struct { double value; long rounded; } kCases[] = {
      {1.4, 1}, {1.5, 2}, {2.5, 3}, {-1.5, -2}, {-1.4, -1}, {4.6, 5}, {0.49, 0}, {1e30, 9000000000000000000L},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.rounded, RoundChoice(c.value)) << c.value;
}

TEST(NumberFormat, ParseNumber) {
  // "2.5D-1" works because the D is turned into E before strtod sees it. strtod would also take
  // "inf", "nan" and "0x10", so the check of the shape must refuse them first. "1e39" passes as a
  // double but is too large for a single.
  const struct { const char* text; std::optional<float> value; } kCases[] = {
      {"", 0.0f},        {"   ", 0.0f},    {" 12 ", 12.0f},   {"-3.5", -3.5f},  {"+.5", 0.5f},
      {"5.", 5.0f},      {"1e3", 1000.0f}, {"2.5D-1", 0.25f}, {"1E+02", 100.0f},
      {"abc", std::nullopt}, {"1,5", std::nullopt}, {"1e", std::nullopt}, {".", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e39", std::nullopt},
      {"12 3", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.value, ParseNumber(c.text)) << '"' << c.text << '"';
}

// The range is tested after rounding. "32768" fails there, while "1e9" is already refused by the
// limit of 1e6 on the unrounded value.
TEST(NumberFormat, ParseRecordNumber) {
  const struct { const char* text; std::optional<int> value; } kCases[] = {
      {"", 0},      {"7", 7},       {"6.5", 7},    {"-2.5", -3},  {"32767", 32767},
      {"-32768", -32768}, {"32768", std::nullopt}, {"1e9", std::nullopt}, {"x", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.value, ParseRecordNumber(c.text)) << '"' << c.text << '"';
}

}  // namespace
}  // namespace sono
