// MBF: every 4 bytes decode to a finite single; a value that encodes comes
// back exactly.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "records/mbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  float v = sono::DecodeMbf(data);
  if (!std::isfinite(v)) __builtin_trap();
  if (auto bytes = sono::EncodeMbf(v)) {
    if (sono::DecodeMbf(bytes->data()) != v) __builtin_trap();
  }
  float f;
  std::memcpy(&f, data, 4);
  if (auto bytes = sono::EncodeMbf(f)) {
    if (sono::DecodeMbf(bytes->data()) != f && !(f == 0)) __builtin_trap();
  }
  return 0;
}
