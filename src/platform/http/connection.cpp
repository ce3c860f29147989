/*
 * Moves bytes between a client socket and the HTTP library, polling before each transfer and then
 * calling recv or send with MSG_DONTWAIT, so that blocking happens in poll, where it is bounded.
 * Reads and writes share one deadline, which AwaitRequest, HeadersRead and AnswerReady set anew as
 * a request passes through its phases, in that order. Input may pass through a small buffer that
 * can already hold the start of the next request. A failed wait or transfer sets failed_, which is
 * not cleared again here.
 */
#include "platform/http/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vrn::platform::http {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// How often an idle connection looks whether the server stops.
constexpr milliseconds kStopCheck{100};
// How long a closing connection drains unread input.
constexpr milliseconds kDrain{1000};

// For a family other than IPv4 and IPv6, ip becomes empty and port keeps its value.
void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

int pollFor(int fd, short events, milliseconds timeout) {
  pollfd p{fd, events, 0};
  int r;
  do {
    // A negative timeout would make poll wait without end, so it is raised to 0.
    r = ::poll(&p, 1, static_cast<int>(std::max<milliseconds::rep>(timeout.count(), 0)));
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

Connection::Connection(int fd, const ServerOptions& options)
    : fd_(fd), options_(options), deadline_(Clock::now() + options.headerTimeout) {}

bool Connection::AwaitRequest(const std::function<bool()>& stopping) {
  // These two belong to a single request and must not carry over to the next one on the same
  // connection.
  hidden_.clear();
  answered_ = false;
  // Bytes still in the buffer have left the socket, so poll would not report them; the next
  // request has already begun.
  if (begin_ == end_) {
    const auto idleEnd = Clock::now() + options_.idleTimeout;
    while (true) {
      if (stopping()) return false;
      const auto left = duration_cast<milliseconds>(idleEnd - Clock::now());
      if (left.count() <= 0) return false;
      // Waiting in slices lets stopping() be asked again: with 250 ms left, the waits are 100, 100
      // and 50 ms.
      const int r = pollFor(fd_, POLLIN, std::min(left, kStopCheck));
      if (r < 0) return false;
      if (r > 0) break;
    }
  }
  deadline_ = Clock::now() + options_.headerTimeout;
  return true;
}

void Connection::HeadersRead() { deadline_ = Clock::now() + options_.bodyTimeout; }
void Connection::AnswerReady() { deadline_ = Clock::now() + options_.writeTimeout; }

bool Connection::wait(short events) const {
  const auto left = duration_cast<milliseconds>(deadline_ - Clock::now());
  // The cast cuts off fractions, so less than one millisecond left counts as expired.
  if (left.count() <= 0) {
    failed_ = true;
    return false;
  }
  // The shorter limit wins: with 30 s left in the phase and an ioTimeout of 5 s, a silent client
  // is given up after 5 s.
  if (pollFor(fd_, events, std::min(left, options_.ioTimeout)) <= 0) {
    failed_ = true;
    return false;
  }
  return true;
}

bool Connection::is_readable() const { return begin_ < end_ || wait(POLLIN); }
bool Connection::is_writable() const { return wait(POLLOUT); }

ssize_t Connection::receive(char* ptr, size_t size) {
  if (!wait(POLLIN)) return -1;
  ssize_t n;
  do {
    n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // A result of 0 is the end of the stream and is passed on without marking a failure.
  if (n < 0) failed_ = true;
  return n;
}

ssize_t Connection::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    // Going past the buffer keeps the byte order only because the buffer is empty here.
    if (size >= sizeof buffer_) return receive(ptr, size);
    const ssize_t n = receive(buffer_, sizeof buffer_);
    if (n <= 0) return n;
    begin_ = 0;
    end_ = static_cast<size_t>(n);
  }
  // Hands out what is there without waiting for more: 10 buffered bytes answer a read of 100 with
  // 10.
  const size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, size_t size) {
  if (!wait(POLLOUT)) return -1;
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which ends the process
    // by default.
    n = ::send(fd_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // A full send buffer is no failure: nothing was taken, and the connection stays usable.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    failed_ = true;
  }
  return n;
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
}

void Connection::Close() {
  ::shutdown(fd_, SHUT_WR);
  if (closeAfter_) {
    // The limit covers the whole drain, not each read, so a client that keeps sending cannot
    // prolong it.
    const auto end = Clock::now() + kDrain;
    char sink[16384];
    while (true) {
      const auto left = duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0 || pollFor(fd_, POLLIN, left) <= 0) break;
      if (::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
    }
  }
  ::close(fd_);
}

}  // namespace vrn::platform::http
