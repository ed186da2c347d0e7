// The alignment kept in the driver's record: shown beside the defaults in
// use, loaded as the defaults of the next pass, or replaced by the present
// design's values.
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {

// Draws the whole screen but changes neither the state nor the record. The options go on rows 14
// to 20, which LoadAlignment later writes over, and row 22 is left for the caller's question. The
// current column shows the Default values, whereas PutAlignment stores the design's own Vb, Fb and
// so on, so the two columns can still differ after a save.
void ShowAlignment(Session& s, const DriverRecord& rec) {
  Console& con = s.console;
  const DesignState& st = s.state;
  con.Clear();
  s.SetColour(st.ListingColour);
  con.Locate(1, 1);
  con.PrintLine(" Record Number  " + FormatNumber(st.RecordNumber));
  con.Locate(2, 1);
  con.PrintLine("   Model          " + rec.Text(TextField::kModelNumber));
  con.Locate(3, 1);
  con.PrintLine("   Manufacturer   " + rec.Text(TextField::kManufacturer));
  s.SetColour(st.PromptColour);
  const std::string rule(72, '-');
  con.Locate(5, 1);
  con.PrintLine(rule);
  con.Locate(6, 1);
  con.Print("ALIGNMENT FACTOR:");
  con.Locate(6, 30);
  con.Print("Current value");
  con.Locate(6, 60);
  con.PrintLine("File value");
  con.Locate(7, 1);
  con.PrintLine(rule);
  s.SetColour(st.ChoicesColour);
  const struct {
    const char* label;
    float current;
    NumberField field;
    const char* unit;
  } kRows[] = {
      {"Box Volume     ", st.DefaultVb, NumberField::kVb, " Ft^3"},
      {"Box Frequency  ", st.DefaultFb, NumberField::kFb, " Hz."},
      {"Order          ", st.DefaultOrder, NumberField::kSystemOrder, ""},
      {"EQ  Frequency  ", st.DefaultEqFrequency, NumberField::kEqFrequency, " Hz."},
      {"D factor       ", st.DefaultEqDamping, NumberField::kEqDamping, ""},
  };
  // The 5 is the number of entries in kRows and must change with it. They fill rows 8 to 12, just
  // above the options at row 14.
  for (int i = 0; i < 5; ++i) {
    con.Locate(8 + i, 1);
    con.Print(kRows[i].label);
    con.Locate(8 + i, 30);
    con.Print(FormatNumber(kRows[i].current) + kRows[i].unit);
    con.Locate(8 + i, 60);
    con.PrintLine(FormatNumber(rec.Number(kRows[i].field)) + kRows[i].unit);
  }
  s.SetColour(st.PromptColour);
  con.Locate(14, 1);
  con.PrintLine("    Your options are...");
  s.SetColour(st.ChoicesColour);
  con.Locate(15, 1);
  con.PrintLine();
  con.Locate(16, 1);
  con.PrintLine("                  (1)   LOAD the SPKRLIB values as the current defaults.");
  con.Locate(18, 1);
  con.PrintLine("                  (2)   SAVE present values into the SPKRLIB file.");
  con.Locate(20, 1);
  con.PrintLine("                  (3)   QUIT (Go back to previous menu.)");
  s.SetColour(st.PromptColour);
}

// Changes only the defaults; the present design's Vb, Fb, order and EQ values stay until another
// pass is made. The text on the screen tells the user how to make that pass.
void LoadAlignment(Session& s, const DriverRecord& rec) {
  Console& con = s.console;
  DesignState& st = s.state;
  st.DefaultVb = rec.Number(NumberField::kVb);
  st.DefaultFb = rec.Number(NumberField::kFb);
  st.DefaultEqFrequency = rec.Number(NumberField::kEqFrequency);
  st.DefaultEqDamping = rec.Number(NumberField::kEqDamping);
  st.DefaultOrder = rec.Number(NumberField::kSystemOrder);
  // The order 6 defaults are copied from the two values just loaded, so these lines must stay
  // below those assignments.
  st.DefaultEqFrequencyOrder6 = st.DefaultEqFrequency;
  st.DefaultFbOrder6 = st.DefaultFb;

  const std::string blanks(67, ' ');
  // The menu's option lines are blanked before the new text goes over them. Row 20 gets no new
  // text, so without this the QUIT option would stay on the screen.
  for (int row : {16, 17, 20}) {
    con.Locate(row, 1);
    con.PrintLine(blanks);
  }
  s.SetColour(st.ListingColour);
  con.Locate(18, 1);
  con.PrintLine(blanks);
  con.Locate(14, 1);
  con.PrintLine("    Now ...             ");
  con.Locate(16, 1);
  con.PrintLine("       Quit this menu, and goto the CHANGE menu, choose option 3,      ");
  con.Locate(17, 1);
  con.PrintLine("    Change ALL parameters, but just press RETURN at each prompt to    ");
  con.Locate(18, 1);
  con.PrintLine("    enter the newly loaded defaults.                          ");
  // The number typed here is thrown away. The prompt only holds the instructions on the screen
  // until the user answers, after which the caller goes back to the output menu.
  con.Locate(22, 1);
  (void)con.InputNumber("          Press RETURN to Quit this menu now.       ", Ask::kNoQuestion);
  // Set last: if the prompt is left by an exception, the defaults are already replaced but this
  // flag is not set.
  st.AlignmentLoaded = true;
}

// The five alignment fields of the last simulated design over the record;
// every other byte stays. Nothing changes when a value cannot be stored.
Status PutAlignment(const DesignState& st, DriverRecord* rec) {
  // The fields are set in a copy, so that a refused value leaves *rec as it was. If the fifth
  // field fails, the four already set are dropped with the copy.
  DriverRecord out = *rec;
  const struct {
    NumberField field;
    float value;
  } kFields[] = {
      {NumberField::kVb, st.Vb},
      {NumberField::kFb, st.Fb},
      {NumberField::kSystemOrder, st.SystemOrder},
      {NumberField::kEqFrequency, st.EqFrequency},
      {NumberField::kEqDamping, st.EqDamping},
  };
  for (const auto& f : kFields) {
    if (!out.SetNumber(f.field, f.value).ok()) {
      return Status::Error("The value " + NumberDigits(f.value) +
                           " cannot be kept in the driver file; nothing was saved.");
    }
  }
  *rec = out;
  return Status::Ok();
}

}  // namespace

