// Placeholders until the design loop lands; the owner deletes this file.
#include "sonomain/driver/entry_screens.h"
#include "sonomain/frame/frame_screens.h"
#include "sonomain/outputs/vent_lengths.h"

namespace sono {

void ShowTitleScreen(Session&) {}
// Screens that return kStartNewDesign come round through here to the opening menu's question, so
// RunFrom waits for an answer there instead of spinning.
Screen StartNewDesign(Session&) { return Screen::kOpeningMenu; }
// 2 begins a design and 5 ends the program; any other number, 0 included, goes to the database
// menu.
Screen OpeningMenu(Session& s) {
  float c = s.console.InputNumber("            Your choice...  (1) ", Ask::kNoQuestion);
  return c == 2 ? Screen::kBeginDesign : c == 5 ? Screen::kEnd : Screen::kDatabaseMenu;
}
Screen AfterDatabaseMenu(Session&) { return Screen::kStartNewDesign; }
// From here a design passes through OrderStep, SimulationScreen and OutputMenu without a question,
// and kEnd then stops RunFrom.
Screen BeginDesign(Session&) { return Screen::kOrderStep; }
Screen DatabaseLocation(Session&) { return Screen::kStartNewDesign; }
Screen ColourOptions(Session&) { return Screen::kStartNewDesign; }
Screen CommandShellScreen(Session&) { return Screen::kStartNewDesign; }
Screen SimulationScreen(Session&) { return Screen::kOutputMenu; }
Screen OutputMenu(Session&) { return Screen::kEnd; }
Screen ChangeMenu(Session&) { return Screen::kEnd; }
Screen ChangeMenuChoices(Session&) { return Screen::kEnd; }
Screen NewDriverQuestion(Session&) { return Screen::kEnd; }
// Goes past OrderCheck: no order is asked, so SystemOrder keeps the value it has.
Screen OrderStep(Session&) { return Screen::kSimulation; }
Screen OrderCheck(Session&) { return Screen::kSimulation; }
Screen VentLengths(Session&) { return Screen::kOpeningMenu; }

}  // namespace sono
