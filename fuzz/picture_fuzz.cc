// The number forms: any value in any picture gives the picture's width or
// the "%" overflow form, never a cut value.
#include <cstdint>
#include <cstring>
#include <string>

#include "records/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  float value;
  std::memcpy(&value, data, 4);
  std::string picture;
  for (size_t i = 4; i < size && picture.size() < 12; ++i) picture += (data[i] & 1) ? '#' : '.';
  if (picture.find('.') != picture.rfind('.')) return 0;  // one point at most
  std::string shown = sono::FormatPicture(value, picture);
  if (shown.size() != picture.size() && shown[0] != '%') __builtin_trap();
  std::string standard = sono::FormatNumber(value);
  if (standard.empty() || standard.back() != ' ') __builtin_trap();
  return 0;
}
