#include "records/code_page.h"

#include <gtest/gtest.h>

namespace sono {
namespace {

TEST(ConsoleCharToUnicode, CodePage437) {
  const struct {
    uint8_t ch;
    char32_t unicode;
  } kCases[] = {
      {'A', U'A'},    {' ', U' '},    {'~', U'~'},    {0x01, U'☺'},   {0x7F, U'⌂'},   {0x81, U'ü'},
      {0xB3, U'│'},   {0xC4, U'─'},   {0xC9, U'╔'},   {0xDB, U'█'},   {0xE1, U'ß'},   {0xE3, U'π'},
      {0xF8, U'°'},   {0xFD, U'²'},   {0xFE, U'■'},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(static_cast<uint32_t>(c.unicode), static_cast<uint32_t>(ConsoleCharToUnicode(c.ch)))
        << "character 0x" << std::hex << int{c.ch};
  }
}

}  // namespace
}  // namespace sono
