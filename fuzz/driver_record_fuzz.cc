// The record reader on arbitrary files: whole records only, every field
// readable, a record written back unchanged keeps its bytes.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "records/driver_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/sono-fuzz-record-" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  sono::RecordFile file;
  if (!file.Open(path).ok()) return 0;
  int count = file.RecordCount();
  if (count != static_cast<int>(size / sono::kRecordSize)) __builtin_trap();
  sono::DriverRecord record;
  if (file.Read(count + 1, &record).ok() || file.Read(0, &record).ok()) __builtin_trap();
  for (int r = 1; r <= count && r <= 4; ++r) {
    if (!file.Read(r, &record).ok()) __builtin_trap();
    for (auto field : {sono::NumberField::kFs, sono::NumberField::kQts, sono::NumberField::kEqDamping}) {
      if (!std::isfinite(record.Number(field))) __builtin_trap();
    }
    if (record.Text(sono::TextField::kComment).size() != 40) __builtin_trap();
    sono::DriverRecord before = record;
    if (!file.Replace(r, record).ok()) __builtin_trap();
    if (!file.Read(r, &record).ok() || record.bytes() != before.bytes()) __builtin_trap();
  }
  file.Close();
  return 0;
}
