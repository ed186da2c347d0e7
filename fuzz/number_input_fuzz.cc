// Typed answers: the parsers never crash, and what they accept is a finite
// single (record numbers within 16 bits); the console's prompts accept or
// refuse any line without looping.
#include <cmath>
#include <cstdint>
#include <string>

#include "console/scripted_console.h"
#include "records/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (auto v = sono::ParseNumber(text)) {
    if (!std::isfinite(*v)) __builtin_trap();
  }
  if (auto r = sono::ParseRecordNumber(text)) {
    if (*r < -32768 || *r > 32767) __builtin_trap();
  }
  sono::ScriptedConsole con({text, "1"});
  float v = con.InputNumber("? ", sono::Ask::kQuestion);
  if (!std::isfinite(v)) __builtin_trap();
  con.Add(text);
  con.InputText("", sono::Ask::kNoQuestion);
  return 0;
}
