// Everything a screen works with: the design state and the devices.
#ifndef SONOMAIN_FRAME_SESSION_H_
#define SONOMAIN_FRAME_SESSION_H_

#include <string>

#include "common/console.h"
#include "common/printer.h"
#include "common/shell.h"
#include "sonomain/frame/design_state.h"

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

#endif  // SONOMAIN_FRAME_SESSION_H_
