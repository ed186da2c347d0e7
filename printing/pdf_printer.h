// A printer whose paper is a PDF file: the printer's own byte stream (CR LF
// line ends, form feeds, condensed type on and off) laid out as US Letter
// pages of 66 lines in a monospace font, 80 columns across the page in
// normal type and 132 in condensed type.
//
// Every printout of the run is kept in memory, and End() writes the whole
// file again from all of them through the safe write path
// (records/locked_file.h), so that the file is a complete PDF after each
// printout, whatever happens later. The pages are drawn into a temporary
// file of a unique name, which is removed again.
//
// A file already at the path when the run prints its first page holds an
// earlier run's printouts: it is kept as it is, and this run's printouts go
// to the next free "NAME (2).pdf", "NAME (3).pdf", ... beside it; the first
// printout says so on its first lines, and Describe() names the new file.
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
  // The file this run's printouts went to instead of the one asked for, or
  // "" while they go where asked.
  const std::string& moved_to() const { return moved_to_; }

 protected:
  Status Open() override;
  void Write(std::string_view bytes) override { printouts_.back().append(bytes); }
  Status Close() override;

 private:
  // Picks this run's file at its first printout.
  Status ChooseFile();

  std::string path_;
  std::string asked_for_;
  std::string moved_to_;
  std::string claimed_;  // the file this run made to take its name, until it holds a page
  bool chosen_ = false;
  std::vector<std::string> printouts_;  // the bytes of each printout, in order
};

// True for a printer destination that names a PDF file ("report.pdf",
// "OUT.PDF").
bool IsPdfDestination(std::string_view destination);

}  // namespace sono

#endif  // PRINTING_PDF_PRINTER_H_
