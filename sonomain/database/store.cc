// Storing a new driver: one entry screen, the record appended at the end of
// the file, then the offer to use it at once.
#include <filesystem>
#include <system_error>

#include "model/units.h"
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {


struct NewDriver {
  std::string model, maker;
  float fs = 0, vas_ft3 = 0, qes = 0, qms = 0, qts = 0;
  float power_w = 0, re = 0, piston_in = 0, xmax_in = 0;
};

// The typed values over `record`; its spare bytes stay as they are. Nothing
// is changed when a value cannot be stored (the message says which).
Status FillRecord(const NewDriver& d, const std::string& comment, DriverRecord* record) {
  DriverRecord out = *record;
  out.SetText(TextField::kModelNumber, d.model);
  out.SetText(TextField::kManufacturer, d.maker);
  out.SetText(TextField::kComment, comment);
  const struct {
    NumberField field;
    float value;
    const char* name;
  } kNumbers[] = {
      {NumberField::kFs, d.fs, "Fs"},
      {NumberField::kVasFt3, d.vas_ft3, "Vas"},
      {NumberField::kQes, d.qes, "Qes"},
      {NumberField::kQms, d.qms, "Qms"},
      {NumberField::kPowerRating, d.power_w, "the power rating"},
      {NumberField::kRe, d.re, "Re"},
      {NumberField::kXmaxIn, d.xmax_in, "Xmax"},
      {NumberField::kPistonDiameterIn, d.piston_in, "the piston diameter"},
      {NumberField::kQts, d.qts, "Qts"},
  };
  for (const auto& n : kNumbers) {
    if (!out.SetNumber(n.field, n.value).ok()) {
      return Status::Error(std::string("The value ") + NumberDigits(n.value) + " of " + n.name +
                           " cannot be kept in the driver file; nothing was stored.");
    }
  }
  for (const auto& [field, value] : kNewRecordAlignment) (void)out.SetNumber(field, value);
  *record = out;
  return Status::Ok();
}

}  // namespace