// Opens the database once, then reads, shows and asks in a loop. Quitting, loading or a failed
// read leads back to the output menu; a save goes round again.
Screen AlignmentLoadSave(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  // A driver typed in by hand is turned away before the database is opened or anything is drawn.
  if (st.OpeningChoice == kOpeningTypedIn) return Screen::kOutputMenu;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kOutputMenu;
  for (;;) {
    // Read afresh on each round, so that after a save the file column shows what is now in the
    // file and not what was sent to it.
    DriverRecord rec;
    if (Status status = file.Read(st.RecordNumber, &rec); !status.ok()) {
      ShowProblem(s, "The driver's record cannot be read: " + status.message());
      return Screen::kOutputMenu;
    }
    ShowAlignment(s, rec);
    float choice = 0;
    for (;;) {
      // Placed inside the loop so that a repeated question comes back to row 22.
      con.Locate(22, 1);
      choice = con.InputNumber("    Your choice is...  (3)  ", Ask::kQuestion);
      // RETURN alone reads as 0 and takes the (3) offered in the prompt; a typed 0 therefore quits
      // as well. The choice is compared unrounded, so 1.5 is refused rather than taken as 2.
      if (choice == 0) choice = 3;
      if (choice == 1 || choice == 2 || choice == 3) break;
      con.RubOutAnswer();
    }
    if (choice == 3) return Screen::kOutputMenu;
    if (choice == 1) {
      LoadAlignment(s, rec);
      return Screen::kOutputMenu;
    }
    // Only the alignment fields change, in the record as it is in the file
    // now: what another program changed in it meanwhile stays.
    const Status saved =
        file.Update(st.RecordNumber, [&](DriverRecord* current) { return PutAlignment(st, current); });
    // A failed save does not leave the screen: the message is shown, then the loop reads the
    // record again and asks once more.
    if (!saved.ok()) ShowProblem(s, saved.message());
  }
}

}  // namespace sono
