#include "platform/http/sender.h"

#include <fmt/format.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>

#include "platform/http/status.h"

namespace vrn::platform::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto tupled = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kLastChunk = "0\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

Sender::Sender(boost::beast::tcp_stream& stream, std::chrono::milliseconds timeout)
    : stream_(stream), timeout_(timeout) {}

template <typename Buffers>
asio::awaitable<bool> Sender::writeAll(const Buffers& buffers) {
  stream_.expires_after(timeout_);
  const auto [ec, n] = co_await asio::async_write(stream_, buffers, tupled);
  co_return !ec;
}

asio::awaitable<bool> Sender::Whole(const Result& r, bool headOnly, bool close) {
  const BodyFile* file = r.file.get();
  WriteAnswerHead(head_, r, Framing::kLength, file ? file->Size() : r.body.size(), close, CurrentDate());
  if (headOnly || !StatusAllowsBody(r.status)) co_return co_await writeAll(asio::buffer(head_));
  if (file && (file->Size() == 0 || !file->Kept().empty())) {
    co_return co_await writeAll(std::array<asio::const_buffer, 2>{asio::buffer(head_), asio::buffer(file->Kept())});
  }
  if (file) co_return co_await sendFile(*file);
  co_return co_await writeAll(std::array<asio::const_buffer, 2>{asio::buffer(head_), asio::buffer(r.body)});
}

asio::awaitable<bool> Sender::Stream(const Result* head, Framing framing, bool headOnly, bool close,
                                     const std::vector<std::string>& pieces, bool last) {
  parts_.clear();
  if (head) {
    WriteAnswerHead(head_, *head, framing, 0, close, CurrentDate());
    parts_.push_back(asio::buffer(head_));
  }
  if (!headOnly && framing == Framing::kChunked) {
    // The size lines first, all of them, so that none moves once it is pointed at.
    framing_.clear();
    for (const auto& p : pieces) {
      if (!p.empty()) fmt::format_to(std::back_inserter(framing_), "{:x}\r\n", p.size());
    }
    std::size_t at = 0;
    for (const auto& p : pieces) {
      if (p.empty()) continue;  // an empty chunk would end the body
      const std::size_t line = framing_.find('\n', at) + 1 - at;
      parts_.push_back(asio::buffer(framing_.data() + at, line));
      parts_.push_back(asio::buffer(p));
      parts_.push_back(asio::buffer(kLineEnd));
      at += line;
    }
    if (last) parts_.push_back(asio::buffer(kLastChunk));
  } else if (!headOnly) {
    for (const auto& p : pieces) parts_.push_back(asio::buffer(p));
  }
  if (parts_.empty()) co_return true;
  co_return co_await writeAll(parts_);
}

// The head goes with MSG_MORE, so that it leaves in one packet with the
// file's first bytes; the file goes from the page cache to the socket as the
// socket takes it, never through our memory.
asio::awaitable<bool> Sender::sendFile(const BodyFile& file) {
  const auto deadline = Clock::now() + timeout_;
  auto& socket = stream_.socket();
  boost::system::error_code ec;
  socket.native_non_blocking(true, ec);
  if (ec) co_return false;
  const int fd = socket.native_handle();
  for (std::size_t sent = 0; sent < head_.size();) {
    const ssize_t n = ::send(fd, head_.data() + sent, head_.size() - sent, MSG_MORE | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock() && co_await writable(deadline)) {
      continue;
    } else {
      co_return false;
    }
  }
  const auto size = static_cast<off_t>(file.Size());
  for (off_t offset = 0; offset < size;) {
    const ssize_t n = ::sendfile(fd, file.Descriptor(), &offset, static_cast<std::size_t>(size - offset));
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    // n == 0: the file shrank, and the length sent can no longer be kept.
    if (n < 0 && wouldBlock() && co_await writable(deadline)) continue;
    co_return false;
  }
  co_return true;
}

asio::awaitable<bool> Sender::writable(Clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  if (Clock::now() >= deadline) co_return false;
  asio::steady_timer timer(stream_.get_executor(), deadline);
  auto& socket = stream_.socket();
  const auto first = co_await (socket.async_wait(tcp::socket::wait_write, tupled) || timer.async_wait(tupled));
  co_return first.index() == 0 && !std::get<0>(std::get<0>(first));
}

}  // namespace vrn::platform::http
