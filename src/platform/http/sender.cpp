#include "platform/http/sender.h"

#include <fmt/format.h>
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

void Sender::begin(const Result& r, std::size_t length, bool close, Framing framing) {
  pace_ = Pace{};
  pace_.start = pace_.progressed = Clock::now();
  pace_.segment = segment();
  WriteAnswerHead(head_, r, length, close, CurrentDate(), framing);
  framing_ = framing;
  parts_[0] = head_;
  first_ = 0;
  count_ = 1;
  more_ = false;
  file_ = nullptr;
  offset_ = 0;
}

Sender::Progress Sender::Begin(const Result& r, bool headOnly, bool close) {
  if (!nonBlocking_) return Progress::Failed;
  const BodyFile* file = r.file.get();
  begin(r, file ? file->Size() : r.body.size(), close, Framing::Length);
  if (headOnly || !StatusAllowsBody(r.status)) {
  } else if (!file) {
    parts_[count_++] = r.body;
  } else if (file->Size() == 0 || !file->Kept().empty()) {
    parts_[count_++] = file->Kept();
  } else {
    // The head goes with the file's first bytes, in one packet; the file goes
    // from the page cache to the socket, never through our memory.
    more_ = true;
    file_ = file;
  }
  return push();
}

Sender::Progress Sender::BeginPieces(const Result& r, bool headOnly, bool close, Framing framing,
                                     std::string_view first, bool last) {
  if (!nonBlocking_) return Progress::Failed;
  begin(r, 0, close, framing);
  if (headOnly || !StatusAllowsBody(r.status)) return push();
  return framed(first, last);
}

Sender::Progress Sender::Piece(std::string_view piece, bool last) {
  first_ = count_ = 0;
  return framed(piece, last);
}

Sender::Progress Sender::framed(std::string_view piece, bool last) {
  static constexpr std::string_view kChunkEnd = "\r\n";
  static constexpr std::string_view kChunkEndAndLast = "\r\n0\r\n\r\n";
  static constexpr std::string_view kLast = "0\r\n\r\n";
  if (framing_ != Framing::Chunked) {
    if (!piece.empty()) parts_[count_++] = piece;
  } else if (!piece.empty()) {
    chunkSize_ = fmt::format("{:x}\r\n", piece.size());
    parts_[count_++] = chunkSize_;
    parts_[count_++] = piece;
    parts_[count_++] = last ? kChunkEndAndLast : kChunkEnd;
  } else if (last) {
    parts_[count_++] = kLast;
  }
  return push();
}

std::size_t Sender::Room() const {
  int buffer = 0;
  socklen_t size = sizeof buffer;
  int queued = 0;
  if (::getsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0 ||
      ::ioctl(socket_.native_handle(), SIOCOUTQ, &queued) != 0) {
    return 0;
  }
  // The buffer counts the kernel's bookkeeping besides the bytes: about half
  // of it is theirs.
  const auto bytes = static_cast<std::size_t>(std::max(0, buffer)) / 2;
  const auto waiting = static_cast<std::size_t>(std::max(0, queued));
  return bytes > waiting ? bytes - waiting : 0;
}

bool Sender::PeerGone() const {
  char byte = 0;
  const ssize_t n = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && !wouldBlock() && errno != EINTR);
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
  while (first_ < count_) {
    iovec parts[kParts];
    std::size_t n = 0;
    for (std::size_t i = first_; i < count_; ++i) {
      if (!parts_[i].empty()) parts[n++] = {const_cast<char*>(parts_[i].data()), parts_[i].size()};
    }
    if (n == 0) break;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = n;
    const ssize_t sent = ::sendmsg(fd, &message, flags);
    if (sent > 0) {
      auto done = static_cast<std::size_t>(sent);
      pace_.written += done;
      while (first_ < count_ && done >= parts_[first_].size()) done -= parts_[first_++].size();
      if (first_ < count_) parts_[first_].remove_prefix(done);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return sent < 0 && wouldBlock() ? Progress::Waiting : Progress::Failed;
    }
  }
  first_ = count_;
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
      // What the client took before the socket first filled is what its
      // buffer may hold unread; it is no step of its reading.
      pace_.full = true;
      pace_.ahead = now;
    } else if (now > pace_.taken) {
      pace_.largestStep = std::max(pace_.largestStep, now - pace_.taken);
    }
    if (now > pace_.taken) {
      pace_.taken = now;
      pace_.progressed = Clock::now();
    }
    // Each byte taken pays for its share of a second beyond the grace. A
    // client that reads steadily acknowledges in steps as its receive window
    // opens again, each as long apart as the step takes at its rate: by a
    // segment, by half its buffer, or, as the kernel may keep the window
    // shut until the client has read most of what it holds, by all its
    // buffer took ahead. One that takes nothing for the grace and the time
    // that the largest of these takes at the minimum rate has stopped.
    const auto step = std::max({pace_.largestStep, pace_.ahead, pace_.segment});
    const auto stall = std::chrono::milliseconds(step * 1000 / perSecond);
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
