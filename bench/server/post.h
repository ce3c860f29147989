#pragma once
// One form post to the server started for a benchmark, over a connection of
// its own, and how it was answered.

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/testutil/testutil.h"

namespace vrn::bench {

inline bool SendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}

struct Posted {
  int status = 0;       // 0: no answer
  bool closed = false;  // the server closed the connection after its answer
  double seconds = 0;   // until the answer was in
};

// Posts the urlencoded body to the path. With keepAlive the connection is
// left open for the server to close or keep: an answer followed by 2 s of
// silence counts as kept open. Otherwise the request asks to close, and the
// answer may take up to a minute between its pieces. The server may answer
// before the body is in; the rest is not sent then.
inline Posted PostForm(int port, const std::string& path, const std::string& body, bool keepAlive) {
  using Clock = std::chrono::steady_clock;
  Posted out;
  const auto began = Clock::now();
  const int fd = platform::testutil::ConnectLoopback(port);
  if (fd < 0) return out;
  const std::string head = fmt::format(
      "POST {} HTTP/1.1\r\nHost: x\r\n{}Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {}\r\n\r\n",
      path, keepAlive ? "" : "Connection: close\r\n", body.size());
  if (SendAll(fd, head.data(), head.size())) SendAll(fd, body.data(), body.size());
  std::string answer;
  char buf[65536];
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, keepAlive ? 2000 : 60000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      out.closed = true;
      break;
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  if (const auto a = platform::testutil::ParseAnswer(answer)) out.status = a->status;
  return out;
}

}  // namespace vrn::bench
