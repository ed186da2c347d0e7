#include "sonoweb/driver_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "model/driver_values.h"
#include "records/driver_search.h"
#include "records/locked_file.h"
#include "model/simulation.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

// The server's own writers take turns, so that a burst of them does not
// poll the file lock against other programs. Each waits for the lock at
// most kLockWait from its start, or from the last time one of the server's
// writers got the lock, whichever is later: behind writers that get through
// it waits its turn, behind a lock that another program holds all of them
// give up within the same five seconds.
std::mutex write_mutex;
std::chrono::steady_clock::time_point last_lock_taken;  // under write_mutex

class WriteTurn {
 public:
  WriteTurn()
      : start_(std::chrono::steady_clock::now()),
        turn_(write_mutex),
        until_(std::max(start_, last_lock_taken) + kLockWait) {}
  ~WriteTurn() {
    if (until_.took_lock()) last_lock_taken = std::chrono::steady_clock::now();
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
  std::unique_lock<std::mutex> turn_;
  LockWaitUntil until_;
};

// sonomain reaches records 1 to 998 (999 is its quit answer).
constexpr int kMaxDatabaseDrivers = 998;

Status OpenExisting(const std::string& database, RecordFile* file) {
  if (!std::filesystem::exists(database)) return Status::Error("the driver database " + database + " does not exist");
  return file->Open(database);
}

}  // namespace

