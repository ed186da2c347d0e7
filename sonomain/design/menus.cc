// The output menu, the change menu and the new-driver question: the design
// loop between one simulation and the next.
#include "model/simulation.h"
#include "records/number_format.h"
#include "sonomain/design/design_screens.h"

namespace sono {

namespace {

// The change menu's choices in the colour in force, then the answer.
Screen ChangeChoices(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.PrintLine("            (1)  Change EQUALIZER Frequency or D.");
  con.PrintLine("            (2)  Change BOX Volume or Vent Freq.");
  con.PrintLine("            (3)  Change ALL parameters.");
  con.PrintLine("            (4)  Go back to OUTPUT menu above.");
  con.PrintLine();
  con.PrintLine("            (5)  NO CHANGES, Continue with SONOBUILDER. ");
  con.PrintLine();
  float choice;
  // The first prompt in the prompt colour, a repeat in the choices colour.
  con.SetForeground(d.PromptColour);
  for (;;) {
    choice = con.InputNumber("             Your choice... ", Ask::kNoQuestion);
    con.SetForeground(d.ChoicesColour);
    if (choice < 1 || choice > 5) continue;
    // Closed and vented boxes without an equalizer have nothing to change.
    if (choice == 1 && !HasEqualizer(d.SystemOrder)) continue;
    break;
  }
  // The exact value: 2.5 passes the range check but is none of 1 to 4.
  if (choice == 1) {
    d.Mode = EntryMode::ChangeEqualizer;
    return Screen::kOrderStep;
  }
  if (choice == 2) {
    d.Mode = EntryMode::ChangeBox;
    return Screen::kOrderCheck;
  }
  if (choice == 3) {
    d.Mode = EntryMode::ChangeAll;
    return Screen::kOrderStep;
  }
  if (choice == 4) return Screen::kOutputMenu;
  d.Mode = EntryMode::ChangeAll;
  return Screen::kNewDriverQuestion;
}

}  // namespace

Screen OutputMenu(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.SelectTextScreen();
  s.SetColour(d.PromptColour);
  con.Clear();
  con.PrintLine("   Choose the type of OUTPUT that you want...");
  con.PrintLine();
  con.SetForeground(d.ChoicesColour);
  con.PrintLine("            (1) Bode Plot.            (Amplitude vs. Frequency)");
  con.PrintLine("            (2) Excursion Limit Plot. (SPL & Power vs. Frequency)");
  con.PrintLine("            (3) Table of values.      (CRT)");
  con.PrintLine("            (4) Table of values.      (Printer)");
  const bool hand_typed = d.OpeningChoice == kOpeningTypedIn;
  if (!hand_typed) {
    con.PrintLine("            (5) Driver Worksheet.     (Printer)");
    con.PrintLine("            (6) Load/Save Alignment.  (Disk) ");
  }
  con.PrintLine();
  con.PrintLine("            (7) CONTINUE with SONOBUILDER. (RETURN)");
  con.PrintLine();
  con.SetForeground(d.PromptColour);
  const float choice = con.InputNumber("             Your choice... ", Ask::kNoQuestion);
  // The choice is taken rounded, so 7.4 is 7; one that rounds above 7 or
  // below 0 draws the menu again.
  const long rounded = RoundChoice(choice);
  if (rounded > 7 || rounded < 0) return Screen::kOutputMenu;
  switch (rounded) {
    case 1:
      d.LastPlot = PlotKind::kBode;
      d.HumpDb = 0;
      return Screen::kBodePlot;
    case 2:
      d.LastPlot = PlotKind::kExcursionLimit;
      return Screen::kExcursionPlot;
    case 3: return Screen::kResultsTableScreen;
    case 4: return Screen::kResultsTablePrinter;
    case 5: return hand_typed ? Screen::kOutputMenu : Screen::kWorksheet;
    case 6: return hand_typed ? Screen::kOutputMenu : Screen::kAlignmentLoadSave;
    case 7: return Screen::kChangeMenuChoices;
    default: return Screen::kChangeMenu;
  }
}

Screen ChangeMenu(Session& s) {
  Console& con = s.console;
  con.PrintLine();
  con.SetForeground(s.state.PromptColour);
  con.PrintLine("   Choose the type of CHANGE for the next simulation.  ");
  con.PrintLine();
  con.SetForeground(s.state.ChoicesColour);
  return ChangeChoices(s);
}

Screen ChangeMenuChoices(Session& s) { return ChangeChoices(s); }

Screen NewDriverQuestion(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.SetForeground(d.ChoicesColour);
  const float answer = con.InputNumber("NEW DRIVER (1=YES, 2=NO, 3= Goto OUTPUT menu above.) (2)", Ask::kQuestion);
  if (answer == 1) return Screen::kStartNewDesign;
  if (answer >= 3) return Screen::kOutputMenu;
  // A closed box has no vents to size: the program ends.
  return IsClosedBox(d.SystemOrder) ? Screen::kEnd : Screen::kVentLengths;
}

}  // namespace sono
