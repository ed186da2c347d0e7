#include "printing/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "printing/pdf_printer.h"
#include "records/locked_file.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Appends each printout to a file through the safe write path: the printout
// is kept until End() and then added at the file's real end under its lock,
// as a whole, so a full disk or a file-size limit leaves the file as it was
// and another session's printouts are never overwritten. A device such as
// /dev/lp0 or a FIFO is written directly.
class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  std::string Describe() const override { return path_; }

 protected:
  Status Open() override {
    // Said at once when the printout cannot reach the file at all.
    const std::string real = RealFilePath(path_);
    struct stat st;
    int error = 0;
    if (::stat(real.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
      } else if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
        error = errno;
      }
    } else {
      const size_t slash = real.rfind('/');
      const std::string dir = slash == std::string::npos ? "." : real.substr(0, slash + 1);
      if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0) error = errno;
    }
    if (error != 0) return Status::Error(SystemError("could not open the printer " + path_, error));
    printout_.clear();
    return Status::Ok();
  }
  void Write(std::string_view bytes) override { printout_.append(bytes); }
  Status Close() override {
    Status status = AppendToFile(path_, printout_);
    printout_.clear();
    if (!status.ok()) return Status::Error("could not print to " + path_ + ": " + WriteFailureReason(status, path_));
    return Status::Ok();
  }

 private:
  std::string path_;
  std::string printout_;
};

// Pipes each printout to a command run by /bin/sh.
class PipePrinter : public Printer {
 public:
  explicit PipePrinter(std::string command) : command_(std::move(command)) {}
  ~PipePrinter() override {
    if (pipe_) (void)Close();
  }
  std::string Describe() const override { return "|" + command_; }

 protected:
  Status Open() override {
    std::fflush(nullptr);  // the child must not inherit and repeat our buffered output
    pipe_ = ::popen(command_.c_str(), "w");
    if (!pipe_) return Status::Error(SystemError("could not start the printer command " + command_, errno));
    // A command that stops reading must give us EPIPE, not end the program.
    // Ignored only now, after the fork, so that the command itself keeps the
    // usual SIGPIPE behaviour.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_sigpipe_);
    error_ = 0;
    return Status::Ok();
  }
  void Write(std::string_view bytes) override {
    if (!pipe_ || error_ != 0) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), pipe_) != bytes.size()) error_ = errno ? errno : EIO;
  }
  Status Close() override {
    if (!pipe_) return Status::Ok();
    if (std::fflush(pipe_) != 0 && error_ == 0) error_ = errno;
    const int wait_status = ::pclose(pipe_);
    const int close_error = errno;
    pipe_ = nullptr;
    sigaction(SIGPIPE, &saved_sigpipe_, nullptr);

    const std::string who = "the printer command " + command_;
    if (wait_status == -1) return Status::Error(SystemError("could not finish " + who, close_error));
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0) {
      return Status::Error(who + " failed with exit status " + std::to_string(WEXITSTATUS(wait_status)));
    }
    if (WIFSIGNALED(wait_status)) {
      return Status::Error(who + " was ended by signal " + std::to_string(WTERMSIG(wait_status)));
    }
    if (error_ != 0) return Status::Error(SystemError("could not print to " + who, error_));
    return Status::Ok();
  }

 private:
  std::string command_;
  FILE* pipe_ = nullptr;
  int error_ = 0;
  struct sigaction saved_sigpipe_ {};
};

}  // namespace

Status Printer::Begin() {
  open_ = false;
  Status status = Open();
  if (!status.ok()) return status;
  open_ = true;
  col_ = 1;
  last_ = ' ';
  return Status::Ok();
}

Status Printer::End() {
  if (!open_) return Status::Ok();  // Begin() has already reported its failure
  open_ = false;
  return Close();
}

void Printer::Put(std::string_view bytes) {
  if (open_) Write(bytes);
}

void Printer::Print(std::string_view text) {
  for (char ch : text) {
    // The line wraps only when a character no longer fits, so that a line of
    // exactly the width followed by a line end does not leave an empty line.
    if (col_ > width_) {
      Put(kLineEnd);
      col_ = 1;
      last_ = ' ';
    }
    Put(std::string_view(&ch, 1));
    ++col_;
    last_ = ch;
  }
}

void Printer::PrintLine(std::string_view text) {
  Print(text);
  Put(kLineEnd);
  col_ = 1;
  last_ = ' ';
}

void Printer::PrintNumber(double value) { Print(FormatNumber(value)); }

void Printer::Column(int col) {
  if (col < 1) col = 1;
  if (col_ > col) {
    Put(kLineEnd);
    col_ = 1;
    last_ = ' ';
  }
  if (col_ < col) Print(std::string(col - col_, ' '));
}

void Printer::FieldAt(int col) {
  if (col_ <= col) {
    Column(col);
  } else if (last_ != ' ') {
    Print(" ");
  }
}

void Printer::Control(uint8_t byte) {
  const char ch = static_cast<char>(byte);
  Put(std::string_view(&ch, 1));
  if (byte == kFormFeed) {
    col_ = 1;
    last_ = ' ';
  }
}

Status MemoryPrinter::Open() {
  if (fail_) {
    fail_ = false;
    return Status::Error("the memory printer is not ready");
  }
  ++printouts_;
  return Status::Ok();
}

std::unique_ptr<Printer> MakePrinter(const std::string& destination) {
  if (!destination.empty() && destination[0] == '|') return std::make_unique<PipePrinter>(destination.substr(1));
  if (IsPdfDestination(destination)) return std::make_unique<PdfPrinter>(destination);
  return std::make_unique<FilePrinter>(destination);
}

}  // namespace sono
