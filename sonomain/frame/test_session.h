// For tests: a session on a scripted console, a memory printer and a shell
// that only counts its runs.
#ifndef SONOMAIN_FRAME_TEST_SESSION_H_
#define SONOMAIN_FRAME_TEST_SESSION_H_

#include <string>
#include <vector>

#include "common/printer.h"
#include "common/scripted_console.h"
#include "common/shell.h"
#include "sonomain/frame/session.h"
#include "sonomain/simulation/simulation.h"

namespace sono {

class CountingShell : public CommandShell {
 public:
  Status Run(Console&) override {
    ++runs;
    return Status::Ok();
  }
  int runs = 0;
};

struct TestSession {
  explicit TestSession(std::vector<std::string> answers = {}) : console(std::move(answers)) {}
  ScriptedConsole console;
  MemoryPrinter printer;
  CountingShell shell;
  Session session{console, printer, shell};
  DesignState& state = session.state;
};

// The worked driver: Fs 30 Hz, Qes 0.44, Qms 4.4 (Qts from them, as a
// loaded record gets it: 0.4), Vas 3 ft^3, Re 5.5 ohms, piston 9.5 in, Xmax
// 0.2 in, 75 W, with its derived quantities.
inline void WorkedDriver(DesignState& d) {
  d.Fs = 30;
  d.Qes = 0.44f;
  d.Qms = 4.4f;
  d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  d.VasFt3 = 3;
  d.Re = 5.5f;
  d.PistonDiameterIn = 9.5f;
  d.XmaxIn = 0.2f;
  d.PowerRating = 75;
  ComputeDerivedDriver(d);
}

// The worked driver in the worked vented box: order 4, 3 ft^3 tuned to 30 Hz.
inline void WorkedVentedDesign(DesignState& d) {
  WorkedDriver(d);
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
}

}  // namespace sono

#endif  // SONOMAIN_FRAME_TEST_SESSION_H_
