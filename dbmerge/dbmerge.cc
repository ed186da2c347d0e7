#include "dbmerge/dbmerge.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "records/driver_record.h"
#include "records/locked_file.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr char kTitle[] = "SONOBUILDER Data file update utility. ";
constexpr char kThanks[] = "Thank you for your support of SONOBUILDER.";
constexpr char kUpdateName[] = "DATAUP.DAT";

enum class MergeMode { kAppend, kOverwrite };

// DBMERGE's yes: a single Y or y, nothing else.
bool IsYes(const std::string& answer) { return answer == "Y" || answer == "y"; }

std::string UpdateFilePath(const std::string& update_path, const std::string& base_dir) {
  std::string name = update_path + kUpdateName;
  if (base_dir.empty() || name.front() == '/') return name;
  return base_dir + "/" + name;
}

// Where the update file is: asked until the user confirms what was typed.
std::string AskUpdatePath(Console& con) {
  for (;;) {
    con.Clear();
    con.Locate(1, 10);
    con.PrintLine(kTitle);
    con.Locate(4, 1);
    con.PrintLine("Enter the full path (with last \\--A:\\wfr\\) to the DATAUP.DAT");
    con.Locate(5, 1);
    con.PrintLine("File which contains the NEW SPKRLIB parameters.");
    con.Locate(7, 13);
    std::string path = con.InputText("", Ask::kQuestion);
    con.Locate(10, 1);
    con.PrintLine("I took that to be " + (path.empty() ? std::string("the DOS Default drive & directory.") : path));
    con.Locate(12, 1);
    if (IsYes(con.InputText("Is this correct (Y/N) ", Ask::kQuestion))) return path;
  }
}

// Why a file cannot take part in a merge, or nothing. The tool counts records
// by the file length, so a missing file, a partial last record and (for the
// update file) an empty one are refused before anything is written.
std::optional<std::string> FileProblem(const std::string& path, const std::string& shown_as, bool need_records) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return shown_as + " was not found.";
    return "Could not look at " + shown_as + ": " + std::strerror(errno) + ".";
  }
  if (std::optional<std::string> partial = PartialRecordProblem(shown_as, static_cast<uint64_t>(st.st_size))) {
    return *partial + ".";
  }
  if (need_records && st.st_size == 0) return shown_as + " holds no records.";
  return std::nullopt;
}

void ShowProblem(Console& con, const std::string& message) {
  con.Locate(5, 5);
  con.PrintWrapped(message);
  con.NewLine();
  con.NewLine();
  con.Column(5);
  con.PrintLine("Nothing was changed.");
}

// The counts and the menu; the answer, already checked to lie in 0..3.
float CountsAndMenu(Console& con, const RecordFile& database, const RecordFile& update) {
  con.Locate(5, 5);
  con.PrintLine("Your current SPKRLIB file has " + FormatNumber(database.RecordCount()) + " records in it.");
  con.Locate(7, 5);
  con.PrintLine("The NEW DATAUP.DAT  file has " + FormatNumber(update.RecordCount()) + " records in it.");
  con.Locate(10, 10);
  con.PrintLine("Choose one on the following...");
  con.Locate(12, 17);
  con.PrintLine("(1) . . . APPEND new records onto the end of");
  con.Locate(13, 17);
  con.PrintLine("                 your existing SPKRLIB file.");
  con.Locate(15, 17);
  con.PrintLine("(2) . . . OVERWRITE your old records with ");
  con.Locate(16, 17);
  con.PrintLine("                 the new data.");
  con.Locate(18, 17);
  con.PrintLine("(3) . . . QUIT to DOS.");
  for (;;) {
    con.Locate(20, 10);
    const float choice = con.InputNumber("Your choice   (3)   ==> ", Ask::kQuestion);
    if (choice >= 0 && choice <= 3) return choice;
    // Asked again at the same place: blank the refused answer first.
    con.Locate(20, 10);
    con.Print(std::string(Console::kCols - 9, ' '));
  }
}

// True when the user insists on overwriting; either way the screen is
// cleared after the reply and its pause.
bool ConfirmOverwrite(Console& con) {
  std::string answer;
  do {
    con.Locate(21, 1);
    answer = con.InputText(" ARE YOU ABSOLUTLY SURE YOU WANT TO DO THIS? (Y/N) ", Ask::kQuestion);
  } while (answer.empty());
  const bool yes = IsYes(answer);
  if (yes) {
    con.Locate(22, 1);
    con.PrintLine("    OK, only since you are so persistant!");
  } else {
    con.Locate(22, 33);
    con.PrintLine("I thought so!");
  }
  con.Pause(5000);
  con.Clear();
  return yes;
}

