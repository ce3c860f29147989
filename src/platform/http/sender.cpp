#include "platform/http/sender.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

Sender::Sender(tcp::socket& socket, ReadRate rate) : socket_(socket), rate_(rate) {
  boost::system::error_code ec;
  socket_.native_non_blocking(true, ec);
  nonBlocking_ = !ec;
}

Sender::Progress Sender::Begin(const Result& r, bool headOnly, bool close) {
  if (!nonBlocking_) return Progress::Failed;
  pace_ = Pace{};
  pace_.start = pace_.progressed = Clock::now();
  pace_.segment = segment();
  const BodyFile* file = r.file.get();
  WriteAnswerHead(head_, r, file ? file->Size() : r.body.size(), close, CurrentDate());
  first_ = head_;
  second_ = {};
  more_ = false;
  file_ = nullptr;
  offset_ = 0;
  if (headOnly || !StatusAllowsBody(r.status)) {
  } else if (!file) {
    second_ = r.body;
  } else if (file->Size() == 0 || !file->Kept().empty()) {
    second_ = file->Kept();
  } else {
    // The head goes with the file's first bytes, in one packet; the file goes
    // from the page cache to the socket, never through our memory.
    more_ = true;
    file_ = file;
  }
  return push();
}

asio::awaitable<bool> Sender::Rest() {
  Progress progress = Progress::Waiting;
  while (progress == Progress::Waiting) {
    const bool ready = co_await writable();
    if (!ready) co_return false;
    progress = push();
  }
  co_return progress == Progress::Done;
}

asio::awaitable<bool> Sender::Whole(const Result& r, bool headOnly, bool close) {
  const Progress progress = Begin(r, headOnly, close);
  if (progress != Progress::Waiting) co_return progress == Progress::Done;
  co_return co_await Rest();
}

Sender::Progress Sender::push() {
  const int fd = socket_.native_handle();
  const int flags = MSG_NOSIGNAL | (more_ ? MSG_MORE : 0);
  while (!first_.empty() || !second_.empty()) {
    iovec parts[2];
    std::size_t n = 0;
    for (const std::string_view part : {first_, second_}) {
      if (!part.empty()) parts[n++] = {const_cast<char*>(part.data()), part.size()};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = n;
    const ssize_t sent = ::sendmsg(fd, &message, flags);
    if (sent > 0) {
      auto done = static_cast<std::size_t>(sent);
      pace_.written += done;
      const std::size_t ofFirst = std::min(done, first_.size());
      first_.remove_prefix(ofFirst);
      second_.remove_prefix(done - ofFirst);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return sent < 0 && wouldBlock() ? Progress::Waiting : Progress::Failed;
    }
  }
  const auto size = file_ ? static_cast<off_t>(file_->Size()) : 0;
  while (offset_ < size) {
    const ssize_t n = ::sendfile(fd, file_->Descriptor(), &offset_, static_cast<std::size_t>(size - offset_));
    if (n > 0) {
      pace_.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // n == 0: the file shrank, and the length sent can no longer be kept.
    return n < 0 && wouldBlock() ? Progress::Waiting : Progress::Failed;
  }
  return Progress::Done;
}

std::size_t Sender::segment() const {
  int mss = 0;
  socklen_t size = sizeof mss;
  if (::getsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_MAXSEG, &mss, &size) != 0 || mss <= 0) return 0;
  return static_cast<std::size_t>(mss);
}

std::size_t Sender::taken() const {
  int unacknowledged = 0;
  if (::ioctl(socket_.native_handle(), SIOCOUTQ, &unacknowledged) != 0) return 0;
  return pace_.written - std::min(pace_.written, static_cast<std::size_t>(std::max(0, unacknowledged)));
}

asio::awaitable<bool> Sender::writable() {
  using namespace asio::experimental::awaitable_operators;
  const auto perSecond = std::max<std::size_t>(1, rate_.minBytesPerSecond);
  asio::steady_timer timer(socket_.get_executor());
  while (true) {
    const std::size_t now = taken();
    if (!pace_.full) {
      // What the client's buffer took at first, before the socket filled,
      // is no step of its reading.
      pace_.full = true;
    } else if (now > pace_.taken) {
      pace_.largestStep = std::max(pace_.largestStep, now - pace_.taken);
    }
    if (now > pace_.taken) {
      pace_.taken = now;
      pace_.progressed = Clock::now();
    }
    // Each byte taken pays for its share of a second beyond the grace. A
    // client that reads steadily acknowledges in steps as its receive window
    // opens again, by a segment or by half its buffer, each as long apart as
    // the step takes at its rate: one that takes nothing for the grace and
    // the time that its largest step (at least a segment) takes at the
    // minimum rate has stopped.
    const auto stall =
        std::chrono::milliseconds(std::max(pace_.largestStep, pace_.segment) * 1000 / perSecond);
    const auto due = std::min(pace_.start + rate_.grace + std::chrono::milliseconds(now * 1000 / perSecond),
                              pace_.progressed + rate_.grace + stall);
    if (Clock::now() >= due) co_return false;
    timer.expires_at(due);
    const auto first = co_await (socket_.async_wait(tcp::socket::wait_write, tupled) || timer.async_wait(tupled));
    if (first.index() == 0) co_return !std::get<0>(std::get<0>(first));
    // Due: the client may have taken more meanwhile, which moves the time on.
  }
}

}  // namespace vrn::platform::http
