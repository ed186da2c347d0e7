// Start-up, opening menu, the design pass, output and change menus.
#ifndef SONOMAIN_DESIGN_DESIGN_SCREENS_H_
#define SONOMAIN_DESIGN_DESIGN_SCREENS_H_

#include "sonomain/session/screen.h"

namespace sono {

// Title screen, shown once at program start; returns to its caller.
void ShowTitleScreen(Session& s);

Screen StartNewDesign(Session& s);
Screen OpeningMenu(Session& s);
Screen AfterDatabaseMenu(Session& s);
Screen BeginDesign(Session& s);  // ideal alignment, then driver completion
Screen DatabaseLocation(Session& s);
Screen ColourOptions(Session& s);
Screen CommandShellScreen(Session& s);
Screen SimulationScreen(Session& s);
Screen OutputMenu(Session& s);
Screen ChangeMenu(Session& s);
Screen ChangeMenuChoices(Session& s);
Screen NewDriverQuestion(Session& s);

}  // namespace sono

#endif  // SONOMAIN_DESIGN_DESIGN_SCREENS_H_
