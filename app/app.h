// What every program's main() shares: the common command-line options, the
// choice of console back end, the printer, and the way a program ends when
// its input closes.
#ifndef APP_APP_H_
#define APP_APP_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "printing/printer.h"
#include "records/option_table.h"
#include "records/status.h"

namespace sono {

struct CommonOptions {
  bool plain = false;          // --plain
  std::string screen_log;      // --screen-log FILE
  std::string graphics_dir;    // --save-graphics DIR
  std::string printer = "LPT1.PRN";  // --printer=PATH or --printer='|COMMAND'
  bool help = false;           // --help
  bool version = false;        // --version
};

// Takes the common options out of args (argv without the program name) and
// leaves the others, in order, for the program. "--opt VALUE" and
// "--opt=VALUE" are both accepted.
Status ParseCommonOptions(std::vector<std::string>* args, CommonOptions* options);

// The common options for --help; the printer options only for programs
// that print. A program's own rows go before the last two (--help and
// --version).
std::vector<OptionRow> CommonOptionRows(bool with_printer = true);

// The terminal when stdin and stdout are terminals and --plain was not
// given, the plain stream otherwise; with the log and graphics folder set.
std::unique_ptr<Console> MakeConsole(const CommonOptions& options);

// Runs a program's body on the console and then closes the console. End of
// input ends it with a one-line message on stderr and status 1; the screen
// log gets the final screen.
int RunConsoleProgram(std::unique_ptr<Console> console, const std::function<int(Console&)>& body);

// main() of a program that takes the common options only: --help prints
// the usage, any other argument is refused with status 2, and body runs on
// the console chosen by MakeConsole.
// --version: "NAME (SONOBUILDER) VERSION" on stdout; the exit status.
int PrintVersion(const char* program);

struct ToolInfo {
  const char* name;         // "dbmerge"
  const char* description;  // one or more lines, each ended by '\n'
  bool prints;              // offers the printer options
};
int ToolMain(int argc, char** argv, const ToolInfo& info, const std::function<int(Console&)>& body);

}  // namespace sono

#endif  // APP_APP_H_
