// The character set of record texts and of the console: code page 437, with
// the symbols of the control codes 0x01 to 0x1F and 0x7F.
#ifndef RECORDS_CODE_PAGE_H_
#define RECORDS_CODE_PAGE_H_

#include <cstdint>
#include <string>

namespace sono {

// The Unicode form of an 8-bit console character.
char32_t ConsoleCharToUnicode(uint8_t ch);

// A typed character as a console character; 0 when it has none.
uint8_t UnicodeToConsoleChar(char32_t u);

// Appends u, a character of the Basic Multilingual Plane, in UTF-8.
void AppendUtf8(char32_t u, std::string& out);

}  // namespace sono

#endif  // RECORDS_CODE_PAGE_H_
