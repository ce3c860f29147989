#include "platform/http/wire.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <iterator>

#include "platform/http/date.h"
#include "platform/http/headers.h"
#include "platform/http/status.h"

namespace vrn::platform::http {
namespace {

// Fields whose meaning is the message's framing or the connection's: the
// server writes them from what it sends.
bool framingField(std::string_view name) {
  return EqualFold(name, "Content-Length") || EqualFold(name, "Transfer-Encoding") || EqualFold(name, "Connection") ||
         EqualFold(name, "Date");
}

bool safeValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos; }

// "HTTP/2.0" and later; "HTTP/1.1" and text that is no version are left to the parser.
bool laterVersion(std::string_view requestLine) {
  const std::size_t space = requestLine.rfind(' ');
  if (space == requestLine.npos) return false;
  const std::string_view version = requestLine.substr(space + 1);
  return version.size() > 5 && version.substr(0, 5) == "HTTP/" && version[5] >= '2' && version[5] <= '9';
}

}  // namespace

int CheckRequestHead(std::string_view head, std::size_t maxFields) {
  std::size_t fields = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '\0') return 400;
    if (c == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return 400;
    if (c != '\n') continue;
    if (i == 0 || head[i - 1] != '\r') return 400;
    const std::string_view line = head.substr(lineStart, i - 1 - lineStart);
    if (lineStart == 0) {
      if (laterVersion(line)) return 505;
    } else if (!line.empty()) {
      if (line.front() == ' ' || line.front() == '\t') return 400;
      if (++fields > maxFields) return 431;
    }
    lineStart = i + 1;
  }
  return 0;
}

void WriteAnswerHead(std::string& out, const Result& answer, Framing framing, std::size_t length, bool close,
                     std::string_view date) {
  out.clear();
  fmt::format_to(std::back_inserter(out), "HTTP/1.1 {} {}\r\n", answer.status, StatusText(answer.status));
  for (const auto& [name, value] : answer.headers.Fields()) {
    if (framingField(name) || !IsToken(name) || !safeValue(value)) continue;
    out.append(name).append(": ").append(value).append("\r\n");
  }
  out.append("Date: ").append(date).append("\r\n");
  if (StatusAllowsBody(answer.status)) {
    if (framing == Framing::kLength) fmt::format_to(std::back_inserter(out), "Content-Length: {}\r\n", length);
    if (framing == Framing::kChunked) out.append("Transfer-Encoding: chunked\r\n");
  }
  if (close) out.append("Connection: close\r\n");
  out.append("\r\n");
}

std::string_view CurrentDate() {
  thread_local std::time_t second = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    second = now;
    text = FormatDate(timeutil::Time::FromUnix(now));
  }
  return text;
}

bool Budget::TryTake(std::size_t n) {
  std::size_t used = used_.load();
  do {
    if (n > total_ || used > total_ - n) return false;
  } while (!used_.compare_exchange_weak(used, used + n));
  return true;
}

std::string BufferPool::Take() {
  std::lock_guard lock(mu_);
  if (free_.empty()) return {};
  std::string s = std::move(free_.back());
  free_.pop_back();
  total_ -= s.capacity();
  lowest_ = std::min(lowest_, free_.size());
  return s;
}

void BufferPool::Give(std::string s) {
  if (s.capacity() > maxCapacity_) return;
  s.clear();
  std::lock_guard lock(mu_);
  if (free_.size() >= maxBuffers_ || total_ + s.capacity() > maxTotal_) return;
  total_ += s.capacity();
  free_.push_back(std::move(s));
}

std::size_t BufferPool::Shrink() {
  std::vector<std::string> dropped;
  std::size_t bytes = 0;
  {
    std::lock_guard lock(mu_);
    // The oldest buffers lie at the front; Take uses the newest first.
    const auto n = static_cast<std::ptrdiff_t>(std::min(lowest_, free_.size()));
    for (auto it = free_.begin(); it != free_.begin() + n; ++it) bytes += it->capacity();
    dropped.assign(std::make_move_iterator(free_.begin()), std::make_move_iterator(free_.begin() + n));
    free_.erase(free_.begin(), free_.begin() + n);
    total_ -= bytes;
    lowest_ = free_.size();
  }
  return bytes;  // the texts in dropped are freed here, outside the lock
}

}  // namespace vrn::platform::http
