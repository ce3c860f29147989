#pragma once
// The answer of a domain check that refuses what a client sent: a status, a
// title and a message for the person, and a text for the log. Every domain
// package refuses through Refuse, so the form of the answer lives here alone.

#include <stdexcept>
#include <string>

namespace vrn::domain::id {

class RefusalError : public std::runtime_error {
 public:
  RefusalError(int status, std::string title, std::string message, std::string log);

  int Status() const { return status_; }
  const std::string& Title() const { return title_; }
  const std::string& Message() const { return message_; }
  const std::string& Log() const { return log_; }

 private:
  int status_;
  std::string title_;
  std::string message_;
  std::string log_;
};

// Throws the refusal; it reaches the person as an error page in its modal form.
[[noreturn]] void Refuse(int status, std::string title, std::string message, std::string log);

}  // namespace vrn::domain::id
