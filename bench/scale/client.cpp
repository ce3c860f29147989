/*
 * Writes one request to a loopback socket and reads back the one answer to it. Send connects if no
 * socket is open, sends head and body as one buffer, then calls fill until in_ holds enough for
 * the next parsing step. Each step cuts what it used from the front of in_, so bytes read too far
 * stay for the next step or call. A failed send or read closes the socket, and the next Send
 * starts with an empty buffer.
 */
#include "client.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/testutil/testutil.h"

namespace vrn::bench {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Connection::Connection(int port) : port_(port) {}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

// False means either an error or that the peer closed; only a body without a length takes it as a
// normal end.
bool Connection::fill() {
  char buffer[1 << 16];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  in_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::optional<Exchange> Connection::Send(const std::string& method, const std::string& target,
                                         const std::string& body, const std::string& contentType) {
  if (fd_ < 0) {
    fd_ = platform::testutil::ConnectLoopback(port_);
    in_.clear();
    if (fd_ < 0) return std::nullopt;
  }
  std::string head = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {}\r\n", method, target,
                                 body.size());
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  head += "\r\n" + body;
  const auto start = std::chrono::steady_clock::now();
  auto fail = [this]() -> std::optional<Exchange> {
    ::close(fd_);
    fd_ = -1;
    return std::nullopt;
  };
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the process.
  if (::send(fd_, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return fail();
  std::size_t end;
  while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return fail();
  }
  Exchange x;
  // Keeps the last header's line end, so that the loop below finds one for every line.
  const std::string heads = in_.substr(0, end + 2);
  in_.erase(0, end + 4);
  x.status = std::atoi(heads.c_str() + heads.find(' ') + 1);
  std::optional<std::size_t> length;
  bool chunked = false, close = false;
  for (std::size_t at = heads.find("\r\n") + 2; at < heads.size();) {
    const std::size_t eol = heads.find("\r\n", at);
    const std::string line = heads.substr(at, eol - at);
    at = eol + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (name == "content-length") length = std::stoull(value);
    if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) chunked = true;
    if (name == "connection" && lower(value) == "close") close = true;
  }
  if (chunked) {
    for (;;) {
      std::size_t eol;
      while ((eol = in_.find("\r\n")) == std::string::npos) {
        if (!fill()) return fail();
      }
      const std::size_t size = std::stoull(in_.substr(0, eol), nullptr, 16);
      // Size line, its line end, data and the data's line end: for "1a" that is 2 + 2 + 26 + 2 =
      // 32 bytes.
      while (in_.size() < eol + 2 + size + 2) {
        if (!fill()) return fail();
      }
      x.body.append(in_, eol + 2, size);
      in_.erase(0, eol + 2 + size + 2);
      if (size == 0) break;
    }
  } else if (length) {
    while (in_.size() < *length) {
      if (!fill()) return fail();
    }
    x.body = in_.substr(0, *length);
    in_.erase(0, *length);
  } else {
    while (fill()) {
    }
    x.body = std::move(in_);
    // A moved-from string has no specified content, so it is emptied explicitly.
    in_.clear();
    close = true;
  }
  x.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (close) {
    ::close(fd_);
    fd_ = -1;
  }
  return x;
}

}  // namespace vrn::bench
