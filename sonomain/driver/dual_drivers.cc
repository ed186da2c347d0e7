// Two identical drivers in one box, replaced by the one equivalent driver
// that the rest of the design simulates. Applied once, to the values just
// loaded from the record.
#include "model/driver_values.h"
#include "sonomain/database/database_screens.h"

namespace sono {

Screen DualDrivers(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  s.SetColour(st.PromptColour);
  con.Clear();
  st.DualConfig = kDualStandard;
  st.DualWiring = kWiringParallel;
  con.Locate(1, 1);
  con.Print("           DUAL-DRIVERS");
  con.Locate(2, 1);
  con.Print("           ---- -------");
  s.SetColour(st.ChoicesColour);
  con.Locate(4, 1);
  con.Print("  (1.)  Standard Configuration.");
  con.Locate(5, 1);
  con.Print("  (2.)  Push-Pull Configuration.");
  con.Locate(6, 1);
  con.Print("  (3.)  Compound Woofer (Isobarik).");
  s.SetColour(st.PromptColour);

  for (;;) {
    con.Locate(10, 1);
    st.DualConfig = con.InputNumber("   Pick the type of Dual Woofer system you want. (1) ", Ask::kNoQuestion);
    s.SetColour(st.ChoicesColour);
    if (st.DualConfig == 0) st.DualConfig = kDualStandard;
    if (st.DualConfig >= 0 && st.DualConfig <= 3) break;
    con.RubOutAnswer();
  }
  con.Locate(14, 1);
  con.PrintLine("   How are they going to be wired?  (1)");
  for (;;) {
    con.Locate(16, 1);
    con.Print(" (1.) for PARALLEL.");
    con.Locate(17, 1);
    st.DualWiring = con.InputNumber(" (2.) for SERIES. ", Ask::kNoQuestion);
    s.SetColour(st.PromptColour);
    if (st.DualWiring == 0) st.DualWiring = kWiringParallel;
    if (st.DualWiring >= 0 && st.DualWiring <= 2) break;
    con.RubOutAnswer();
  }

  ApplyDualDrivers(st);
  return Screen::kBeginDesign;
}

}  // namespace sono
