// The API's routes on arbitrary bodies: every answer is a status with a JSON
// object (a curve file's text when it is made), a refusal (400) names its error, and no body crashes a route. The
// first byte picks the route; the database is one typed driver, and writes
// aim at a folder that does not exist, so nothing is written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sonoweb/api.h"

namespace {

const std::string& Database() {
  static const std::string path = [] {
    std::string p = "/tmp/sono-fuzz-sonoweb-" + std::to_string(getpid());
    sono::ApiResponse r = sono::StoreDriverRoute(
        p, R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2, "model": "F", "manufacturer": "Z"}})");
    if (r.status != 201) __builtin_trap();
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& db = Database();
  const std::string nowhere = "/nonexistent-sono-fuzz/SPKRLIB";
  sono::ApiResponse r;
  switch (data[0] % 9) {
    case 0:
      r = sono::Simulate(db, body);
      break;
    case 1:
      r = sono::Ideal(db, body);
      break;
    case 2:
      r = sono::VentLengths(db, body);
      break;
    case 3:
      r = sono::StoreDriverRoute(nowhere, body);
      break;
    case 4:
      r = sono::SaveAlignmentRoute(db + ".missing", "1", body);
      break;
    case 5:
      r = sono::GetDriver(db, body);
      break;
    case 6:
      r = sono::FitRoute(body);
      break;
    case 7:
      // A file's text, not JSON, when it is made.
      r = sono::CurveFileRoute(db, body, sono::CurveKind::kImpedance);
      if (r.status == 200) return r.body.starts_with("* ") ? 0 : (__builtin_trap(), 0);
      break;
    default:
      r = sono::ListDrivers(db, std::string(body));
      break;
  }
  const nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
  if (!answer.is_object()) __builtin_trap();
  if (r.status == 400 && !answer["error"].is_string()) __builtin_trap();
  if (r.status == 200 && answer.contains("error")) __builtin_trap();
  return 0;
}
