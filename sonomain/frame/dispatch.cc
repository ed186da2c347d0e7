/*
 * Runs the program as a loop over screens. Dispatch turns one Screen value into a call of its
 * function, which works on the session and returns the value to go to next; RunFrom feeds that
 * value back in until kEnd comes out. What one screen leaves for another travels in the Session
 * passed to them all. Run shows the title, then enters the loop at the start of a new design.
 */
#include "sonomain/database/database_screens.h"
#include "sonomain/design/design_screens.h"
#include "sonomain/driver/entry_screens.h"
#include "sonomain/outputs/printouts.h"
#include "sonomain/outputs/vent_lengths.h"
#include "sonomain/plots/plot_screens.h"

namespace sono {

Screen Dispatch(Screen screen, Session& s) {
  switch (screen) {
    case Screen::kEnd: return Screen::kEnd;
    case Screen::kStartNewDesign: return StartNewDesign(s);
    case Screen::kOpeningMenu: return OpeningMenu(s);
    case Screen::kAfterDatabaseMenu: return AfterDatabaseMenu(s);
    case Screen::kBeginDesign: return BeginDesign(s);
    case Screen::kDatabaseLocation: return DatabaseLocation(s);
    case Screen::kColourOptions: return ColourOptions(s);
    case Screen::kCommandShell: return CommandShellScreen(s);
    case Screen::kOrderStep: return OrderStep(s);
    case Screen::kOrderCheck: return OrderCheck(s);
    case Screen::kSimulation: return SimulationScreen(s);
    case Screen::kOutputMenu: return OutputMenu(s);
    case Screen::kChangeMenu: return ChangeMenu(s);
    case Screen::kChangeMenuChoices: return ChangeMenuChoices(s);
    case Screen::kNewDriverQuestion: return NewDriverQuestion(s);
    case Screen::kVentLengths: return VentLengths(s);
    case Screen::kBodePlot: return BodePlot(s);
    case Screen::kExcursionPlot: return ExcursionPlot(s);
    case Screen::kResultsTableScreen: return ResultsTableScreen(s);
    case Screen::kResultsTablePrinter: return ResultsTablePrinter(s);
    case Screen::kWorksheet: return Worksheet(s);
    case Screen::kAlignmentLoadSave: return AlignmentLoadSave(s);
    case Screen::kDatabaseMenu: return DatabaseMenu(s);
    case Screen::kListing: return Listing(s);
    case Screen::kRetrieval: return Retrieval(s);
    case Screen::kRecordDisplay: return RecordDisplay(s);
    case Screen::kDualDrivers: return DualDrivers(s);
    case Screen::kStoreDriver: return StoreDriver(s);
    case Screen::kEditDriver: return EditDriver(s);
    case Screen::kReportsMenu: return ReportsMenu(s);
  }
  // Reached only by a value without a case above, and it ends the loop in RunFrom. As there is no
  // default label, a compiler can warn when a new Screen value has no case.
  return Screen::kEnd;
}

// Returning the next screen instead of calling it keeps the stack flat however often a session
// goes round its menus. Starting at kEnd runs nothing. An exception from a screen, such as
// InputClosed when a script runs out, leaves the loop at once.
void RunFrom(Session& s, Screen next) {
  while (next != Screen::kEnd) next = Dispatch(next, s);
}

void Run(Session& s) {
  // Program start: the settings are DesignState's initial values.
  ShowTitleScreen(s);
  RunFrom(s, Screen::kStartNewDesign);
}

}  // namespace sono
