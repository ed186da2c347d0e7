// A result that the caller must look at: ok, or a one-line message for the user.
#ifndef RECORDS_STATUS_H_
#define RECORDS_STATUS_H_

#include <string>
#include <utility>

namespace sono {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {
    if (message_.empty()) message_ = "unknown error";
  }
  std::string message_;
};

}  // namespace sono

#endif  // RECORDS_STATUS_H_
