#include "dborder/dborder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "dborder/bubble_order.h"
#include "records/driver_record.h"
#include "records/locked_file.h"

namespace sono {

namespace {

std::string KeyText(const SortKey& key, size_t offset) {
  return std::string(reinterpret_cast<const char*>(key.data() + offset), 20);
}
std::string Manufacturer(const SortKey& key) { return KeyText(key, 0); }
std::string ModelNumber(const SortKey& key) { return KeyText(key, 20); }

SortKey KeyOf(const char* record) {
  SortKey key;
  const FieldSpan maker = Span(TextField::kManufacturer), model = Span(TextField::kModelNumber);
  std::memcpy(key.data(), record + maker.offset, maker.width);
  std::memcpy(key.data() + maker.width, record + model.offset, model.width);
  return key;
}

// "DELETE" at the start of the model number or the manufacturer.
bool IsDeleted(const char* record) {
  for (TextField field : {TextField::kModelNumber, TextField::kManufacturer}) {
    if (std::memcmp(record + Span(field).offset, "DELETE", 6) == 0) return true;
  }
  return false;
}

// "ITEM BEING READ" and "ITEM WRITTEN": the label, the number right after
// it, then the two names in the next print zones.
void PrintItem(Console& con, const char* label, int number, const SortKey& key) {
  con.Print(label);
  con.PrintNumber(number);
  con.NextZone();
  con.Print(Manufacturer(key));
  con.NextZone();
  con.PrintLine(ModelNumber(key));
}

// Printed where the cursor stands, like the tool's other lines.
int NoCopy(Console& con, const std::string& why) {
  con.PrintWrapped(why);
  con.NewLine();
  con.PrintLine("No sorted copy was written.");
  return 1;
}

}  // namespace

int RunDborder(Console& con, const SortFiles& files) {
  // The whole database in one read; the records are sorted and written from
  // it, so each is read once.
  struct stat st;
  if (::stat(files.database.c_str(), &st) != 0) {
    con.Locate(5, 5);
    return NoCopy(con, errno == ENOENT ? "SPKRLIB was not found."
                                       : "Could not look at SPKRLIB: " + std::string(std::strerror(errno)) + ".");
  }
  std::string database;
  if (Status status = ReadWholeFile(files.database, &database); !status.ok()) return NoCopy(con, status.message());
  const int sort_count = static_cast<int>(database.size() / kRecordSize);
  const std::optional<std::string> partial = PartialRecordProblem("SPKRLIB", database.size());
  auto record_at = [&](int index) { return database.data() + static_cast<size_t>(index) * kRecordSize; };

  con.Locate(5, 5);
  con.Print("Your current SPKRLIB file has ");
  con.PrintNumber(sort_count);
  con.PrintLine(" records in it.");
  if (sort_count == 0) {
    con.Locate(7, 5);
    return NoCopy(con, "There is nothing to sort.");
  }

  std::vector<SortKey> keys(static_cast<size_t>(sort_count));
  std::vector<bool> deleted(static_cast<size_t>(sort_count));
  for (int i = 0; i < sort_count; ++i) {
    keys[static_cast<size_t>(i)] = KeyOf(record_at(i));
    deleted[static_cast<size_t>(i)] = IsDeleted(record_at(i));
  }
  // The read loop shows every record it reads on the same line; the last one
  // is what stays, so only that is printed.
  con.Locate(3, 3);
  con.PrintLine("SPKRLIB BUBBLE SORT");
  con.Locate(5, 1);
  PrintItem(con, "ITEM BEING READ", sort_count, keys.back());
  con.Locate(5, 20);
  con.PrintLine("  IS THE END OF FILE.                      ");

  const BubbleOrder sorted = OrderLikeBubbleSort(keys);
  // The bubble sort shows its state after every comparison; the screen is
  // left with that of the last comparison of the last pass, which exchanged
  // nothing. One record means no comparison and nothing shown.
  if (sort_count > 1) {
    con.Locate(10, 40);
    con.PrintLine("SWAPPING RECORDS");
    con.Locate(10, 10);
    con.Print("SWAP? ");
    con.PrintNumber(0);
    con.Print("PASS # ");
    con.PrintNumber(sorted.passes);
    con.NewLine();
    con.Locate(10, 40);
    con.PrintLine(std::string(17, ' '));
  }

  // The sorted copy, its records written straight from the database's bytes
  // as one change: it replaces SPKRLIB.SRT whole, so no record of an older,
  // longer copy can remain, and a run that fails or is stopped leaves the old
  // copy as it was.
  std::vector<std::string_view> copy;
  copy.reserve(static_cast<size_t>(sort_count));
  int last_written = 0;  // sorted position, from 1; 0 while none
  for (int sorted_index = 1; sorted_index <= sort_count; ++sorted_index) {
    const int source = sorted.order[static_cast<size_t>(sorted_index - 1)];
    if (deleted[static_cast<size_t>(source)]) continue;
    copy.emplace_back(record_at(source), kRecordSize);
    last_written = sorted_index;
  }
  const Status status = ReplaceFileInPieces(files.sorted, copy);
  // Like the read loop, the write loop leaves only its last record shown.
  if (last_written > 0) {
    const int source = sorted.order[static_cast<size_t>(last_written - 1)];
    con.Locate(12, 10);
    con.Print("SAVING SORTED RECORD # ");
    con.PrintNumber(last_written);
    con.NewLine();
    con.Locate(14, 1);
    PrintItem(con, "ITEM WRITTEN", source + 1, keys[static_cast<size_t>(source)]);
  }
  if (!status.ok()) return NoCopy(con, status.message());

  con.PrintLine("     Sorting is complete.");
  con.PrintLine();
  con.PrintLine(" Thank you for your support of SONOBUILDER.");
  if (partial) {
    con.Print(" ");
    con.PrintWrapped("(" + *partial + ", which was left out.)");
    con.NewLine();
  }
  con.Pause(10000);
  return 0;
}

}  // namespace sono
