#pragma once
// The bytes of HTTP/1.1 that the server checks and writes itself, apart
// from the parser: the request head before it is parsed, the head of an
// answer, and the shared limits that keep many connections within bounded
// memory. Internal to the server.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/answer.h"

namespace vrn::platform::http {

// The status to refuse a request head with, or 0 when it may be parsed.
// head runs from the request line to the empty line, both included. Refused:
// a NUL byte, a CR without LF or LF without CR (400), a folded header line
// (400), more than maxFields header lines (431), a version from HTTP/2 on (505).
int CheckRequestHead(std::string_view head, std::size_t maxFields);

// The same for the trailer section of a chunked body, from its first field
// line to the empty line, both included (just the empty line when it has
// no fields): its field lines are refused as a head's are.
int CheckTrailer(std::string_view trailer, std::size_t maxFields);

// A request target in absolute form ("http://host:8080/a?b"), which a server
// must take: the target in origin form ("/a?b"; "/" for an empty path) and
// the authority ("host:8080"), which takes the place of the Host field.
// None when the target is no absolute URI of the http or https scheme, or
// its authority is no valid Host value or has an empty host.
struct OriginForm {
  std::string target;
  std::string authority;
};
std::optional<OriginForm> FromAbsoluteForm(std::string_view target);

// Whether a Host field's value has the form of one: a host name, an IPv4
// address or a bracketed IPv6 address, then optionally ":" and a port (the
// host may be empty; no user information, no list of hosts).
bool ValidHost(std::string_view value);

// How the end of an answer's body is known: by its length, by its last
// chunk, or by the close of the connection (for HTTP/1.0 clients, which
// know no chunks).
enum class Framing { Length, Chunked, UntilClose };

// Writes into out (replacing what it held) the status line and header lines
// of the answer with the empty line: the answer's own fields except those
// that frame the message, which the server writes; fields whose name is no
// token or whose value holds CR, LF or NUL are dropped; then the date, the
// framing of the body (not for statuses without a body): its length as
// "Content-Length", or "Transfer-Encoding: chunked", or nothing when the
// close ends it; and, when the connection closes, "Connection: close".
void WriteAnswerHead(std::string& out, const Result& answer, std::size_t length, bool close, std::string_view date,
                     Framing framing = Framing::Length);

// The current time in the form of the Date header, formatted once a second
// per thread.
std::string_view CurrentDate();

// Bytes that many parties take from one fixed total and give back.
class Budget {
 public:
  explicit Budget(std::size_t total) : total_(total) {}
  // Takes n when they are left; nothing otherwise.
  bool TryTake(std::size_t n);
  void Give(std::size_t n) { used_ -= n; }
  std::size_t Used() const { return used_; }

 private:
  const std::size_t total_;
  std::atomic<std::size_t> used_{0};
};

// Answer bodies handed from request to request, so that a page is written
// into memory the process already touched instead of freshly mapped pages.
// What a pool keeps is bounded by count and by bytes, and Shrink lets go of
// what was not needed since its last call.
class BufferPool {
 public:
  BufferPool(std::size_t maxBuffers, std::size_t maxCapacity, std::size_t maxTotal)
      : maxBuffers_(maxBuffers), maxCapacity_(maxCapacity), maxTotal_(maxTotal) {}
  // An empty text, with the capacity of a returned one when there is one.
  std::string Take();
  // Keeps the text's memory for a later Take, unless it has none of its
  // own, is too large or the pool is full.
  void Give(std::string s);
  // Drops the buffers that no Take needed since the last Shrink (as many as
  // the pool never went below); the bytes they held.
  std::size_t Shrink();

 private:
  const std::size_t maxBuffers_;
  const std::size_t maxCapacity_;
  const std::size_t maxTotal_;
  std::mutex mu_;
  std::vector<std::string> free_;
  std::size_t total_ = 0;      // the capacity of the buffers in free_
  std::size_t lowest_ = 0;     // the fewest buffers in free_ since the last Shrink
};

}  // namespace vrn::platform::http
