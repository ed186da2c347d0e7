// The database menu. The file is opened only to count its records.
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

Screen DatabaseMenu(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  // An order-5 design used to skip this menu altogether and go straight back
  // into the design; the menu is always shown here, so the database stays
  // reachable whatever order the last design had.
  con.SelectTextScreen();
  s.SetColour(st.PromptColour);
  con.Clear();
  st.ListedChoice = 0;

  std::string problem;
  {
    RecordFile file;
    Status status = file.Open(st.DatabaseFileSpec);
    st.RecordCount = status.ok() ? file.RecordCount() : 0;
    if (!status.ok()) problem = "The driver file cannot be used: " + status.message();
  }

  con.Locate(2, 5);
  con.Print("Automatic Parameter Entry");
  con.Locate(3, 5);
  con.Print("========= ========= =====");
  s.SetColour(st.ListingColour);
  con.Locate(5, 2);
  con.Print("Driver Parameters can be stored in a memory file   |  Currently there are");
  con.Locate(6, 2);
  con.Print("for future SONOBUILDER simulations.  Up to 998     |  ");
  con.PrintNumber(st.RecordCount);
  con.Print(" records");
  con.Locate(7, 2);
  con.Print("different Drivers can be stored.                   |  in the SPKRLIB file.");
  if (!problem.empty()) {
    // Below the prompt, where nothing else stands.
    con.Locate(25, 1);
    con.Print(problem.substr(0, Console::kCols - 1));
  }
  s.SetColour(st.PromptColour);
  con.Locate(9, 20);
  con.Print("Choose one...");
  s.SetColour(st.ChoicesColour);
  const char* const kChoices[] = {
      "(1)..... LIST current Drivers in database.", "(2)..... LOAD a Driver by Record Number.",
      "(3)..... STORE Driver data into database.",  "(4)..... EDIT a Driver Record.",
      "(5)..... SPKRLIB file Reports.",             "(6)..... QUIT to the Opening Menu.",
  };
  for (int i = 0; i < 6; ++i) {
    con.Locate(11 + 2 * i, 20);
    con.Print(kChoices[i]);
  }

  float choice = 0;
  for (;;) {
    s.SetColour(st.PromptColour);
    con.Locate(23, 20);
    choice = con.InputNumber("Your choice ...(1) ", Ask::kNoQuestion);
    s.SetColour(st.ChoicesColour);
    if (choice == 0) choice = 1;
    if (choice >= 1 && choice <= 6) break;
  }
  switch (RoundChoice(choice)) {
    case 1: return Screen::kListing;
    case 2: return Screen::kRetrieval;
    case 3: return Screen::kStoreDriver;
    case 4: return Screen::kEditDriver;
    case 5: return Screen::kReportsMenu;
    default: return Screen::kStartNewDesign;
  }
}

}  // namespace sono