Screen StoreDriver(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kDatabaseMenu;
  s.SetColour(st.PromptColour);
  con.Clear();
  con.PrintLine("                    SONOBUILDER DATA ENTRY");
  con.PrintLine();

  // The new record starts as a copy of the last one, so that it carries the
  // last record's spare bytes; in an empty file they are blanks.
  DriverRecord record;
  const int count = file.RecordCount();
  if (count > 0) {
    if (Status status = file.Read(count, &record); !status.ok()) {
      ShowProblem(s, status.message());
      return Screen::kDatabaseMenu;
    }
  }
  if (count >= kMaxDrivers) {
    // Record 999 would be written but could never be loaded or edited: 999
    // is the quit answer at every record-number prompt.
    con.Locate(10, 20);
    con.PrintLine("The SPKRLIB file is full: it holds " + std::to_string(count) + " drivers.");
    ShowProblem(s, "No more can be stored; EDIT a record you no longer need instead.");
    return Screen::kDatabaseMenu;
  }
  if (count == 0) {
    // A missing file is made by the first write, but not in a missing
    // folder: say so now, before the whole entry screen is typed in vain.
    const std::filesystem::path folder = std::filesystem::path(file.path()).parent_path();
    std::error_code error;
    if (!folder.empty() && std::filesystem::status(folder, error).type() == std::filesystem::file_type::not_found) {
      con.Locate(10, 20);
      con.PrintLine("The folder " + folder.string() + " does not exist.");
      ShowProblem(s, "Nothing can be stored; choose another folder at opening choice 3.");
      return Screen::kDatabaseMenu;
    }
  }
  st.RecordNumber = static_cast<int16_t>(count + 1);
  con.Locate(10, 20);
  con.Print("The Next Record Number is going to be => ");
  con.PrintNumber(st.RecordNumber);
  con.Locate(12, 20);
  const float go_on = con.InputNumber("Press RETURN to Continue (or 999 to quit) ", Ask::kQuestion);
  NewDriver d;
  if (go_on == kQuitRecordNumber) return Screen::kDatabaseMenu;

  con.Clear();
  s.SetColour(st.ListingColour);
  con.PrintLine();
  d.model = con.InputLine("Driver Model Number      ");
  d.maker = con.InputLine("Driver Manufacturer      ");
  st.DriverComment = con.InputLine("Comment");
  d.fs = InputStorableNumber(con, "Fs  (Free air Resonance) ", Ask::kQuestion);
  do {
    con.Locate(6, 1);
    d.vas_ft3 = InputStorableNumber(con, "Driver Vas (Ft^3)               ", Ask::kQuestion);
    st.VasLiters = 1;  // marks a Vas given in cubic feet
    if (d.vas_ft3 == 0) {
      con.Locate(6, 1);
      st.VasLiters = InputStorableNumber(con, "Driver Vas (liters^3)           ", Ask::kQuestion);
      d.vas_ft3 = st.VasLiters * kStoreLitresToFt3;
    }
  } while (st.VasLiters == 0);

  s.SetColour(st.PromptColour);
  con.PrintLine();
  con.PrintLine("  If you only know the Q Total, SONOBUILDER will assume Qms");
  con.PrintLine(" equals 4.0, and calculate Qes.  This allows you to run the");
  con.PrintLine(" driver through SONOBUILDER without Qes & Qms.  Do not forget");
  con.PrintLine(" to EDIT the data file when you have the real values.");
  con.PrintLine();
  s.SetColour(st.ListingColour);
  d.qes = InputStorableNumber(con, "Qes (Electrical Q factor, Enter 0 if you only have Qts)", Ask::kQuestion);
  d.qms = InputStorableNumber(con, "Qms (Mechanical Q factor, Enter 0 if you only have Qts)", Ask::kQuestion);
  d.qts = InputStorableNumber(con, "Qts (Total Q factor, Enter 0 if you had Qes, Qms above. )", Ask::kQuestion);
  d.power_w = InputStorableNumber(con, "Thermal Power Rating (Watts RMS) ", Ask::kQuestion);
  d.re = InputStorableNumber(con, "Re  (Voice coil D.C. resistance) ", Ask::kQuestion);
  d.piston_in = InputStorableNumber(con, "Piston diameter (inches)         ", Ask::kQuestion);
  for (;;) {
    con.Locate(19, 1);
    d.xmax_in = InputStorableNumber(con, "Xmax  (Peak excursion, inches)   ", Ask::kQuestion);
    if (d.xmax_in != 0) break;
    con.Locate(19, 1);
    const float xmax_mm = InputStorableNumber(con, "Xmax  (Peak excursion, mm.)      ", Ask::kQuestion);
    d.xmax_in = xmax_mm * kMmToIn;
    if (xmax_mm != 0) break;
  }

  if (Status status = FillRecord(d, st.DriverComment, &record); !status.ok()) {
    ShowProblem(s, status.message());
    return Screen::kDatabaseMenu;
  }
  // At the real end of the file: another program may have stored drivers
  // since the number above was shown.
  int stored_as = 0;
  if (Status status = file.Append(record, &stored_as, kMaxDrivers); !status.ok()) {
    ShowProblem(s, status.message() + "; nothing was stored.");
    return Screen::kDatabaseMenu;
  }
  if (stored_as != st.RecordNumber) {
    con.Notice("Another program stored drivers meanwhile: this one is record " + std::to_string(stored_as) + ".");
  }
  st.RecordNumber = static_cast<int16_t>(stored_as);

  s.SetColour(st.PromptColour);
  const std::string answer = con.InputText("Do you want to use these parameters now? (Y) ", Ask::kQuestion);
  if (answer == "N" || answer == "n") return Screen::kDatabaseMenu;
  con.Clear();
  return Screen::kRecordDisplay;
}

}  // namespace sono
