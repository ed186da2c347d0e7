#include "printing/pdf_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drawing/drawing.h"
#include "records/locked_file.h"

namespace sono {

Status PdfPrinter::Open() {
  printouts_.emplace_back();
  return Status::Ok();
}

namespace {

// The pages drawn into a temporary file of a unique name, read back; the
// file is removed whatever happens.
Status DrawToBytes(std::string_view stream, std::string* pdf) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string temporary = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/sono-printout-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Status::Error("could not make a temporary file for the pages: " + std::string(std::strerror(errno)));
  ::close(fd);
  Status status = DrawPrintoutPdf(stream, temporary);
  if (status.ok()) status = ReadWholeFile(temporary, pdf);
  ::unlink(temporary.c_str());
  return status;
}

// "NAME (n).pdf" beside "NAME.pdf".
std::string Numbered(const std::string& path, int n) {
  const size_t dot = path.size() - 4;  // a PDF destination ends in ".pdf"
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

}  // namespace

Status PdfPrinter::ChooseFile() {
  if (chosen_) return Status::Ok();
  asked_for_ = path_;
  // The file is claimed before anything is drawn: made empty, and only if it
  // is not there, so that two runs printing their first page at once never
  // take the same name.
  const std::string real = RealFilePath(path_);
  const int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  struct stat st;
  if (fd >= 0) {
    ::close(fd);
    claimed_ = real;
  } else if (errno == EEXIST && ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // An earlier run's pages: the next free number, claimed the same way.
    for (int n = 2;; ++n) {
      const std::string candidate = Numbered(path_, n);
      const int numbered = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (numbered >= 0) {
        ::close(numbered);
        path_ = moved_to_ = claimed_ = candidate;
        break;
      }
      if (errno != EEXIST) return Status::Error("could not write the printout beside " + path_ + ": " + std::strerror(errno));
    }
  }
  // Otherwise a device, or a name that cannot be made: the write says why.
  chosen_ = true;
  return Status::Ok();
}

Status PdfPrinter::Close() {
  const bool first = !chosen_;
  if (Status status = ChooseFile(); !status.ok()) return status;
  // Each printout starts at the top of a form, as a form feed puts it.
  std::string stream;
  for (size_t i = 0; i < printouts_.size(); ++i) {
    stream += static_cast<char>(kFormFeed);
    if (i == 0 && !moved_to_.empty()) {
      stream += "(" + asked_for_ + " holds the printouts of an earlier run and is kept as it was;\r\n" +
                " the printouts of this run are in " + moved_to_ + ".)\r\n\r\n";
    }
    stream += printouts_[i];
  }
  std::string pdf;
  Status status = DrawToBytes(stream, &pdf);
  if (status.ok()) status = ReplaceFile(path_, pdf);
  if (status.ok()) claimed_.clear();
  if (!status.ok()) {
    const std::string reason = WriteFailureReason(status, path_);
    if (first && !claimed_.empty()) {
      // Nothing of this run reached the file it claimed: the name is free again.
      ::unlink(claimed_.c_str());
      path_ = asked_for_;
      moved_to_.clear();
      claimed_.clear();
      chosen_ = false;
    }
    return Status::Error("could not write the printout to " + Describe() + ": " + reason);
  }
  return Status::Ok();
}

bool IsPdfDestination(std::string_view destination) {
  constexpr std::string_view kSuffix = ".pdf";
  if (destination.size() < kSuffix.size()) return false;
  const std::string_view tail = destination.substr(destination.size() - kSuffix.size());
  for (size_t i = 0; i < kSuffix.size(); ++i) {
    const char ch = tail[i];
    if ((ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace sono
