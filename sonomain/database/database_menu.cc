// The database menu. The file is opened only to count its records.
#include <filesystem>
#include <system_error>

#include "console/word_wrap.h"
#include "records/database_location.h"
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {

// Why there are no records when there is no file at all: the path in use,
// as the folder it stands for, and the missing "/" when that is the cause.
// *copy is the command that copies the installed starter database there,
// "" when there is none to copy or the folder is in doubt.
std::string MissingFileText(const std::string& file_spec, std::string* copy) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(file_spec, ec);
  if (ec) path = file_spec;
  path = path.lexically_normal();
  std::string text = "No SPKRLIB at " + path.string();
  const std::string prefix = file_spec.substr(0, file_spec.size() - std::min<size_t>(file_spec.size(), 7));
  copy->clear();
  if (file_spec.ends_with("SPKRLIB") && !prefix.empty() && !prefix.ends_with('/')) {
    text += ": type the folder with its final /";
  } else {
    text += "; STORE (choice 3) starts one.";
    const std::string starter = StarterDatabase();
    if (!starter.empty() && path.filename() == "SPKRLIB") {
      const fs::path here = fs::current_path(ec);
      const std::string folder = !ec && path.parent_path() == here ? "." : path.parent_path().string() + "/";
      *copy = "cp " + starter + " " + folder;
      // The command whole, said what it is when there is room.
      const std::string said = "Or copy the starter database: " + *copy;
      if (said.size() < Console::kCols) *copy = said;
    }
  }
  return text;
}

}  // namespace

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

  std::string problem, copy;
  {
    RecordFile file;
    Status status = file.Open(st.DatabaseFileSpec);
    st.RecordCount = status.ok() ? file.RecordCount() : 0;
    if (!status.ok()) problem = "The driver file cannot be used: " + status.message();
    if (std::optional<std::string> partial = file.PartialRecord()) problem = *partial + ", not counted.";
  }
  std::error_code missing;
  if (problem.empty() && !std::filesystem::exists(st.DatabaseFileSpec, missing)) {
    problem = MissingFileText(st.DatabaseFileSpec, &copy);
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
    // Below the prompt, where nothing else stands; a long path is shown by
    // its end.
    con.Locate(copy.empty() ? 25 : 24, 1);
    con.Print(ShortenToFit(problem, Console::kCols - 1));
    if (!copy.empty()) {
      con.Locate(25, 1);
      con.Print(ShortenToFit(copy, Console::kCols - 1));
    }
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
    con.RubOutAnswer();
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
