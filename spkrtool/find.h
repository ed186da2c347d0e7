// Finding drivers in a driver file by words of their maker or model, so a
// user knows which record number to load in sonomain.
//
// A record matches when every word of the query is in its Manufacturer or
// its ModelNumber, ASCII letters compared without regard to case (the
// search of sonomain and sonoweb, records/driver_search.h). Records marked
// deleted ("DELETE" at the start of the model or the maker) are found like
// any other: sonomain lists and loads them too.
#ifndef SPKRTOOL_FIND_H_
#define SPKRTOOL_FIND_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/driver_record.h"
#include "records/driver_search.h"
#include "records/status.h"

namespace sono {

struct FoundDriver {
  size_t number;  // from 1, in file order
  DriverRecord record;
};

// The records of `bytes` (the whole records of a driver file, as mapped or
// read) that `query` matches, scanned in place; an empty query matches
// every record.
std::vector<FoundDriver> FindDrivers(std::string_view bytes, const DriverQuery& query);

// A table of the found records: a header line naming the columns and their
// units (record number, maker, model, Fs, Qts, Vas, Xmax; the units sonomain
// shows), then one line per record. Every column is as wide as its widest
// entry, texts left-aligned, numbers right-aligned. The Qts is the stored
// one, or the one computed from Qes and Qms when the record holds 0. Bytes
// of the texts are shown as the terminal shows them (code page 437, UTF-8).
// A record whose numbers cannot be designed with says why after its line.
std::string FoundDriversTable(const std::vector<FoundDriver>& found);

// The driver file at `path` mapped into memory, read-only, for as long as
// this object lives. An empty file maps to no bytes.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Status Open(const std::string& path);
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace sono

#endif  // SPKRTOOL_FIND_H_
