#include "sonomain/outputs/results_csv.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sono {

Status WriteResultsCsv(const DesignState& d, const std::string& path) {
  std::vector<char> temp(path.begin(), path.end());
  const char kSuffix[] = ".XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof kSuffix);
  int fd = mkstemp(temp.data());
  auto failed = [&](int err) {
    return Status::Error("Cannot write the results file " + path + ": " + std::strerror(err) + ".");
  };
  if (fd < 0) return failed(errno);
  std::FILE* f = fdopen(fd, "w");
  if (!f) {
    int err = errno;
    close(fd);
    unlink(temp.data());
    return failed(err);
  }
  std::fputs("frequency_hz,relative_response_db,max_spl_db,max_input_power_w,vent_flow\n", f);
  for (int i = 10; i < kResultSize; ++i) {
    std::fprintf(f, "%.9g,%.9g,%.9g,%.9g,%.9g\n", d.FrequencyHz[i], d.RelativeResponseDb[i], d.MaxSplDb[i],
                 d.MaxInputPowerW[i], d.VentFlow[i]);
  }
  bool ok = std::ferror(f) == 0;
  int err = errno;
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (ok && std::rename(temp.data(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(temp.data());
    return failed(err);
  }
  return Status::Ok();
}

}  // namespace sono
