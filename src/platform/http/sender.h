#pragma once
// Writes answers onto one connection: a held body with its head in one
// write, a file from its descriptor with sendfile (its head first, in the
// same packet), and the pieces of a streamed body as they come. Every call
// must be done within the write time-out, counted from its start; a client
// that does not read meanwhile is given up. Internal to the server.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "platform/http/answer.h"
#include "platform/http/wire.h"

namespace vrn::platform::http {

class Sender {
 public:
  Sender(boost::beast::tcp_stream& stream, std::chrono::milliseconds timeout);

  // A held or file answer; with headOnly, its head alone.
  boost::asio::awaitable<bool> Whole(const Result& r, bool headOnly, bool close);

  // A streamed answer, from the start: its head (once, as the first call's
  // head), then pieces, and with last its end (the last chunk, when chunked).
  // With headOnly (a HEAD request, or a status without a body) the pieces
  // are dropped.
  boost::asio::awaitable<bool> Stream(const Result* head, Framing framing, bool headOnly, bool close,
                                      const std::vector<std::string>& pieces, bool last);

 private:
  template <typename Buffers>
  boost::asio::awaitable<bool> writeAll(const Buffers& buffers);
  boost::asio::awaitable<bool> sendFile(const BodyFile& file);
  // Waits until the socket takes more bytes; false at the deadline.
  boost::asio::awaitable<bool> writable(std::chrono::steady_clock::time_point deadline);

  boost::beast::tcp_stream& stream_;
  const std::chrono::milliseconds timeout_;
  std::string head_;
  std::string framing_;  // the chunk-size lines of one write
  std::vector<boost::asio::const_buffer> parts_;
};

}  // namespace vrn::platform::http
