// The console on a real terminal, through ncursesw: colours and blinking,
// the 8-bit console characters as Unicode, line input with echo, the graphics
// screen shown as braille dots, Ctrl+C as the break key.
#ifndef CONSOLE_TERMINAL_CONSOLE_H_
#define CONSOLE_TERMINAL_CONSOLE_H_

#include <memory>

#include "console/console.h"

namespace sono {

// Takes over the terminal; the destructor (and any fatal signal) gives it
// back as it was found.
std::unique_ptr<Console> MakeTerminalConsole();

// The Unicode form of an 8-bit console character (code page 437).
char32_t ConsoleCharToUnicode(uint8_t ch);

}  // namespace sono

#endif  // CONSOLE_TERMINAL_CONSOLE_H_
