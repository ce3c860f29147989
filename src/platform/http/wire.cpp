/*
 * Checks the parts of an HTTP/1.1 request that need care before parsing, and writes the head of an
 * answer. CheckRequestHead and CheckTrailer share one pass over the raw lines, and
 * FromAbsoluteForm relies on ValidHost for the authority it splits off. WriteAnswerHead writes the
 * framing fields itself and drops those that a handler set. Beside them stand the helpers of a
 * busy server: a date text cached by thread, a byte budget without a lock, and a pool of reusable
 * buffers under a mutex.
 */
#include "platform/http/wire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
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

// A CR or LF inside a value would end its line early and let the rest pass as another field.
bool safeValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

template <typename Number>
void appendNumber(std::string& out, Number n) {
  // 24 characters hold any 64-bit number, which needs at most 20 with its sign. to_chars writes no
  // terminating zero, hence the append by range.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// "HTTP/2.0" and later; "HTTP/1.1" and text that is no version are left to the parser.
bool laterVersion(std::string_view requestLine) {
  const std::size_t space = requestLine.rfind(' ');
  if (space == requestLine.npos) return false;
  const std::string_view version = requestLine.substr(space + 1);
  return version.size() > 5 && version.substr(0, 5) == "HTTP/" && version[5] >= '2' && version[5] <= '9';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool unreservedOrSubDelim(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
         std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// A registered name or an IPv4 address: unreserved characters, sub-delimiters
// and percent-encoded bytes.
bool regName(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Both hex digits must lie inside s: for "a%2" the '%' is at 1, and 1 + 2 reaches the size
      // of 3, so it fails.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!unreservedOrSubDelim(s[i])) {
      return false;
    }
  }
  return true;
}

// Inside the brackets: an IPv6 address, or "v", a version in hex, "." and the address.
bool ipLiteral(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) {
    const std::size_t dot = s.find('.');
    // A dot before index 2 leaves no version digit after the 'v', and a dot at the end leaves no
    // address.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == s.size()) return false;
    for (const char c : s.substr(1, dot - 1)) {
      if (!isHex(c)) return false;
    }
    for (const char c : s.substr(dot + 1)) {
      if (c != ':' && !unreservedOrSubDelim(c)) return false;
    }
    return true;
  }
  // 45 characters is the longest text form of an IPv6 address. inet_pton wants a terminated
  // string, which a view is not, so the text is copied with room for the zero.
  if (s.empty() || s.size() > 45) return false;
  char text[46];
  s.copy(text, s.size());
  text[s.size()] = '\0';
  in6_addr address{};
  return ::inet_pton(AF_INET6, text, &address) == 1;
}

}  // namespace

// Splits host from port, then checks each. An empty host, an empty port and a wholly empty value
// all pass. "a:1:2" fails, because the port "1:2" contains a colon.
bool ValidHost(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  // Brackets are looked for first, as an IPv6 address has colons of its own. "[::1]:8080" gives
  // "::1" to ipLiteral and leaves "8080" as the port; host is then emptied so that regName has
  // nothing more to judge.
  if (value.starts_with('[')) {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos || !ipLiteral(value.substr(1, close - 1))) return false;
    host = {};
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
  } else if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  return regName(host) && std::all_of(port.begin(), port.end(), isDigit);
}

namespace {

// Checks the lines of a head or a trailer section as CheckRequestHead says;
// the first line of a head is its request line.
int checkLines(std::string_view lines, std::size_t maxFields, bool requestLineFirst) {
  std::size_t fields = 0;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const char c = lines[i];
    if (c == '\0') return 400;
    // Together with the check at the line feed this lets CR and LF appear only as a pair, so no
    // other reader can see line ends in different places.
    if (c == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) return 400;
    if (c != '\n') continue;
    if (i == 0 || lines[i - 1] != '\r') return 400;
    // The line without its CRLF: for "GET / HTTP/1.1" the LF is at 15, which gives a length of 14.
    const std::string_view line = lines.substr(lineStart, i - 1 - lineStart);
    if (lineStart == 0 && requestLineFirst) {
      if (laterVersion(line)) return 505;
    } else if (!line.empty()) {
      // A leading blank would make the line a continuation of the field before it, an old form of
      // folding that is refused here.
      if (line.front() == ' ' || line.front() == '\t') return 400;
      // Empty lines are not counted. With a maxFields of 100 the 101st field line gives 431.
      if (++fields > maxFields) return 431;
    }
    lineStart = i + 1;
  }
  return 0;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int CheckRequestHead(std::string_view head, std::size_t maxFields) { return checkLines(head, maxFields, true); }

int CheckTrailer(std::string_view trailer, std::size_t maxFields) { return checkLines(trailer, maxFields, false); }

// Turns an absolute http or https target into a path with query and an authority. When the text
// after the slashes is "a.b?x=1", the authority is "a.b" and the target "/?x=1". None is returned
// for other forms, and for an authority with user information, since ValidHost does not accept
// '@'.
std::optional<OriginForm> FromAbsoluteForm(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(target[0])) return std::nullopt;
  const std::string_view scheme = target.substr(0, colon);
  if (!EqualFold(scheme, "http") && !EqualFold(scheme, "https")) return std::nullopt;
  std::string_view rest = target.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // npos is the largest value, so min gives the first of the two marks found, or npos when there
  // is neither.
  const std::size_t end = std::min(rest.find('/'), rest.find('?'));
  const std::string_view authority = rest.substr(0, end);
  // A Host may name no host; an http URI may not.
  if (authority.empty() || authority.front() == ':' || !ValidHost(authority)) return std::nullopt;
  const std::string_view pathAndQuery = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  OriginForm out{std::string(pathAndQuery.starts_with('/') ? "" : "/"), std::string(authority)};
  out.target.append(pathAndQuery);
  return out;
}