// What the merge did with one record of the update file.
struct MergeStep {
  int source_record;
  int target_record;  // where it went; 0 when skipped
  int last_searched;  // the append's search: the last old record it read
};

// The first record (from 1) of each model number among `count` records, found
// by an open-addressing table of record numbers: one array, no allocation per
// model.
class FirstRecordOf {
 public:
  FirstRecordOf(const char* records, int count) : records_(records) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(count)) capacity *= 2;
    slots_.assign(capacity, 0);
    for (int r = 1; r <= count; ++r) {
      const std::string_view model = Model(r);
      size_t i = Hash(model) & (capacity - 1);
      while (slots_[i] != 0 && Model(slots_[i]) != model) i = (i + 1) & (capacity - 1);
      if (slots_[i] == 0) slots_[i] = r;  // the first one stays
    }
  }
  // 0 when no record has it.
  int Find(std::string_view model) const {
    size_t i = Hash(model) & (slots_.size() - 1);
    while (slots_[i] != 0 && Model(slots_[i]) != model) i = (i + 1) & (slots_.size() - 1);
    return slots_[i];
  }

 private:
  static size_t Hash(std::string_view text) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  std::string_view Model(int r) const {
    const FieldSpan span = Span(TextField::kModelNumber);
    return std::string_view(records_ + static_cast<size_t>(r - 1) * kRecordSize + span.offset, span.width);
  }
  const char* records_;
  std::vector<int> slots_;
};

// The merge on the database as it is now (`current`, under the file's lock),
// as the pieces of the new file: the update's records appended after the
// database's own (new model numbers only) or written over them from record 1
// on.
Status Merge(std::string_view current, std::string_view update, MergeMode mode,
             std::vector<std::string_view>* pieces, std::vector<MergeStep>* steps) {
  if (std::optional<std::string> partial = PartialRecordProblem("SPKRLIB", current.size())) {
    return Status::Error(*partial);
  }
  const bool append = mode == MergeMode::kAppend;
  const int database_count = static_cast<int>(current.size() / kRecordSize);
  const int update_count = static_cast<int>(update.size() / kRecordSize);
  const FieldSpan model = Span(TextField::kModelNumber);
  steps->clear();
  steps->reserve(static_cast<size_t>(update_count));
  pieces->clear();
  if (!append) {
    // The update's records over the first ones, the rest as they were.
    for (int r = 1; r <= update_count; ++r) {
      pieces->push_back(update.substr(static_cast<size_t>(r - 1) * kRecordSize, kRecordSize));
      steps->push_back(MergeStep{r, r, 0});
    }
    if (database_count > update_count) pieces->push_back(current.substr(update.size()));
    return Status::Ok();
  }
  // The model numbers the database had before the merge: the search never
  // looks at records this merge adds, so two equal new models are both
  // appended. Each maps to the first record that holds it, where the
  // record-by-record search would stop.
  const FirstRecordOf first_record_of(current.data(), database_count);
  pieces->push_back(current);
  int target_record = database_count + 1;
  for (int source_record = 1; source_record <= update_count; ++source_record) {
    const std::string_view record = update.substr(static_cast<size_t>(source_record - 1) * kRecordSize, kRecordSize);
    MergeStep step{source_record, 0, 0};
    if (database_count > 0) {
      const int found = first_record_of.Find(record.substr(model.offset, model.width));
      step.last_searched = found == 0 ? database_count : found;
      if (found != 0) {
        steps->push_back(step);
        continue;
      }
    }
    pieces->push_back(record);
    step.target_record = target_record++;
    steps->push_back(step);
  }
  return Status::Ok();
}

// The pauses of an append add up to at most about one second (25,000 counts
// on a terminal), however many records it writes.
constexpr long kPausePerRecord = 4000;
constexpr long kPausesInAll = 25000;

// What the screen shows of one step of a merge: the record read, and where
// it went or that it was skipped. `searched`: an append to a database that
// holds records, which looks for the model first; `written_at` is the
// record it appends at.
void ShowMergeStep(Console& con, const MergeStep& step, bool searched, int written_at) {
  con.Locate(11, 41);
  con.PrintLine(std::string(41, ' '));
  con.Locate(11, 20);
  con.PrintLine("Reading NEW record # " + FormatNumber(step.source_record));
  if (searched) {
    // The search shows its position at every record it reads; only the
    // last one searched stays on the screen, so only that one is printed.
    con.Locate(5, 5);
    con.PrintLine("Appending at Record # : " + FormatNumber(written_at));
    con.Locate(6, 5);
    con.PrintLine("Searching for identical model #'s in OLD file at " + FormatNumber(step.last_searched));
    if (step.target_record == 0) {
      con.Locate(13, 20);
      con.PrintLine("The NEW Record " + FormatNumber(step.source_record) + " was skipped due to redundancy.");
      return;
    }
  }
  con.Locate(11, 46);
  con.PrintLine("Writing to record # " + FormatNumber(step.target_record));
}

