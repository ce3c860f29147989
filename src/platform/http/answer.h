#pragma once
// The answer writer. Headers may change until the status is written; the
// status is written once (a later call is ignored). The body is held whole
// and goes out when the handler has returned, unless the handler sends a
// file (SendFile), pulls the body piece by piece (Pull) or spools it
// (Stream). Without a server an Answer is a recorder: Finished() shows what
// a client would receive.
//
// A pulled body is for long answers that need no one moment of their
// source: the rows of a long list, each batch read on its own. Pull makes
// the first pieces at once, on the handler's thread, until they hold
// kStreamHeld bytes: a body that ends within them is held like any other,
// with its length, and a failure among them is answered as usual (the
// router's Reset()). The rest the server asks of the producer once the
// handler has returned, a piece at a time, as the client takes the pieces
// before: chunked for HTTP/1.1, up to the close for HTTP/1.0. Nothing of
// the body is made for a HEAD request, and a producer whose client went is
// asked for no more; one that fails once the head went out ends the
// connection without the body's end, so that the client sees it cut.
//
// A spooled body is for long answers that must show one moment of their
// source (a project's download, read in one transaction). After Stream(),
// what Write() is given beyond the first kStreamHeld bytes goes into the
// server's spool (see Spool), and the answer goes out once the handler has
// returned, from the spool, with its length, like a file. What holds for it:
//  - The handler writes it as fast as it can make it: neither its worker
//    thread nor anything it holds waits for the client.
//  - Until the handler returns nothing goes out, so it is an answer like any
//    other: headers and status may change, and a failure (a Reset(), as the
//    router does for a handler that throws) is answered as usual, with
//    nothing of the body written before it.
//  - A body that stays within kStreamHeld bytes is held like any other.
//  - The server may refuse a spool: at once, when Stream() is called (the
//    client has as many spools as it may), so that the handler may skip
//    making it, or later (the answer grows beyond what one answer may
//    spool, the file system keeps too little room, the spool cannot be
//    written, the client went). What is written is dropped from then on and
//    Refused() is true, so that a long loop may stop early; the answer is
//    then 503 with Retry-After while the client's other spools wait, else
//    507, without the headers set for it but Cache-Control.
//  - Without a server (no spool), the body is held whole.
//
// The spools a client has at once, and the pieces made for it at once,
// count for the client's address, or for the key the answer is counted as
// (CountAs: a signed-in user's account, say, so that users behind one
// proxy do not share).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/bodyfile.h"
#include "platform/http/cookie.h"
#include "platform/http/headers.h"
#include "platform/http/producer.h"

namespace vrn::platform::http {

class Spool;

// The most of a pulled or spooled body that an answer holds whole; beyond,
// it is sent in pieces or spooled.
inline constexpr std::size_t kStreamHeld = std::size_t{32} << 10;

// What the server does with an answer's body.
struct Delivery {
  // The server asks a pulled body's producer for its pieces once the
  // handler has returned; else Pull makes the whole body at once.
  bool pulls = false;
  // Only the head goes out (HEAD): Pull makes nothing.
  bool headOnly = false;
};

// An answer as it goes out.
struct Result {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is this file's content and body stays empty.
  std::shared_ptr<const BodyFile> file;
  // A pulled body of a length not known ahead: body holds its first
  // pieces, and producer, when set, makes the rest.
  bool pulled = false;
  std::shared_ptr<Producer> producer;
  // Whom the answer counts for (Answer::CountAs); empty: the client's address.
  std::string key;
};

class Answer {
 public:
  Answer() = default;
  // An answer that writes its body into the memory of buffer; what buffer
  // held is dropped. A streamed body goes to spool, when there is one; a
  // pulled body as delivery says.
  explicit Answer(std::string buffer, Spool* spool = nullptr, Delivery delivery = {});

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
  // Streams the body from here on into the spool (see above); Refused()
  // tells at once whether the server takes the stream.
  void Stream();
  // Whether the server refused to spool more of a streamed body.
  bool Refused() const;
  // Makes producer's pieces the body (see above); writes the status 200
  // first if none was written. The last thing written: what is written
  // after is dropped. A failure of the first pieces is thrown here.
  void Pull(std::unique_ptr<Producer> producer);
  // Counts the answer's spool and pieces for key instead of the client's
  // address; kept through Reset.
  void CountAs(std::string key);
  const std::string& Key() const { return key_; }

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
  // (with Retry-After) when the spool must wait, 507 when it has no room,
  // 500 when it failed; with the handler's Cache-Control, so that what may
  // not be kept is not kept either when it is refused.
  Result plain(int status) const;

  Headers headers_;
  // The headers changed after the status was written, which are not sent;
  // made from headers_ when they are first asked for.
  std::optional<Headers> late_;
  std::string body_;
  std::shared_ptr<const BodyFile> file_;
  Spool* spool_ = nullptr;
  Delivery delivery_;
  std::string key_;
  std::unique_ptr<Producer> producer_;  // the rest of a pulled body
  int status_ = 200;
  bool written_ = false;
  bool streaming_ = false;  // Stream() was called
  bool spooled_ = false;    // the spool holds the body's first bytes
  bool drawn_ = false;      // Pull() was called: the body is the producer's
  bool pulled_ = false;     // Pull() left a body of unknown length
};

}  // namespace vrn::platform::http
