#include "printing/pdf_printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drawing/drawing.h"

namespace sono {

Status PdfPrinter::Open() {
  printouts_.emplace_back();
  return Status::Ok();
}

Status PdfPrinter::Close() {
  // Each printout starts at the top of a form, as a form feed puts it.
  std::string stream;
  for (const std::string& printout : printouts_) {
    stream += static_cast<char>(kFormFeed);
    stream += printout;
  }
  // Written beside the file and renamed over it, so that a failure halfway
  // leaves the last complete file in place.
  const std::string temporary = path_ + ".tmp";
  Status status = DrawPrintoutPdf(stream, temporary);
  if (!status.ok()) status = Status::Error("could not write the printout to " + path_ + ": " + status.message());
  if (status.ok() && std::rename(temporary.c_str(), path_.c_str()) != 0) {
    status = Status::Error("could not write the printout to " + path_ + ": " + std::strerror(errno));
  }
  if (!status.ok()) std::remove(temporary.c_str());
  return status;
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
