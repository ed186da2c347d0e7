#include "sonomain/outputs/results_csv.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/results_csv.h"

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

}  // namespace sono
