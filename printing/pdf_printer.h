// A printer whose paper is a PDF file: the printer's own byte stream (CR LF
// line ends, form feeds, condensed type on and off) laid out as US Letter
// pages of 66 lines in a monospace font, 80 columns across the page in
// normal type and 132 in condensed type.
//
// Every printout of the run is kept in memory, and End() writes the whole
// file again from all of them (to FILE.tmp, then renamed over FILE), so that
// the file is a complete PDF after each printout, whatever happens later.
#ifndef PRINTING_PDF_PRINTER_H_
#define PRINTING_PDF_PRINTER_H_

#include <string>
#include <string_view>
#include <vector>

#include "printing/printer.h"
#include "records/status.h"

namespace sono {

class PdfPrinter : public Printer {
 public:
  explicit PdfPrinter(std::string path) : path_(std::move(path)) {}
  std::string Describe() const override { return path_; }

 protected:
  Status Open() override;
  void Write(std::string_view bytes) override { printouts_.back().append(bytes); }
  Status Close() override;

 private:
  std::string path_;
  std::vector<std::string> printouts_;  // the bytes of each printout, in order
};

// True for a printer destination that names a PDF file ("report.pdf",
// "OUT.PDF").
bool IsPdfDestination(std::string_view destination);

}  // namespace sono

#endif  // PRINTING_PDF_PRINTER_H_
