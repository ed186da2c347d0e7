#include "records/standard_output.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sono {

namespace {

const char* watched_program = nullptr;
int first_error = 0;  // of a write whose failure was seen as it happened

// Why writes to standard output failed, when it was not seen at the time.
int ProbeError() {
  // Zero bytes write nothing anywhere, but a full device refuses even them.
  if (::write(STDOUT_FILENO, "", 0) < 0) return errno;
  struct stat st;
  rlimit limit;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(st.st_size) >= limit.rlim_cur) {
    return EFBIG;
  }
  struct statvfs fs;
  if (::fstatvfs(STDOUT_FILENO, &fs) == 0 && fs.f_bavail == 0) return ENOSPC;
  return 0;
}

void CheckAtExit() {
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int error = failed ? errno : 0;
  if (std::ferror(stdout)) failed = true;
  if (failed && first_error == 0 && error == 0) error = ProbeError();
  errno = 0;
  if (std::fclose(stdout) != 0) {
    failed = true;
    if (error == 0) error = errno;
  }
  if (!failed) return;
  if (first_error != 0) error = first_error;
  std::fprintf(stderr, "%s: could not write standard output%s%s\n", watched_program, error ? ": " : "",
               error ? std::strerror(error) : "");
  std::fflush(nullptr);
  ::_exit(1);
}

}  // namespace

void WatchStandardOutput(const char* program) {
  if (watched_program) return;
  watched_program = program;
  std::atexit(CheckAtExit);
}

bool WriteStandardOutput(std::string_view text) {
  if (text.empty()) return true;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  if (first_error == 0) first_error = errno ? errno : EIO;
  return false;
}

}  // namespace sono
