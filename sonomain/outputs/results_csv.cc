#include "sonomain/outputs/results_csv.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/number_format.h"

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
  const std::string text = ResultsCsvText(d);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::ferror(f) == 0;
  int err = errno;
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (ok && std::rename(temp.data(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(temp.data());
    return failed(err);
  }
  return Status::Ok();
}

std::string ResultsCsvText(const DesignState& d) {
  std::string out = "frequency_hz,response_db,max_spl_db,max_power_w,vent_flow\n";
  for (int i = 10; i < kResultSize; ++i) {
    out += ShortestNumber(d.FrequencyHz[i]) + "," + ShortestNumber(d.RelativeResponseDb[i]) + "," +
           ShortestNumber(d.MaxSplDb[i]) + "," + ShortestNumber(d.MaxInputPowerW[i]) + "," +
           ShortestNumber(d.VentFlow[i]) + "\n";
  }
  return out;
}

}  // namespace sono
