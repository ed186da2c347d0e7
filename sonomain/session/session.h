// Everything a screen works with: the design state and the devices.
#ifndef SONOMAIN_SESSION_SESSION_H_
#define SONOMAIN_SESSION_SESSION_H_

#include <string>

#include "console/console.h"
#include "model/design_state.h"
#include "printing/printer.h"
#include "printing/shell.h"

namespace sono {

struct Session {
  Session(Console& c, Printer& p, CommandShell& sh) : console(c), printer(p), shell(sh) {}

  Console& console;
  Printer& printer;
  CommandShell& shell;
  DesignState state;
  std::string results_csv;  // --results-csv FILE: the arrays after every run

  // Colour X on the settings' background and border.
  void SetColour(double fg) {
    console.SetColour(fg, state.BackgroundColour, state.BorderColour);
  }
};

}  // namespace sono

#endif  // SONOMAIN_SESSION_SESSION_H_
