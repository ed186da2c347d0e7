// The line printer. Lines end with CR LF; the control bytes 15 (condensed
// on), 18 (condensed off) and 12 (form feed) go out as single bytes; a line
// longer than the line width (80, or 132 for condensed reports) continues on
// the next line.
//
// The device is addressed per printout: Begin() opens it, End() closes it and
// reports any failure of the printout's writes. Nothing is retried and no
// design data depends on the printer.
#ifndef PRINTING_PRINTER_H_
#define PRINTING_PRINTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/status.h"

namespace sono {

class Printer {
 public:
  static constexpr uint8_t kCondensedOn = 15;
  static constexpr uint8_t kCondensedOff = 18;
  static constexpr uint8_t kFormFeed = 12;

  virtual ~Printer() = default;

  Status Begin();
  void SetWidth(int columns) { width_ = columns; }
  int width() const { return width_; }
  void Print(std::string_view text);  // no line end
  void PrintLine(std::string_view text = "");
  void PrintNumber(double value);  // standard number form
  // Position on the line, as on the console: blanks up to column c, or
  // column c of the next line when already past it.
  void Column(int col);
  // Column c as above while the line has not gone past it (a value that
  // fills its place up to the column's edge is followed directly by the
  // next); once a value too wide for its place has run into the column, one
  // blank after it, so the line goes on rather than breaking in two.
  void FieldAt(int col);
  // The column the next character goes to.
  int col() const { return col_; }
  void Control(uint8_t byte);
  Status End();

  // Where printouts go, for messages: "LPT1.PRN", "|lp", ...
  virtual std::string Describe() const = 0;

 protected:
  virtual Status Open() = 0;
  virtual void Write(std::string_view bytes) = 0;  // failures kept for Close()
  virtual Status Close() = 0;

 private:
  void Put(std::string_view bytes);
  int width_ = 80;
  int col_ = 1;
  char last_ = ' ';  // the last character printed on this line
  bool open_ = false;
};

// Keeps every byte of every printout, for tests.
class MemoryPrinter : public Printer {
 public:
  const std::string& bytes() const { return bytes_; }
  int printouts() const { return printouts_; }
  std::string Describe() const override { return "memory"; }
  // Makes the next printout fail at Begin(), as an unwritable device does.
  void FailNextOpen() { fail_ = true; }

 protected:
  Status Open() override;
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  Status Close() override { return Status::Ok(); }

 private:
  std::string bytes_;
  int printouts_ = 0;
  bool fail_ = false;
};

// "PATH" appends each printout to a file; "|COMMAND" pipes each printout to
// a command run by /bin/sh (the user's own printer command, such as lp);
// "PATH.pdf" (any case) lays the printouts out as PDF pages (pdf_printer.h).
std::unique_ptr<Printer> MakePrinter(const std::string& destination);

}  // namespace sono

#endif  // PRINTING_PRINTER_H_
