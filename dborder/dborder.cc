#include "dborder/dborder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dborder/bubble_order.h"
#include "records/driver_record.h"

namespace sono {

namespace {

std::string KeyText(const SortKey& key, size_t offset) {
  return std::string(reinterpret_cast<const char*>(key.data() + offset), 20);
}
std::string Manufacturer(const SortKey& key) { return KeyText(key, 0); }
std::string ModelNumber(const SortKey& key) { return KeyText(key, 20); }

SortKey KeyOf(const DriverRecord& record) {
  SortKey key;
  const FieldSpan maker = Span(TextField::kManufacturer), model = Span(TextField::kModelNumber);
  std::memcpy(key.data(), record.bytes().data() + maker.offset, maker.width);
  std::memcpy(key.data() + maker.width, record.bytes().data() + model.offset, model.width);
  return key;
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
  con.PrintLine(why);
  con.PrintLine("No sorted copy was written.");
  return 1;
}

// An empty file to build the copy in, replacing what an earlier run left.
Status CreateEmpty(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error("could not create " + path + ": " + std::strerror(errno));
  ::close(fd);
  return Status::Ok();
}

}  // namespace

int RunDborder(Console& con, const SortFiles& files) {
  struct stat st;
  if (::stat(files.database.c_str(), &st) != 0) {
    con.Locate(5, 5);
    return NoCopy(con, errno == ENOENT ? "SPKRLIB was not found."
                                       : "Could not look at SPKRLIB: " + std::string(std::strerror(errno)) + ".");
  }
  RecordFile database;
  if (Status status = database.Open(files.database); !status.ok()) return NoCopy(con, status.message());
  const int sort_count = database.RecordCount();
  const long long partial_bytes = static_cast<long long>(st.st_size) % static_cast<long long>(kRecordSize);

  con.Locate(5, 5);
  con.Print("Your current SPKRLIB file has ");
  con.PrintNumber(sort_count);
  con.PrintLine(" records in it.");
  if (sort_count == 0) {
    con.Locate(7, 5);
    return NoCopy(con, "There is nothing to sort.");
  }

  // Only the two names of each record are kept; the copy reads every
  // record again when it is written.
  std::vector<SortKey> keys;
  keys.reserve(sort_count);
  for (int i = 1; i <= sort_count; ++i) {
    DriverRecord record;
    if (Status status = database.Read(i, &record); !status.ok()) return NoCopy(con, status.message());
    keys.push_back(KeyOf(record));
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

  // The copy is built in full under another name and then takes the place
  // of SPKRLIB.SRT: no record of an older, longer copy can remain, and an
  // interrupted run leaves the old copy as it was.
  const std::string building = files.sorted + ".tmp";
  if (Status status = CreateEmpty(building); !status.ok()) return NoCopy(con, status.message());
  RecordFile copy;
  Status status = copy.Open(building);
  // The copy is written as one change; the rename below makes it the copy.
  if (status.ok()) status = copy.BeginChanges();
  int output_record = 1;
  int last_written = 0;  // sorted position, from 1; 0 while none
  for (int sorted_index = 1; sorted_index <= sort_count && status.ok(); ++sorted_index) {
    DriverRecord record;
    status = database.Read(sorted.order[sorted_index - 1] + 1, &record);
    if (!status.ok() || record.IsDeleted()) continue;
    status = copy.Write(output_record, record);
    if (status.ok()) {
      ++output_record;
      last_written = sorted_index;
    }
  }
  if (status.ok()) status = copy.CommitChanges();
  copy.Close();
  database.Close();
  if (status.ok() && std::rename(building.c_str(), files.sorted.c_str()) != 0) {
    status = Status::Error("could not rename " + building + " to " + files.sorted + ": " + std::strerror(errno));
  }
  // Like the read loop, the write loop leaves only its last record shown.
  if (last_written > 0) {
    const int source = sorted.order[last_written - 1];
    con.Locate(12, 10);
    con.Print("SAVING SORTED RECORD # ");
    con.PrintNumber(last_written);
    con.NewLine();
    con.Locate(14, 1);
    PrintItem(con, "ITEM WRITTEN", source + 1, keys[source]);
  }
  if (!status.ok()) {
    ::unlink(building.c_str());
    return NoCopy(con, status.message());
  }

  con.PrintLine("     Sorting is complete.");
  con.PrintLine();
  con.PrintLine(" Thank you for your support of SONOBUILDER.");
  if (partial_bytes != 0) {
    con.PrintLine(" (The last " + std::to_string(partial_bytes) +
                  " bytes of SPKRLIB, less than a whole record, were left out.)");
  }
  con.Pause(10000);
  return 0;
}

}  // namespace sono
