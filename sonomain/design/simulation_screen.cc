// The simulation run with its progress line, and the results file.
#include <string>

#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/design/design_screens.h"
#include "sonomain/outputs/results_csv.h"
#include "sonomain/session/refusal.h"

namespace sono {

Screen SimulationScreen(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  if (Status status = CheckDriverValues(d); !status.ok()) return RefuseDriver(s, status);
  if (Status status = CheckBoxValues(d); !status.ok()) {
    // Order, box or equalizer: the change menu leads back to them.
    s.SetColour(d.ChoicesColour);
    con.Notice(status.message());
    con.PrintLine("Choose 2 or 3 to enter the box values again.");
    return Screen::kChangeMenu;
  }

  con.Locate(23, 1);
  con.PrintLine(std::string(50, ' '));
  s.SetColour(d.ChoicesColour + 16);
  con.Locate(23, 10);
  con.PrintLine("Please wait ...");
  con.SetForeground(d.PromptColour);
  Simulate(d, [&con](int f) {
    con.ProgressLine(23, 30, "Calculating data for the frequency of " + FormatNumber(f) + " Hz.");
  });
  con.ProgressDone();

  if (!s.results_csv.empty()) {
    // The design goes on; the designer only has to see why the file is
    // missing or old.
    if (Status status = WriteResultsCsv(d, s.results_csv); !status.ok()) {
      con.Notice(status.message());
      con.InputLine("Press RETURN to continue.");
    }
  }
  return Screen::kOutputMenu;
}

}  // namespace sono