void WriteAnswerHead(std::string& out, const Result& answer, std::size_t length, bool close, std::string_view date,
                     Framing framing) {
  // assign replaces what out held but can reuse its memory, which suits a buffer used for many
  // answers.
  out.assign("HTTP/1.1 ");
  appendNumber(out, answer.status);
  out.append(" ").append(StatusText(answer.status)).append("\r\n");
  for (const auto& [name, value] : answer.headers.Fields()) {
    // Such fields are left out silently. The framing ones are written below from the arguments, so
    // they cannot appear twice or contradict what is sent.
    if (framingField(name) || !IsToken(name) || !safeValue(value)) continue;
    out.append(name).append(": ").append(value).append("\r\n");
  }
  out.append("Date: ").append(date).append("\r\n");
  // A status without a body gets neither line, whatever framing says. A framing that is neither
  // Length nor Chunked adds no line either.
  if (!StatusAllowsBody(answer.status)) {
  } else if (framing == Framing::Length) {
    out.append("Content-Length: ");
    appendNumber(out, length);
    out.append("\r\n");
  } else if (framing == Framing::Chunked) {
    out.append("Transfer-Encoding: chunked\r\n");
  }
  if (close) out.append("Connection: close\r\n");
  out.append("\r\n");
}

// The text is formatted again only when the second has changed. The view points into this thread's
// own string, so it must be used or copied before a later call on the same thread rewrites it.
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
    // Written as a subtraction so that used + n cannot overflow. With a total of 100 and 70 used,
    // 30 still fits and 31 does not. A failed exchange loads the current value into used, and the
    // test runs again.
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
  // Remembers the fewest buffers that lay unused since the last Shrink, which is how many were
  // never needed in that time.
  lowest_ = std::min(lowest_, free_.size());
  return s;
}

void BufferPool::Give(std::string s) {
  // A text that holds its bytes inside itself has no memory to reuse.
  if (s.capacity() > maxCapacity_ || s.capacity() <= std::string().capacity()) return;
  s.clear();
  std::lock_guard lock(mu_);
  // A buffer that is not kept is simply freed with the parameter s.
  if (free_.size() >= maxBuffers_ || total_ + s.capacity() > maxTotal_) return;
  total_ += s.capacity();
  free_.push_back(std::move(s));
}

// Frees as many buffers as lay idle throughout the time since the last call. With 10 free and a
// lowest of 4, the 4 at the front go, and lowest_ starts again at 6.
std::size_t BufferPool::Shrink() {
  std::vector<std::string> dropped;
  std::size_t bytes = 0;
  {
    std::lock_guard lock(mu_);
    // The oldest buffers lie at the front; Take uses the newest first.
    const auto n = static_cast<std::ptrdiff_t>(std::min(lowest_, free_.size()));
    // The capacities are added up before the move, since a moved-from string no longer has its
    // memory.
    for (auto it = free_.begin(); it != free_.begin() + n; ++it) bytes += it->capacity();
    dropped.assign(std::make_move_iterator(free_.begin()), std::make_move_iterator(free_.begin() + n));
    free_.erase(free_.begin(), free_.begin() + n);
    total_ -= bytes;
    lowest_ = free_.size();
  }
  return bytes;  // the texts in dropped are freed here, outside the lock
}

}  // namespace vrn::platform::http
