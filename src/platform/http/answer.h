#pragma once
// The answer writer. Headers may change until the status is written; the
// status is written once (a later call is ignored). The body is held whole
// and goes out when the handler has returned, unless the handler sends a
// file (SendFile) or streams the body (Stream). Without a server an Answer
// is a recorder: Finished() shows what a client would receive.
//
// A streamed body is for answers too large to hold in memory (the rows of a
// long list). After Stream(), what Write() is given beyond the first
// kStreamHeld bytes goes into the server's spool (see Spool), and the answer
// goes out once the handler has returned, from the spool, with its length,
// like a file. What holds for it:
//  - The handler writes it as fast as it can make it: neither its worker
//    thread nor anything it holds waits for the client.
//  - Until the handler returns nothing goes out, so it is an answer like any
//    other: headers and status may change, and a failure (a Reset(), as the
//    router does for a handler that throws) is answered as usual, with
//    nothing of the body written before it.
//  - A body that stays within kStreamHeld bytes is held like any other.
//  - The server may refuse a stream (too many streams written at once or of
//    the same client, too many bytes spooled in all; see Spool): at once,
//    when Stream() is called, so that the handler may skip making it, or
//    later, when the spool fills up. What is written is dropped from then
//    on and Refused() is true, so that a long loop may stop early; the
//    answer is then 503 with Retry-After, without the headers set for it.
//  - Without a server (no spool), the body is held whole.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/bodyfile.h"
#include "platform/http/cookie.h"
#include "platform/http/headers.h"

namespace vrn::platform::http {

class Spool;

// The most of a streamed body that stays in memory; beyond, it is spooled.
inline constexpr std::size_t kStreamHeld = std::size_t{32} << 10;

// An answer as it goes out.
struct Result {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is this file's content and body stays empty.
  std::shared_ptr<const BodyFile> file;
};

class Answer {
 public:
  Answer() = default;
  // An answer that writes its body into the memory of buffer; what buffer
  // held is dropped. A streamed body goes to spool, when there is one.
  explicit Answer(std::string buffer, Spool* spool = nullptr);

  // The headers to send; changes after the status was written are not sent.
  Headers& Header();
  const Headers& Header() const;

  // Writes the status; only the first call counts.
  void WriteHeader(int status);
  // Appends to the body; writes the status 200 first if none was written.
  void Write(std::string_view data);
  // The same, taking the bytes: the first write of a body that is not
  // streamed becomes the body as it is, without a copy of a large page.
  void WriteOwned(std::string&& data);
  // Adds a Set-Cookie header; a cookie whose name is not a token is dropped.
  void SetCookie(const Cookie& cookie);
  // Makes the file the body, in place of anything written before or after;
  // writes the status 200 first if none was written.
  void SendFile(std::shared_ptr<const BodyFile> file);
  // Streams the body from here on (see above); Refused() tells at once
  // whether the server takes the stream.
  void Stream();
  // Whether the server refused to spool more of a streamed body.
  bool Refused() const;

  bool StatusWritten() const { return written_; }
  int Status() const { return status_; }  // 200 until a status is written
  const std::string& Body() const { return body_; }

  // Forgets everything written so far, headers and spool included.
  void Reset();

  // What goes out: the status, the headers as they were when the status was
  // written (or now, if it was not), a Content-Type sniffed from a non-empty
  // body when none was set, and "X-Content-Type-Options: nosniff". A file
  // body is read into body. A streamed body is not yet complete: the last
  // of it comes with TakeFinished.
  Result Finished() const;
  // The same, moving the body out of the answer and leaving a file unread;
  // a spooled body is the spool's file. Once, after the last Write.
  Result TakeFinished();

 private:
  // Status, type and nosniff; the type is sniffed from content.
  void completeHeaders(Result& r, std::string_view content) const;
  // Moves what the body holds into the spool.
  void spill();
  // The server's own answer with the status in place of the handler's: 503
  // (with Retry-After) when the spool was refused, 500 when it failed.
  static Result plain(int status);

  Headers headers_;
  // The headers changed after the status was written, which are not sent;
  // made from headers_ when they are first asked for.
  std::optional<Headers> late_;
  std::string body_;
  std::shared_ptr<const BodyFile> file_;
  Spool* spool_ = nullptr;
  int status_ = 200;
  bool written_ = false;
  bool streaming_ = false;  // Stream() was called
  bool spooled_ = false;    // the spool holds the body's first bytes
};

}  // namespace vrn::platform::http
