// Placeholders until the output screens land; the owner deletes this file.
#include "sonomain/outputs/printouts.h"
#include "sonomain/plots/plot_screens.h"

namespace sono {

Screen ResultsTableScreen(Session&) { return Screen::kOutputMenu; }
Screen ResultsTablePrinter(Session&) { return Screen::kOutputMenu; }
Screen Worksheet(Session&) { return Screen::kOutputMenu; }
Screen BodePlot(Session&) { return Screen::kOutputMenu; }
Screen ExcursionPlot(Session&) { return Screen::kOutputMenu; }

}  // namespace sono
