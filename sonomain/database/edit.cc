// Editing a record item by item; every change is written back at once.
#include <algorithm>

#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {

struct NumberItem {
  NumberField field;
  const char* label;
  const char* unit;
  const char* prompt;
  float DesignState::*copy;  // the driver field the list also fills
};

// Items 3 to 11, in item order.
const NumberItem kNumberItems[] = {
    {NumberField::kFs, "(3)......... Free air resonance=", " Hz,", "Change the Fs to ", &DesignState::Fs},
    {NumberField::kVasFt3, "(4)....................... Vas =", " ft^3", "Change the Vas to ", &DesignState::VasFt3},
    {NumberField::kQes, "(5)....................... Qes =", "", "Change the Qes to ", &DesignState::Qes},
    {NumberField::kQms, "(6)....................... Qms =", "", "Change the Qms to ", &DesignState::Qms},
    {NumberField::kQts, "(7)....................... Qts =", "", "Change the Qts to ", &DesignState::Qts},
    {NumberField::kRe, "(8)........................ Re =", " Ohms", "Change Re to ", &DesignState::Re},
    {NumberField::kXmaxIn, "(9)....................... Xmax=", " in.", "Change Xmax to ", &DesignState::XmaxIn},
    {NumberField::kPistonDiameterIn, "(10)............ Piston Diameter=", " in.", "Change the Piston Diameter to ",
     &DesignState::PistonDiameterIn},
    {NumberField::kPowerRating, "(11)...................... Power=", " Watts, RMS", "Change the Power Rating to ",
     &DesignState::PowerRating},
};

void ShowRecord(Session& s, const DriverRecord& record) {
  Console& con = s.console;
  con.Clear();
  s.SetColour(s.state.ListingColour);
  con.PrintLine("Record Number => " + FormatNumber(s.state.RecordNumber));
  con.PrintLine("(1)......... Manufacturer  => " + record.Text(TextField::kManufacturer));
  con.PrintLine("(2)......... Model Number  => " + record.Text(TextField::kModelNumber));
  for (const NumberItem& item : kNumberItems) {
    const float value = record.Number(item.field);
    s.state.*item.copy = value;  // as stored: no Q completion here
    con.PrintLine(item.label + FormatNumber(value) + item.unit);
  }
  con.PrintLine("(12) .. Comment =>" + record.Text(TextField::kComment));
}

// The bytes that item 1..12 occupies in the record.
FieldSpan ItemSpan(int item) {
  if (item == 1) return Span(TextField::kManufacturer);
  if (item == 2) return Span(TextField::kModelNumber);
  if (item == 12) return Span(TextField::kComment);
  return Span(kNumberItems[item - 3].field);
}

// Asks for the new value of item 1..12 and puts it into the record; an
// empty answer (0 for a number) keeps the old value.
Status ChangeItem(Console& con, int item, DriverRecord* record) {
  if (item == 1 || item == 2) {
    const TextField field = item == 1 ? TextField::kManufacturer : TextField::kModelNumber;
    const std::string text =
        con.InputText(item == 1 ? "Change the Manufacturer to " : "Change the Model Number to ", Ask::kQuestion);
    if (!text.empty()) record->SetText(field, text);
    return Status::Ok();
  }
  if (item == 12) {
    const std::string line = con.InputLine("Change Comment to ? ");
    if (!line.empty()) record->SetText(TextField::kComment, line);
    return Status::Ok();
  }
  const NumberItem& n = kNumberItems[item - 3];
  const float value = con.InputNumber(n.prompt, Ask::kQuestion);
  if (value == 0) {
    // The old value is stored again: its four bytes stay exactly as they
    // were, and the rest of the field gets the blanks every stored number
    // is followed by.
    const FieldSpan span = Span(n.field);
    std::fill_n(record->mutable_bytes().begin() + span.offset + 4, span.width - 4, ' ');
    return Status::Ok();
  }
  if (!record->SetNumber(n.field, value).ok()) {
    return Status::Error("The value " + NumberDigits(value) +
                         " cannot be kept in the driver file; the record is unchanged.");
  }
  return Status::Ok();
}

}  // namespace

Screen EditDriver(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kDatabaseMenu;
  for (;;) {
    con.Clear();
    s.SetColour(st.PromptColour);
    con.PrintLine("      EDIT SONOBUILDER DATA ");
    con.PrintLine();
    DriverRecord record;
    for (;;) {
      const Console::NumberOrWords answer =
          con.InputNumberOrWords("Enter the Driver Record Number for EDIT (RETURN to Quit) ", Ask::kQuestion, true);
      if (!answer.number) {
        // A name instead of a number: the drivers that hold it, with their
        // record numbers, and the prompt again, as at LOAD.
        ShowMatches(s, file, answer.words);
        continue;
      }
      const int r = static_cast<int>(*answer.number);
      st.RecordNumber = static_cast<int16_t>(r);
      if (r == kQuitRecordNumber || r == 0) return Screen::kDatabaseMenu;
      // Only stored records are edited: a change is never written past the
      // end of the file or under a number no record has.
      std::optional<std::string> problem = RecordNumberProblem(file, r);
      if (!problem) {
        Status status = file.Read(r, &record);
        if (status.ok()) break;
        problem = status.message();
      }
      con.Notice(*problem);
    }

    for (;;) {
      ShowRecord(s, record);
      s.SetColour(st.PromptColour);
      con.PrintLine();
      con.PrintLine("     Press RETURN to SAVE this record.");
      con.PrintLine();
      const float choice = con.InputNumber("EDIT WHICH ONE OF THESE PARAMETERS ", Ask::kQuestion);
      con.PrintLine();
      s.SetColour(st.ListingColour);
      if (choice < 1 || choice > 12) break;

      DriverRecord changed = record;
      const int item = static_cast<int>(RoundChoice(choice));
      Status status = ChangeItem(con, item, &changed);
      // Only the item's bytes go into the record as it is in the file now,
      // so that what another program changed in it meanwhile stays.
      if (status.ok()) {
        const FieldSpan span = ItemSpan(item);
        status = file.Update(
            st.RecordNumber,
            [&](DriverRecord* current) {
              std::copy_n(changed.bytes().begin() + span.offset, span.width,
                          current->mutable_bytes().begin() + span.offset);
              return Status::Ok();
            },
            &record);
      }
      if (!status.ok()) ShowProblem(s, status.message());
    }
  }
}

}  // namespace sono
