// The screens of sonomain. Each screen does its console work and names the
// screen that follows; Run() is the one loop that dispatches them.
#ifndef SONOMAIN_SESSION_SCREEN_H_
#define SONOMAIN_SESSION_SCREEN_H_

#include "sonomain/session/session.h"

namespace sono {

enum class Screen {
  kEnd,
  // Frame.
  kStartNewDesign,
  kOpeningMenu,
  kAfterDatabaseMenu,
  kBeginDesign,
  kDatabaseLocation,
  kColourOptions,
  kCommandShell,
  // Entry and simulation.
  kOrderStep,
  kOrderCheck,
  kSimulation,
  // Output and change menus.
  kOutputMenu,
  kChangeMenu,         // with its heading
  kChangeMenuChoices,  // the choices only, under what is on the screen
  kNewDriverQuestion,
  kVentLengths,
  // Outputs.
  kBodePlot,
  kExcursionPlot,
  kResultsTableScreen,
  kResultsTablePrinter,
  kWorksheet,
  kAlignmentLoadSave,
  // Database.
  kDatabaseMenu,
  kListing,
  kRetrieval,
  kRecordDisplay,  // shows and offers record state.RecordNumber
  kDualDrivers,
  kStoreDriver,
  kEditDriver,
  kReportsMenu,
};

Screen Dispatch(Screen screen, Session& s);

// Program start: settings, title screen, then screens until the end.
void Run(Session& s);
void RunFrom(Session& s, Screen first);

}  // namespace sono

#endif  // SONOMAIN_SESSION_SCREEN_H_
