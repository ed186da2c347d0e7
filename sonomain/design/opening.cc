// The restart point of every design, the opening menu and the database
// location dialogue.
#include "records/number_format.h"
#include "sonomain/design/design_screens.h"

namespace sono {

namespace {

// Starts a design on the text screen and lets the user choose how to go on. The restart resets the
// driver and entry state and draws the title with this table; the menu below it then turns a
// number into the next screen. No function here calls another screen: each returns a Screen value,
// and whatever must outlast it is kept in the session's state.
constexpr const char* kSystemTable[] = {
    " ------------------------------------------------------------------------",
    " | ORDER |  SYSTEM DESCRIPTION                                          |",
    " ------------------------------------------------------------------------",
    " |   2.  |  CLOSED BOX                                 (Natural Order=2)|",
    " |   3.  |  CLOSED BOX with 1st Order Active Equalizer (Natural Order=3)|",
    " |  3.5  |  CLOSED BOX with 2nd Order Active Equalizer (Natural Order=4)|",
    " |   4.  |  VENTED BOX                                 (Natural Order=4)|",
    " |   5.  |  VENTED BOX with 1st Order Active Equalizer (Natural Order=5)|",
    " |   6.  |  VENTED BOX with 2nd Order Active Equalizer (Natural Order=6)|",
    " ------------------------------------------------------------------------",
};

}  // namespace

// Resets only the fields set here. The colours and the database location are left alone, so
// choices made on those screens survive the restart they lead to.
Screen StartNewDesign(Session& s) {
  DesignState& d = s.state;
  d.Mode = EntryMode::ChangeAll;
  d.DriverFromDatabase = false;
  d.AlignmentLoaded = false;
  d.DriverMaker = "DRIVER";
  d.DriverModel = "TEMPORARY";
  d.DualConfig = kDualStandard;
  // A new design is a single driver until a database load says otherwise, so
  // a hand-typed driver after a dual design is not labelled dual.
  d.DriverCount = 1;

  Console& con = s.console;
  con.SelectTextScreen();
  s.SetColour(d.PromptColour);
  con.Clear();
  con.PrintLine("                    S O N O B U I L D E R  v 2.32b   (TALVEN)");
  con.SetForeground(d.ListingColour);
  con.PrintLine();
  con.PrintLine("  You can simulate the following systems...");
  con.SetForeground(d.PromptColour);
  for (const char* line : kSystemTable) con.PrintLine(line);
  con.SetForeground(d.ChoicesColour);
  return Screen::kOpeningMenu;
}

// Does not clear the screen, so it can follow the system table or be entered by itself after the
// vent lengths.
Screen OpeningMenu(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.PrintLine();
  con.PrintLine("            ENTER (1) For AUTOMATIC Parameter Entry. ");
  con.PrintLine("                  (2) For TEMPORARY Parameter Entry. ");
  con.Print("                  (3) Change default SPKRLIB disk drive. ");
  con.PrintLine(d.DatabaseDirLabel);
  con.PrintLine("                  (4) Temporary SHELL to DOS.");
  con.PrintLine("                  (5) QUIT to DOS.");
  con.PrintLine();
  con.SetForeground(d.PromptColour);
  float choice;
  do {
    // RETURN alone reads as 0 and becomes choice 1. The range is tested before rounding: 4.6
    // passes and then counts as 5, while 0.6 and 5.4 are asked again.
    choice = con.InputNumber("            Your choice...  (1) ", Ask::kNoQuestion);
    if (choice == 0) choice = 1;
  } while (choice < 1 || choice > 5);
  // Kept rounded: later screens test for exactly 2 (a hand-typed driver).
  d.OpeningChoice = static_cast<float>(RoundChoice(choice));
  switch (RoundChoice(choice)) {
    case 1: return Screen::kDatabaseMenu;
    case 2: return Screen::kBeginDesign;
    case 3: return Screen::kDatabaseLocation;
    case 4: return Screen::kCommandShell;
    default: return Screen::kEnd;
  }
}

// The restart clears the flag, so leaving the database menu with no driver loaded since then
// begins again.
Screen AfterDatabaseMenu(Session& s) {
  return !s.state.DriverFromDatabase ? Screen::kStartNewDesign : Screen::kBeginDesign;
}

Screen DatabaseLocation(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.Clear();
  con.PrintLine();
  con.PrintLine("Enter the full path to the SPKRLIB file. ");
  con.PrintLine();
  std::string path = con.InputText("   i.e. a:\\directory\\         => ", Ask::kNoQuestion);
  // Only this exact text opens the colour options, and it must be tested before the answer is used
  // as a path.
  if (path == "COLOR") {
    d.DatabaseFileSpec = "SPKRLIB";
    return Screen::kColourOptions;
  }
  // The path is taken as typed: a missing separator shows when the file is
  // opened.
  d.DatabaseFileSpec = path + "SPKRLIB";
  // The opening menu shows this label beside choice 3. An empty answer gives "()" and the bare
  // file name SPKRLIB.
  d.DatabaseDirLabel = "(" + path + ")";
  return Screen::kStartNewDesign;
}

}  // namespace sono
