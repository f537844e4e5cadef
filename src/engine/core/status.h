#pragma once
// Status: the answer of a step that can fail for a reason worth telling the
// user, success or the message that says why not. The message travels with
// the answer, so no caller keeps a string aside for it; nodiscard as a type,
// so that no answer is dropped by accident.
#include <string>
#include <utility>

class [[nodiscard]] Status {
 public:
  static Status Success() { return Status(); }
  // A failure; `message` says why, in words for the user.
  static Status Failure(std::string message) {
    Status status;
    status.failed_ = true;
    status.message_ = std::move(message);
    return status;
  }
  // The same failure with `prefix` put before its message ("where: why").
  Status Within(const std::string& prefix) const {
    return failed_ ? Failure(prefix + message_) : *this;
  }

  [[nodiscard]] bool Ok() const { return !failed_; }
  // Why it failed; empty on success.
  const std::string& Message() const { return message_; }

 private:
  Status() = default;
  bool failed_ = false;
  std::string message_;
};
