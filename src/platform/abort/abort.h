#pragma once
// Aborting the current thread of execution: the answer to a programming error
// (a duplicate setting, an unparsable template, a duplicate page-context key).
// During start-up an Abort ends the process; while a request is served the
// router's failure handler answers it and logs the stack captured here.

#include <exception>
#include <string>

namespace vrn::platform::abort {

class Abort : public std::exception {
 public:
  // Captures the call stack of the throwing thread.
  explicit Abort(std::string message);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  // One frame per line, innermost first.
  const std::string& StackTrace() const { return stack_; }

 private:
  std::string message_;
  std::string stack_;
};

// Throws an Abort with the message.
[[noreturn]] void Throw(std::string message);

// The current call stack, one frame per line, innermost first; skip drops that
// many frames of the caller's own.
std::string CaptureStack(int skip = 0);

}  // namespace vrn::platform::abort
