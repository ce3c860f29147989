#pragma once
// The answer writer. Headers may change until the status is written; the
// status is written once (a later call is ignored); the body is buffered and
// goes out when the handler has returned. Without a server an Answer is a
// recorder: Finished() shows what a client would receive.

#include <string>
#include <string_view>

#include "platform/http/cookie.h"
#include "platform/http/headers.h"

namespace vrn::platform::http {

// An answer as it goes out.
struct Result {
  int status = 200;
  Headers headers;
  std::string body;
};

class Answer {
 public:
  Answer() = default;
  // An answer that writes its body into the memory of buffer; what buffer
  // held is dropped.
  explicit Answer(std::string buffer);

  // The headers to send; changes after the status was written are not sent.
  Headers& Header() { return headers_; }
  const Headers& Header() const { return headers_; }

  // Writes the status; only the first call counts.
  void WriteHeader(int status);
  // Appends to the body; writes the status 200 first if none was written.
  void Write(std::string_view data);
  // Adds a Set-Cookie header; a cookie whose name is not a token is dropped.
  void SetCookie(const Cookie& cookie);

  bool StatusWritten() const { return written_; }
  int Status() const { return status_; }  // 200 until a status is written
  const std::string& Body() const { return body_; }

  // Forgets everything written so far, headers included.
  void Reset();

  // What goes out: the status, the headers as they were when the status was
  // written (or now, if it was not), a Content-Type sniffed from a non-empty
  // body when none was set, and "X-Content-Type-Options: nosniff".
  Result Finished() const;
  // The same, moving the body out of the answer.
  Result TakeFinished();

 private:
  void completeHeaders(Result& r) const;

  Headers headers_;
  Headers sentHeaders_;
  std::string body_;
  int status_ = 200;
  bool written_ = false;
};

}  // namespace vrn::platform::http
