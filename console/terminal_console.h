// The console on a real terminal, through ncursesw: colours and blinking,
// the 8-bit console characters as Unicode, line input with echo, the graphics
// screen shown as braille dots, Ctrl+C as the break key.
#ifndef CONSOLE_TERMINAL_CONSOLE_H_
#define CONSOLE_TERMINAL_CONSOLE_H_

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"

namespace sono {

// Why the terminal on standard output cannot show the console ("TERM is not
// set", a type without cursor addressing such as dumb, a type not known);
// nothing when it can.
std::optional<std::string> TerminalUnusable();

// Takes over the terminal; the destructor (and any fatal signal) gives it
// back as it was found.
std::unique_ptr<Console> MakeTerminalConsole();

}  // namespace sono

#endif  // CONSOLE_TERMINAL_CONSOLE_H_
