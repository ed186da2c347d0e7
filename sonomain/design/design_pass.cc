// The start of a design pass: the ideal alignment and the driver values.
#include "sonomain/design/design_screens.h"
#include "sonomain/driver/entry_screens.h"
#include "sonomain/session/refusal.h"

namespace sono {

// Starts a design pass with the ideal alignment and then the driver completion, moving on to the
// order step only if both succeed. A failure shows its reason, waits for RETURN and leads to the
// opening for a database driver, or back to typing the values.
Screen RefuseDriver(Session& s, const Status& why) {
  Console& con = s.console;
  const bool from_database = s.state.DriverFromDatabase;
  s.SetColour(s.state.ChoicesColour);
  con.Notice(why.message());
  s.SetColour(s.state.PromptColour);
  con.InputLine(from_database ? "Press RETURN to go back to the opening menu. "
                              : "Press RETURN to type the driver values again. ");
  return from_database ? Screen::kStartNewDesign : Screen::kBeginDesign;
}

// The first failure ends the pass, so DriverCompletion runs only after an accepted alignment.
Screen BeginDesign(Session& s) {
  if (Status status = IdealAlignmentScreen(s); !status.ok()) return RefuseDriver(s, status);
  if (Status status = DriverCompletion(s); !status.ok()) return RefuseDriver(s, status);
  return Screen::kOrderStep;
}

}  // namespace sono
