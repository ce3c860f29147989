#include "platform/http/sender.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>

#include "platform/http/status.h"
#include "platform/http/wire.h"

namespace vrn::platform::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto tupled = asio::as_tuple(asio::use_awaitable);

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

Sender::Sender(boost::beast::tcp_stream& stream, ReadRate rate) : stream_(stream), rate_(rate) {}

asio::awaitable<bool> Sender::Whole(const Result& r, bool headOnly, bool close) {
  boost::system::error_code ec;
  stream_.socket().native_non_blocking(true, ec);
  if (ec) co_return false;
  Pace pace;
  pace.start = pace.progressed = Clock::now();
  const BodyFile* file = r.file.get();
  WriteAnswerHead(head_, r, file ? file->Size() : r.body.size(), close, CurrentDate());
  if (headOnly || !StatusAllowsBody(r.status)) co_return co_await send(head_, {}, false, pace);
  if (!file) co_return co_await send(head_, r.body, false, pace);
  if (file->Size() == 0 || !file->Kept().empty()) co_return co_await send(head_, file->Kept(), false, pace);
  // The head goes with the file's first bytes, in one packet; the file goes
  // from the page cache to the socket, never through our memory.
  co_return co_await send(head_, {}, true, pace) && co_await sendFile(*file, pace);
}

asio::awaitable<bool> Sender::send(std::string_view first, std::string_view second, bool more, Pace& pace) {
  const int fd = stream_.socket().native_handle();
  const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  while (!first.empty() || !second.empty()) {
    iovec parts[2];
    std::size_t n = 0;
    for (const std::string_view part : {first, second}) {
      if (!part.empty()) parts[n++] = {const_cast<char*>(part.data()), part.size()};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = n;
    const ssize_t sent = ::sendmsg(fd, &message, flags);
    if (sent > 0) {
      auto done = static_cast<std::size_t>(sent);
      pace.written += done;
      const std::size_t ofFirst = std::min(done, first.size());
      first.remove_prefix(ofFirst);
      second.remove_prefix(done - ofFirst);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (!(sent < 0 && wouldBlock() && co_await writable(pace))) {
      co_return false;
    }
  }
  co_return true;
}

asio::awaitable<bool> Sender::sendFile(const BodyFile& file, Pace& pace) {
  const int fd = stream_.socket().native_handle();
  const auto size = static_cast<off_t>(file.Size());
  for (off_t offset = 0; offset < size;) {
    const ssize_t n = ::sendfile(fd, file.Descriptor(), &offset, static_cast<std::size_t>(size - offset));
    if (n > 0) {
      pace.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // n == 0: the file shrank, and the length sent can no longer be kept.
    if (n < 0 && wouldBlock() && co_await writable(pace)) continue;
    co_return false;
  }
  co_return true;
}

std::size_t Sender::taken(const Pace& pace) const {
  int unacknowledged = 0;
  if (::ioctl(stream_.socket().native_handle(), SIOCOUTQ, &unacknowledged) != 0) return 0;
  return pace.written - std::min(pace.written, static_cast<std::size_t>(std::max(0, unacknowledged)));
}

asio::awaitable<bool> Sender::writable(Pace& pace) {
  using namespace asio::experimental::awaitable_operators;
  const auto perSecond = std::max<std::size_t>(1, rate_.minBytesPerSecond);
  auto& socket = stream_.socket();
  asio::steady_timer timer(stream_.get_executor());
  while (true) {
    const std::size_t now = taken(pace);
    if (now > pace.taken) {
      pace.taken = now;
      pace.progressed = Clock::now();
    }
    // Each byte taken pays for its share of a second beyond the grace, and
    // a client that takes nothing for as long as the grace is gone.
    const auto due = std::min(pace.start + rate_.grace + std::chrono::milliseconds(now * 1000 / perSecond),
                              pace.progressed + rate_.grace);
    if (Clock::now() >= due) co_return false;
    timer.expires_at(due);
    const auto first = co_await (socket.async_wait(tcp::socket::wait_write, tupled) || timer.async_wait(tupled));
    if (first.index() == 0) co_return !std::get<0>(std::get<0>(first));
    // Due: the client may have taken more meanwhile, which moves the time on.
  }
}

}  // namespace vrn::platform::http
