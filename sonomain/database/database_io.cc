#include "sonomain/database/database_io.h"

#include <cmath>

#include "records/mbf.h"
#include "records/number_format.h"

namespace sono {

bool OpenDatabase(Session& s, RecordFile* file) {
  Status status = file->Open(s.state.DatabaseFileSpec);
  if (status.ok()) return true;
  // Every screen that opens the file clears the screen next; clear it now, so
  // that the message does not run over the menu it was chosen from.
  s.console.Clear();
  ShowProblem(s, "The driver file cannot be used: " + status.message());
  return false;
}

void ShowProblem(Session& s, std::string_view message) {
  s.console.Notice(message);
  (void)s.console.InputLine("Press RETURN to continue.");
}

std::optional<std::string> RecordNumberProblem(const RecordFile& file, int r) {
  const int count = file.RecordCount();
  if (count == 0) {
    return "There are no drivers in " + file.path() + " yet; STORE one first (choice 3 of the menu).";
  }
  if (r < 1 || r > count) {
    return "There is no record " + std::to_string(r) + ": " + file.path() + " holds records 1 to " +
           std::to_string(count) + ".";
  }
  return std::nullopt;
}

int16_t ToRecordNumber(double value) {
  long r = RoundChoice(value);
  if (r > 32767) r = 32767;
  if (r < -32768) r = -32768;
  return static_cast<int16_t>(r);
}

std::optional<std::string> CompleteQValues(float* qes, float* qms, float* qts) {
  float new_qes = *qes, new_qms = *qms, new_qts = *qts;
  if (new_qes != 0 && new_qms != 0) {
    if (new_qes + new_qms == 0) {
      return "Qes + Qms is 0, so Qts cannot be computed.";
    }
    new_qts = new_qes * new_qms / (new_qes + new_qms);
  } else {
    new_qms = 4;
    if (new_qms - new_qts == 0) {
      return "Qes cannot be derived from Qts 4 (Qms taken as 4).";
    }
    new_qes = new_qts * new_qms / (new_qms - new_qts);
  }
  if (!(new_qts > 0) || !std::isfinite(new_qts) || !std::isfinite(new_qes)) {
    // A Q value that overflowed is named so, never shown as "Inf" or "NaN".
    if (!std::isfinite(new_qts) || !std::isfinite(new_qes)) {
      return "The total Q is out of range and cannot be designed with.";
    }
    return "A total Q of " + NumberDigits(new_qts) + " cannot be designed with.";
  }
  *qes = new_qes;
  *qms = new_qms;
  *qts = new_qts;
  return std::nullopt;
}

std::optional<std::string> LoadDriverRecord(const DriverRecord& record, DesignState* d) {
  d->DriverModel = record.Text(TextField::kModelNumber);
  d->DriverMaker = record.Text(TextField::kManufacturer);
  d->DriverComment = record.Text(TextField::kComment);
  d->Fs = record.Number(NumberField::kFs);
  d->VasFt3 = record.Number(NumberField::kVasFt3);
  d->Qts = record.Number(NumberField::kQts);
  d->Qes = record.Number(NumberField::kQes);
  d->Qms = record.Number(NumberField::kQms);
  d->Re = record.Number(NumberField::kRe);
  d->XmaxIn = record.Number(NumberField::kXmaxIn);
  d->PistonDiameterIn = record.Number(NumberField::kPistonDiameterIn);
  d->PowerRating = record.Number(NumberField::kPowerRating);
  return CompleteQValues(&d->Qes, &d->Qms, &d->Qts);
}

bool Storable(float value) { return EncodeMbf(value).has_value(); }

float InputStorableNumber(Console& con, std::string_view prompt, Ask ask) {
  for (;;) {
    const float value = con.InputNumber(prompt, ask);
    if (Storable(value)) return value;
    con.Notice("That value is too large or too small for the driver file; please type another.");
  }
}

}  // namespace sono
