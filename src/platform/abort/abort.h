#pragma once
// Aborting the current thread of execution: the answer to a programming error
// (a duplicate setting, an unparsable template, a duplicate page-context key).
// During start-up an Abort ends the process; while a request is served the
// router's failure handler answers it and logs the stack captured here.
//
// An Abort is deliberately no std::exception: code that catches ordinary
// failures with `catch (const std::exception&)` must not swallow it.

#include <string>

namespace vrn::platform::abort {

class Abort {
 public:
  // Captures the call stack of the throwing thread.
  explicit Abort(std::string message);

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