// The merge is one change of the database file, made under its lock on the
// records it holds now; it reaches the file as a whole, or not at all, so a
// merge that fails or is stopped leaves the database as it was. The screen
// then shows the merge record by record.
int MergeRecords(Console& con, const std::string& database_path, const std::string& update_path, MergeMode mode) {
  const bool append = mode == MergeMode::kAppend;
  std::vector<MergeStep> steps;
  int database_count = 0;
  std::string update;
  Status failure = ReadWholeFile(update_path, &update);
  if (failure.ok()) {
    update.resize(update.size() / kRecordSize * kRecordSize);
    failure = ChangeFileInPieces(database_path, [&](std::string_view current, std::vector<std::string_view>* pieces) {
      database_count = static_cast<int>(current.size() / kRecordSize);
      return Merge(current, update, mode, pieces, &steps);
    });
  }
  int added_count = 0;
  if (failure.ok()) {
    for (const MergeStep& step : steps) added_count += step.target_record > 0;
  } else {
    steps.clear();
  }
  const long pause = added_count > 0 ? std::min(kPausePerRecord, kPausesInAll / added_count) : 0;

  // The screen follows the merge at most every kShowEvery: a step between
  // two updates is not shown. The last step is always shown, and so is the
  // last one skipped (its line stays on the screen), so that the screen
  // ends as it would after every step.
  constexpr auto kShowEvery = std::chrono::milliseconds(50);
  size_t last_skipped = steps.size();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (append && database_count > 0 && steps[i].target_record == 0) last_skipped = i;
  }
  auto shown_at = std::chrono::steady_clock::now() - kShowEvery;
  int next_target = database_count + 1;  // where an append writes next
  for (size_t i = 0; i < steps.size(); ++i) {
    const MergeStep& step = steps[i];
    const int written_at = next_target;
    if (step.target_record > 0) next_target = step.target_record + 1;
    const auto now = std::chrono::steady_clock::now();
    const bool shown = i + 1 == steps.size() || i == last_skipped || now - shown_at >= kShowEvery;
    if (shown) {
      shown_at = now;
      ShowMergeStep(con, step, append && database_count > 0, written_at);
    }
    if (step.target_record == 0) continue;
    // Every record written pauses, shown or not: the pauses keep their sum.
    if (append) con.Pause(pause);
    if (shown) {
      con.Locate(11, 46);
      con.PrintLine(std::string(25, ' '));
    }
  }
  con.Locate(15, 1);
  con.PrintLine(std::string(61, ' '));
  con.Locate(15, 19);
  con.PrintLine(FormatNumber(added_count) + " Records have been added to your SPKRLIB file.");
  if (!failure.ok()) {
    con.Locate(17, 1);
    con.PrintWrapped("The merge stopped: " + failure.message() + "; nothing was changed.");
    con.NewLine();
  }
  con.Locate(20, 19);
  con.PrintLine(kThanks);
  return failure.ok() ? 0 : 1;
}

}  // namespace

int RunDbmerge(Console& con, const MergeFiles& files) {
  const std::string update_path = UpdateFilePath(AskUpdatePath(con), files.base_dir);

  con.Clear();
  con.Locate(1, 10);
  con.PrintLine(kTitle);
  std::optional<std::string> problem = FileProblem(files.database, "Your SPKRLIB file", false);
  if (!problem) problem = FileProblem(update_path, "The update file " + update_path, true);
  RecordFile database, update;
  if (!problem) {
    Status status = database.Open(files.database);
    if (status.ok()) status = update.Open(update_path);
    if (!status.ok()) problem = status.message();
  }
  if (problem) {
    ShowProblem(con, *problem);
    return 1;
  }

  for (;;) {
    const float choice = CountsAndMenu(con, database, update);
    if (choice == 0 || choice == 3) {
      con.Clear();
      con.Locate(2, 1);
      con.PrintLine(kThanks);
      return 0;
    }
    if (choice == 1) {
      con.Clear();
      return MergeRecords(con, files.database, update_path, MergeMode::kAppend);
    }
    if (choice != 2) return 0;  // a fraction: the program ends at once, silently
    if (ConfirmOverwrite(con)) return MergeRecords(con, files.database, update_path, MergeMode::kOverwrite);
  }
}

}  // namespace sono