namespace {

// What tells one state of the file from another: a rename into place (as
// every writer here does) gives a new inode, a write in place a new size or
// time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{}, changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// Record r of a whole file's bytes.
DriverRecord RecordAt(std::string_view bytes, int r) {
  std::array<uint8_t, kRecordSize> record;
  std::memcpy(record.data(), bytes.data() + static_cast<size_t>(r - 1) * kRecordSize, kRecordSize);
  return DriverRecord(record);
}

FileStamp StampOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// The file's records and the numbers of those not deleted, as one search
// needs them (the words are matched on the record bytes themselves).
struct DriverIndex {
  std::string path;
  FileStamp stamp;
  // A file changed within the file system's clock tick of its reading may
  // change again with the same stamp: such an index serves one search only.
  bool trusted = false;
  std::string bytes;
  std::vector<int> live;
};

std::mutex index_mutex;
std::mutex build_mutex;
std::shared_ptr<const DriverIndex> current_index;

// The whole file in one read, indexed; the stamp is the one the bytes were
// read under.
Status BuildIndex(const std::string& database, DriverIndex* index) {
  const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error("could not open " + database + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Status::Error("could not read " + database + ": " + std::strerror(errno));
  }
  index->path = database;
  index->stamp = StampOf(st);
  index->bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < index->bytes.size()) {
    const ssize_t n = ::pread(fd, index->bytes.data() + got, index->bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != index->bytes.size()) return Status::Error("could not read " + database + ": it changed while read");
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  index->trusted = now.tv_sec - st.st_mtim.tv_sec >= 2 && now.tv_sec - st.st_ctim.tv_sec >= 2;
  const int count = static_cast<int>(index->bytes.size() / kRecordSize);
  index->live.reserve(static_cast<size_t>(count));
  for (int r = 1; r <= count; ++r) {
    if (!RecordAt(index->bytes, r).IsDeleted()) index->live.push_back(r);
  }
  return Status::Ok();
}

// The index of the file as it is now: the one kept while the file's stamp is
// the same, a new one otherwise; none for a missing file.
Status IndexOf(const std::string& database, std::shared_ptr<const DriverIndex>* out) {
  out->reset();
  struct stat st;
  if (::stat(database.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Error("could not read " + database + ": " + std::strerror(errno));
  }
  const FileStamp stamp = StampOf(st);
  auto kept = [&] {
    std::lock_guard<std::mutex> lock(index_mutex);
    if (current_index && current_index->trusted && current_index->path == database && current_index->stamp == stamp) {
      *out = current_index;
    }
    return *out != nullptr;
  };
  if (kept()) return Status::Ok();
  // One search reads the file; the others wait for its index.
  std::lock_guard<std::mutex> building(build_mutex);
  if (kept()) return Status::Ok();
  auto index = std::make_shared<DriverIndex>();
  if (Status status = BuildIndex(database, index.get()); !status.ok()) return status;
  std::lock_guard<std::mutex> lock(index_mutex);
  current_index = index;
  *out = std::move(index);
  return Status::Ok();
}

}  // namespace

Status SearchDrivers(const std::string& database, const std::string& query, int offset, int limit, DriverPage* page) {
  page->drivers.clear();
  page->total = 0;
  std::shared_ptr<const DriverIndex> index;
  if (Status status = IndexOf(database, &index); !status.ok()) return status;
  if (!index) return Status::Ok();
  page->partial = PartialRecordProblem(database, index->bytes.size());
  const DriverQuery words(query);
  const auto* records = reinterpret_cast<const uint8_t*>(index->bytes.data());
  for (const int number : index->live) {
    if (!words.Matches(records + static_cast<size_t>(number - 1) * kRecordSize)) continue;
    if (page->total >= offset && static_cast<int>(page->drivers.size()) < limit) {
      page->drivers.push_back({number, RecordAt(index->bytes, number)});
    }
    ++page->total;
  }
  return Status::Ok();
}

Status ReadDriverRecord(const std::string& database, int n, DriverRecord* record, bool* missing) {
  *missing = false;
  RecordFile file;
  if (!std::filesystem::exists(database)) {
    *missing = true;
    return Status::Error("there is no record " + std::to_string(n) + ": the database " + database + " does not exist");
  }
  if (Status status = file.Open(database); !status.ok()) return status;
  const int count = file.RecordCount();
  if (n < 1 || n > count) {
    *missing = true;
    return Status::Error("there is no record " + std::to_string(n) + ": the database holds " +
                         (count == 0 ? std::string("no records") : "records 1 to " + std::to_string(count)));
  }
  return file.Read(n, record);
}

std::optional<RequestError> StoreDriver(const std::string& database, const DriverRequest& in, int* number) {
  if (in.model.empty()) return RequestError{"driver.model", "driver.model is missing (the model number)"};
  if (in.manufacturer.empty()) return RequestError{"driver.manufacturer", "driver.manufacturer is missing"};
  if (in.count != 1) return RequestError{"driver.drivers", "driver.drivers must be 1: a record holds one driver"};
  DriverRecord record;
  record.SetText(TextField::kModelNumber, in.model);
  record.SetText(TextField::kManufacturer, in.manufacturer);
  record.SetText(TextField::kComment, in.comment);
  // Litres as sonomain's store screen takes them.
  auto single = [](std::optional<double> v, float absent) { return v ? static_cast<float>(*v) : absent; };
  const float vas_ft3 = in.vas_l ? single(in.vas_l, 0) * kStoreLitresToFt3 : single(in.vas_ft3, 0);
  const float xmax_in = in.xmax_mm ? single(in.xmax_mm, 0) * kMmToIn : single(in.xmax_in, 0);
  const float qes = single(in.qes, 0), qms = single(in.qms, 0);
  const struct {
    NumberField field;
    float value;
    const char* name;
  } kNumbers[] = {
      {NumberField::kFs, single(in.fs_hz, 0), "driver.fs_hz"},
      {NumberField::kVasFt3, vas_ft3, in.vas_l ? "driver.vas_l" : "driver.vas_ft3"},
      {NumberField::kQes, qes, "driver.qes"},
      {NumberField::kQms, qms, "driver.qms"},
      {NumberField::kPowerRating, single(in.power_w, 75), "driver.power_w"},
      {NumberField::kRe, single(in.re_ohm, 5.5f), "driver.re_ohm"},
      {NumberField::kXmaxIn, xmax_in, in.xmax_mm ? "driver.xmax_mm" : "driver.xmax_in"},
      {NumberField::kPistonDiameterIn, single(in.piston_diameter_in, 9.5f), "driver.piston_diameter_in"},
      {NumberField::kQts, in.qts ? single(in.qts, 0) : QtsFromQesQms(qes, qms), "driver.qts"},
  };
  for (const auto& n : kNumbers) {
    if (!record.SetNumber(n.field, n.value).ok()) {
      return RequestError{n.name, std::string(n.name) + " " + NumberDigits(n.value) +
                                      " cannot be kept in the driver file; nothing was stored"};
    }
  }
  for (const FieldValue& v : kNewRecordAlignment) {
    if (!record.SetNumber(v.field, v.value).ok()) return RequestError{"", "the new record's alignment cannot be set"};
  }
  WriteTurn turn;
  RecordFile file;
  if (Status status = file.Open(database); !status.ok()) return RequestError{"", status.message()};
  // At the real end of the file as it is under its lock.
  if (Status status = file.Append(record, number, kMaxDatabaseDrivers); !status.ok()) {
    return RequestError{"", status.message() + "; nothing was stored"};
  }
  return std::nullopt;
}

std::optional<RequestError> SaveAlignment(const std::string& database, int n, const DesignState& d) {
  const struct {
    NumberField field;
    float value;
  } kFields[] = {
      {NumberField::kVb, d.Vb},
      {NumberField::kFb, d.Fb},
      {NumberField::kSystemOrder, d.SystemOrder},
      {NumberField::kEqFrequency, d.EqFrequency},
      {NumberField::kEqDamping, d.EqDamping},
  };
  WriteTurn turn;
  RecordFile file;
  if (Status status = OpenExisting(database, &file); !status.ok()) return RequestError{"", status.message()};
  if (n < 1 || n > file.RecordCount()) return RequestError{"record", "there is no record " + std::to_string(n)};
  // Only the five fields change, in the record as it is in the file now.
  std::optional<RequestError> refused;
  Status status = file.Update(n, [&](DriverRecord* record) {
    DriverRecord changed = *record;
    for (const auto& f : kFields) {
      if (!changed.SetNumber(f.field, f.value).ok()) {
        refused = RequestError{
            "design", "the value " + NumberDigits(f.value) + " cannot be kept in the driver file; nothing was saved"};
        return Status::Error(refused->message);
      }
    }
    *record = changed;
    return Status::Ok();
  });
  if (refused) return refused;
  if (!status.ok()) return RequestError{"", status.message() + "; nothing was saved"};
  return std::nullopt;
}

}  // namespace sono
