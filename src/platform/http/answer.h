#pragma once
// The answer writer. Headers may change until the status is written; the
// status is written once (a later call is ignored). The body is held whole
// and goes out when the handler has returned, unless the handler sends a
// file (SendFile) or streams the body (Stream). Without a server an Answer
// is a recorder: Finished() shows what a client would receive.
//
// A streamed body is for answers too large to hold, written piece by piece
// (rows of a long list). After Stream(), Write() hands the body to the
// server in pieces of kStreamPiece bytes as it grows; it goes out with
// "Transfer-Encoding: chunked" (to an HTTP/1.0 client: until the connection
// closes). What holds for it:
//  - The status and the headers go out with the first piece and cannot
//    change afterwards. Unless a Content-Type was set, it is sniffed from the
//    first piece, which holds at least the first 512 bytes of a body that
//    long, as for a held body.
//  - Memory stays bounded: Write() blocks while the client is more than a few
//    pieces behind. A client that stops reading is cut off after the
//    server's write time-out; from then on Write() drops what it is given and
//    Gone() is true, so that a long loop may stop early.
//  - A body that ends before the first piece was full goes out like a held
//    one, with Content-Length.
//  - Once the first piece went out, a failure can no longer be answered: a
//    Reset() (the router resets the answer of a handler that throws) or a
//    WriteHeader with another status breaks the answer, everything written
//    after is dropped, and the server closes the connection without the
//    final chunk, so that the client sees a broken answer and never one that
//    looks complete. Before the first piece, Reset() forgets the stream and
//    the error answer goes out as usual.
//  - The handler keeps its worker thread until its last piece is written.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/bodyfile.h"
#include "platform/http/cookie.h"
#include "platform/http/headers.h"

namespace vrn::platform::http {

// The most a streamed body holds before it is handed to the server.
inline constexpr std::size_t kStreamPiece = std::size_t{32} << 10;

// An answer as it goes out.
struct Result {
  // How a streamed body ended, once its first piece went out.
  enum class Stream { kNone, kEnded, kBroken };

  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is this file's content and body stays empty.
  std::shared_ptr<const BodyFile> file;
  // For a streamed body whose head went out with its first piece: body holds
  // the last piece, and status and headers are not sent again.
  Stream stream = Stream::kNone;
};

// The server's end of a streamed answer.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // The status and the headers, once, before the first piece; false when
  // the client is gone.
  virtual bool Begin(Result head) = 0;
  // Takes the piece (leaving it empty), waiting while the client is behind;
  // false when the client is gone.
  virtual bool Push(std::string& piece) = 0;
};

class Answer {
 public:
  Answer() = default;
  // An answer that writes its body into the memory of buffer; what buffer
  // held is dropped. A streamed body goes to sink, when there is one.
  explicit Answer(std::string buffer, StreamSink* sink = nullptr);

  // The headers to send; changes after the status was written are not sent.
  Headers& Header();
  const Headers& Header() const;

  // Writes the status; only the first call counts (see Stream for a later one).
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
  // Streams the body from here on (see above).
  void Stream();
  // Whether the client of a streamed body is gone.
  bool Gone() const { return gone_; }

  bool StatusWritten() const { return written_; }
  int Status() const { return status_; }  // 200 until a status is written
  const std::string& Body() const { return body_; }

  // Forgets everything written so far, headers included; breaks a stream
  // whose first piece went out.
  void Reset();

  // What goes out: the status, the headers as they were when the status was
  // written (or now, if it was not), a Content-Type sniffed from a non-empty
  // body when none was set, and "X-Content-Type-Options: nosniff". A file
  // body is read into body.
  Result Finished() const;
  // The same, moving the body out of the answer and leaving a file unread.
  Result TakeFinished();

 private:
  // Status, type and nosniff; the type is sniffed from content.
  void completeHeaders(Result& r, std::string_view content) const;
  // Hands what the body holds to the sink, the head first.
  void pushPiece();

  Headers headers_;
  // The headers changed after the status was written, which are not sent;
  // made from headers_ when they are first asked for.
  std::optional<Headers> late_;
  std::string body_;
  std::shared_ptr<const BodyFile> file_;
  StreamSink* sink_ = nullptr;
  int status_ = 200;
  bool written_ = false;
  bool streaming_ = false;  // Stream() was called
  bool begun_ = false;      // the first piece went to the sink
  bool broken_ = false;
  bool gone_ = false;
};

}  // namespace vrn::platform::http
