#pragma once
// Writes answers onto one connection: a held body with its head in one
// write, a file from its descriptor with sendfile (its head first, in the
// same packet). A client must take each answer at a minimum rate: it has a
// grace from the answer's start, and from then on it must have taken the
// minimum rate's bytes for every second that passed; one that falls behind,
// or takes nothing for as long as the grace, is given up. What a client took
// is what its side acknowledged, not what the kernel holds for it. Once the
// whole answer is in the kernel's hands, it holds nothing of ours. Internal
// to the server.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/answer.h"

namespace vrn::platform::http {

// How fast a client must take an answer.
struct ReadRate {
  std::chrono::milliseconds grace;
  std::size_t minBytesPerSecond;
};

class Sender {
 public:
  Sender(boost::beast::tcp_stream& stream, ReadRate rate);

  // A held or file answer; with headOnly, its head alone. False when the
  // client went or fell behind.
  boost::asio::awaitable<bool> Whole(const Result& r, bool headOnly, bool close);

 private:
  using Clock = std::chrono::steady_clock;
  // One answer on its way: when it began, the bytes handed to the kernel,
  // and those the client had taken when that was last seen to grow.
  struct Pace {
    Clock::time_point start;
    std::size_t written = 0;
    std::size_t taken = 0;
    Clock::time_point progressed;
  };

  // The two texts one after the other; with more, the kernel waits for what
  // follows before it sends a part packet.
  boost::asio::awaitable<bool> send(std::string_view first, std::string_view second, bool more, Pace& pace);
  boost::asio::awaitable<bool> sendFile(const BodyFile& file, Pace& pace);
  // Waits until the socket takes more bytes; false once the client is behind.
  boost::asio::awaitable<bool> writable(Pace& pace);
  // The bytes of the answer that the client has acknowledged.
  std::size_t taken(const Pace& pace) const;

  boost::beast::tcp_stream& stream_;
  const ReadRate rate_;
  std::string head_;
};

}  // namespace vrn::platform::http
