#include "sonomain/database/database_io.h"

#include <cmath>

#include "records/driver_search.h"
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

bool Storable(float value) { return EncodeMbf(value).has_value(); }

float InputStorableNumber(Console& con, std::string_view prompt, Ask ask) {
  for (;;) {
    const float value = con.InputNumber(prompt, ask);
    if (Storable(value)) return value;
    con.Notice("That value is too large or too small for the driver file; please type another.");
  }
}

std::string ListingLine(int r, const DriverRecord& record) {
  std::string comment = record.Text(TextField::kComment);
  if (std::optional<std::string> reason = UnusableRecordReason(record)) {
    constexpr std::string_view kRefusal = "Cannot simulate: ";
    std::string_view why = *reason;
    if (why.starts_with(kRefusal)) why.remove_prefix(kRefusal.size());
    comment = "NOT USABLE: " + std::string(why);
  }
  return FormatNumber(r) + "   " + record.Text(TextField::kModelNumber).substr(0, 13) + "  " +
         record.Text(TextField::kManufacturer).substr(0, 14) + "  " + comment.substr(0, 36);
}

void ShowMatches(Session& s, const RecordFile& file, const std::string& words) {
  // A screenful at most; more words narrow the search.
  constexpr int kMostShown = 18;
  Console& con = s.console;
  const DriverQuery query(words);
  int found = 0;
  s.SetColour(s.state.ListingColour);
  const int count = file.RecordCount();
  for (int r = 1; r <= count; ++r) {
    DriverRecord record;
    if (!file.Read(r, &record).ok() || !query.Matches(record)) continue;
    if (++found <= kMostShown) con.PrintLine(ListingLine(r, record));
  }
  if (found == 0) {
    // Longer than a row: broken between words.
    con.Notice("No driver's manufacturer or model holds those words; type a record number or other words.");
  } else if (found > kMostShown) {
    con.PrintLine("... and " + std::to_string(found - kMostShown) + " more; type more words to narrow the search.");
  }
  s.SetColour(s.state.PromptColour);
}

}  // namespace sono
