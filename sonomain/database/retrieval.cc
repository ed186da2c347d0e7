// Loading a driver: the record-number prompt, the record display with the
// completion of its Q values, and the designer's acceptance.
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

Screen Retrieval(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kDatabaseMenu;
  con.Clear();
  s.SetColour(st.PromptColour);
  con.PrintLine("    SONOBUILDER DATA RETRIEVAL");
  con.PrintLine();
  for (;;) {
    const Console::NumberOrWords answer =
        con.InputNumberOrWords("Enter the Driver Record Number (999 to quit)", Ask::kQuestion, true);
    if (!answer.number) {
      // A name instead of a number: the drivers that hold it, with their
      // record numbers, and the prompt again.
      ShowMatches(s, file, answer.words);
      continue;
    }
    int r = static_cast<int>(*answer.number);
    if (r == 0) r = ToRecordNumber(st.ListedChoice);
    st.RecordNumber = static_cast<int16_t>(r);
    if (r == kQuitRecordNumber) return Screen::kDatabaseMenu;
    if (r == 0) r = 1;
    // A number no record has gets its reason and the prompt again, so that
    // nothing that is not a stored driver is ever shown or loaded.
    if (std::optional<std::string> problem = RecordNumberProblem(file, r)) {
      con.Notice(*problem);
      continue;
    }
    st.RecordNumber = static_cast<int16_t>(r);
    return Screen::kRecordDisplay;
  }
}

Screen RecordDisplay(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  DriverRecord record;
  {
    RecordFile file;
    if (!OpenDatabase(s, &file)) return Screen::kDatabaseMenu;
    if (st.RecordNumber == kQuitRecordNumber) return Screen::kDatabaseMenu;
    if (st.RecordNumber == 0) st.RecordNumber = 1;
    if (std::optional<std::string> problem = RecordNumberProblem(file, st.RecordNumber)) {
      ShowProblem(s, *problem);
      return Screen::kRetrieval;
    }
    if (Status status = file.Read(st.RecordNumber, &record); !status.ok()) {
      ShowProblem(s, status.message());
      return Screen::kRetrieval;
    }
  }  // The file is closed here; nothing below reads or writes it.

  s.SetColour(st.ListingColour);
  con.PrintLine();
  con.PrintLine();
  con.PrintLine("Manufacturer  => " + record.Text(TextField::kManufacturer));
  con.PrintLine("Model Number   => " + record.Text(TextField::kModelNumber));
  con.PrintLine("Comment =>" + record.Text(TextField::kComment));
  // The numbers are shown as stored, before the Q values are completed.
  const std::optional<std::string> q_problem = LoadDriverRecord(record, &st);
  const std::optional<std::string> unusable = q_problem ? q_problem : UnusableRecordReason(record);
  auto show = [&](const char* label, NumberField field) {
    con.PrintLine(label + FormatNumber(record.Number(field)));
  };
  show("Free air resonance=", NumberField::kFs);
  show("Vas =", NumberField::kVasFt3);
  show("Qts =", NumberField::kQts);
  show("Qes =", NumberField::kQes);
  show("Qms =", NumberField::kQms);
  show("Re =", NumberField::kRe);
  show("Xmax=", NumberField::kXmaxIn);
  show("Piston Diameter=", NumberField::kPistonDiameterIn);
  show("Power=", NumberField::kPowerRating);

  s.SetColour(st.PromptColour);
  con.PrintLine();
  if (unusable) {
    // Designing with it would divide by zero or give no usable values; the
    // stored values stay as shown and the designer picks another driver or
    // edits this one.
    ShowProblem(s, *unusable + " EDIT the record first.");
    return Screen::kRetrieval;
  }
  const std::string answer = con.InputText("DO YOU WANT TO USE THIS DRIVER (Y)", Ask::kQuestion);
  if (answer == "n" || answer == "N") return Screen::kRetrieval;

  st.DriverCount = 1;
  st.DualWiring = kWiringParallel;
  st.DriverFromDatabase = true;
  con.PrintLine();
  for (;;) {
    con.Locate(22, 1);
    st.DriverCount = con.InputNumber("Are you using one (1) or two (2) of these drivers in the same box.. (1) ",
                                     Ask::kQuestion);
    if (st.DriverCount == 0) st.DriverCount = 1;
    if (st.DriverCount >= 0 && st.DriverCount <= 2) break;
    con.RubOutAnswer();
  }
  return st.DriverCount == 1 ? Screen::kBeginDesign : Screen::kDualDrivers;
}

}  // namespace sono
