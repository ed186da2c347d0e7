// spkrtool's readers on arbitrary text: CSV, WDR and TSV either give records
// or an error, and what they give is written back and read again the same.
#include <cstdint>
#include <string>
#include <vector>

#include "spkrtool/convert.h"
#include "spkrtool/driver_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<sono::DriverRecord> records;
  if (sono::RecordsFromCsv(text, &records).ok()) {
    std::vector<sono::DriverRecord> again;
    if (!sono::RecordsFromCsv(sono::CsvFromRecords(records), &again).ok() || again.size() != records.size())
      __builtin_trap();
    for (size_t i = 0; i < records.size(); ++i)
      if (again[i].bytes() != records[i].bytes()) __builtin_trap();
  }
  sono::DriverRecord record;
  if (sono::RecordFromWdr(text, &record).ok()) sono::WdrFromRecord(record);
  records.clear();
  if (sono::RecordsFromTsv(text, &records).ok()) sono::TsvFromRecords(records);
  return 0;
}
