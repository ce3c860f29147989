#pragma once
// Writes answers onto one connection: a held body with its head in one
// write, a file from its descriptor with sendfile (its head first, in the
// same packet). A client must take each answer at a minimum rate: it has a
// grace from the answer's start, and from then on it must have taken the
// minimum rate's bytes for every second that passed; one that falls behind
// is given up, and so is one that takes nothing for the grace and the time
// that the largest step it took at once (at least a segment) needs at the
// minimum rate: a steady reader takes its answer in steps, as its receive
// window opens again. What a client took
// is what its side acknowledged, not what the kernel holds for it. Once the
// whole answer is in the kernel's hands, it holds nothing of ours. Internal
// to the server.

#include <sys/types.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/answer.h"
#include "platform/http/wire.h"

namespace vrn::platform::http {

// How fast a client must take an answer.
struct ReadRate {
  std::chrono::milliseconds grace;
  std::size_t minBytesPerSecond;
};

class Sender {
 public:
  // Puts the socket into non-blocking mode for good: every write is tried
  // at once, and waits only when the socket takes nothing more.
  Sender(boost::asio::ip::tcp::socket& socket, ReadRate rate);

  // How far an answer got without waiting.
  enum class Progress { Done, Failed, Waiting };

  // Begins a held or file answer (with headOnly, its head alone) and writes
  // as much of it as the socket takes at once. When that was not all of it
  // (Waiting), Rest writes the rest; the answer stays until then. An answer
  // that fits the socket's buffer needs no more.
  Progress Begin(const Result& r, bool headOnly, bool close);
  // What Begin left, as the client takes it; false when the client went or
  // fell behind.
  boost::asio::awaitable<bool> Rest();
  // Begin and Rest.
  boost::asio::awaitable<bool> Whole(const Result& r, bool headOnly, bool close);

  // Begins an answer whose body comes in pieces, of a length not known
  // ahead (Framing::Chunked or UntilClose), with its first piece; last
  // when that is all of it. Piece adds each further piece once Rest has
  // handed what came before to the socket. The pace of the client is kept
  // across the pieces, as for one answer.
  Progress BeginPieces(const Result& r, bool headOnly, bool close, Framing framing, std::string_view first, bool last);
  Progress Piece(std::string_view piece, bool last);
  // About the bytes the socket takes now without waiting.
  std::size_t Room() const;
  // Whether the client closed its side of the connection or reset it: it
  // reads no more.
  bool PeerGone() const;

 private:
  using Clock = std::chrono::steady_clock;
  // One answer on its way: when it began, the bytes handed to the kernel,
  // and those the client had taken when that was last seen to grow.
  struct Pace {
    Clock::time_point start;
    std::size_t written = 0;
    std::size_t taken = 0;
    Clock::time_point progressed;
    std::size_t segment = 0;      // the largest segment of the connection
    bool full = false;            // the socket was found full once
    std::size_t largestStep = 0;  // the most that one look found newly taken since
    std::size_t ahead = 0;        // what the client took before the socket first filled
  };

  // Begins the head of an answer.
  void begin(const Result& r, std::size_t length, bool close, Framing framing);
  // The piece as framing frames it after what is left, and what is left with it.
  Progress framed(std::string_view piece, bool last);
  // Writes what the socket takes now of what is left.
  Progress push();
  // Waits until the socket takes more bytes; false once the client is behind.
  boost::asio::awaitable<bool> writable();
  // The bytes of the answer that the client has acknowledged.
  std::size_t taken() const;
  // The largest segment the connection sends, 0 when it is not known.
  std::size_t segment() const;

  boost::asio::ip::tcp::socket& socket_;
  const ReadRate rate_;
  bool nonBlocking_ = false;
  std::string head_;
  std::string chunkSize_;  // the size line of the chunk under way
  Framing framing_ = Framing::Length;
  // What is left of the answer under way: texts one after the other (with
  // more_, the kernel waits for what follows before it sends a part
  // packet), then the file from offset_ on.
  static constexpr std::size_t kParts = 4;
  std::string_view parts_[kParts];
  std::size_t first_ = 0;  // the first part with bytes left
  std::size_t count_ = 0;
  bool more_ = false;
  const BodyFile* file_ = nullptr;
  off_t offset_ = 0;
  Pace pace_;
};

}  // namespace vrn::platform::http
