// Finding drivers by name: the words of a query, each of which must be in
// the record's manufacturer or its model number, case ignored (ASCII
// letters; other bytes compare as they are). An empty query takes every
// record.
#ifndef RECORDS_DRIVER_SEARCH_H_
#define RECORDS_DRIVER_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/driver_record.h"

namespace sono {

class DriverQuery {
 public:
  // The words of `text`, split at blanks and tabs.
  explicit DriverQuery(std::string_view text);

  bool empty() const { return words_.empty(); }
  const std::vector<std::string>& words() const { return words_; }

  // `record` is the 193 bytes of one record, as read or mapped from a file.
  bool Matches(const uint8_t* record) const;
  bool Matches(const DriverRecord& record) const { return Matches(record.bytes().data()); }

 private:
  std::vector<std::string> words_;  // folded to lower case
};

}  // namespace sono

#endif  // RECORDS_DRIVER_SEARCH_H_
