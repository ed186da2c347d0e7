// The simulation run with its progress line, and the results file.
#include <cstdio>
#include <string>

#include "sonomain/frame/frame_screens.h"
#include "sonomain/frame/refusal.h"
#include "sonomain/simulation/simulation.h"

namespace sono {

namespace {

// --results-csv: every run appended as rows of the five arrays.
Status AppendResults(const DesignState& d, const std::string& path, int run) {
  // Run 1 empties a file left by an earlier session and gets the header; later runs add their rows
  // below, told apart by the run column.
  std::FILE* f = std::fopen(path.c_str(), run == 1 ? "w" : "a");
  if (!f) return Status::Error("Cannot write the results file " + path + ".");
  if (run == 1) std::fputs("run,order,FrequencyHz,RelativeResponseDb,MaxInputPowerW,MaxSplDb,VentFlow\n", f);
  for (int i = 10; i < kResultSize; ++i) {
    // Seven significant digits suit a float: 0.1f comes out as 0.1, not as 0.100000001.
    std::fprintf(f, "%d,%.7g,%.7g,%.7g,%.7g,%.7g,%.7g\n", run, d.SystemOrder, d.FrequencyHz[i],
                 d.RelativeResponseDb[i], d.MaxInputPowerW[i], d.MaxSplDb[i], d.VentFlow[i]);
  }
  // Buffered rows may reach the disk only here, so the result of fclose counts as part of the
  // write.
  bool ok = std::fclose(f) == 0;
  return ok ? Status::Ok() : Status::Error("Cannot write the results file " + path + ".");
}

}  // namespace

// Simulate runs only on values that passed both checks. The driver is checked first, since its
// refusal leads elsewhere than that of the box. A results file that cannot be written costs just a
// notice: the arrays are in the design state, and the output menu follows either way.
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
  // Adding 16 to a colour makes the text blink; the SetForeground below goes back to steady text
  // for the progress line.
  s.SetColour(d.ChoicesColour + 16);
  con.Locate(23, 10);
  con.PrintLine("Please wait ...");
  con.SetForeground(d.PromptColour);
  // Each report overwrites the last one at column 30, clear of the waiting text, whose 15
  // characters fill columns 10 to 24.
  Simulate(d, [&con](int f) {
    con.Locate(23, 30);
    con.Print("Calculating data for the frequency of ");
    con.PrintNumber(f);
    con.PrintLine(" Hz.");
  });

  if (!s.results_csv.empty()) {
    // Incremented before the call, so the first run passes 1 and starts the file afresh.
    Status status = AppendResults(d, s.results_csv, ++s.results_runs);
    if (!status.ok()) con.Notice(status.message());
  }
  return Screen::kOutputMenu;
}

}  // namespace sono
