#include "platform/http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/abort/abort.h"
#include "platform/http/date.h"
#include "platform/http/error.h"
#include "platform/log/log.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::http {
namespace {

namespace tu = testutil;
using namespace std::chrono_literals;

// A client socket kept open across several exchanges.
class Client {
 public:
  explicit Client(int port) : fd_(tu::ConnectLoopback(port)) {
    if (fd_ < 0) throw std::runtime_error("connect failed");
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;

  // False once the server has closed the connection.
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until the text has come `times` times, the server closes, or the safety timeout passes.
  std::string ReadUntil(const std::string& text, int times = 1, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (count(text) < times && readSome(end)) {
    }
    return received_;
  }
  const std::string& Received() const { return received_; }
  int Fd() const { return fd_; }
  // Whether the server closed the connection within the safety timeout.
  bool Closed(std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (readSome(end)) {
    }
    return closed_;
  }

 private:
  int count(const std::string& text) const {
    int n = 0;
    for (auto at = received_.find(text); at != std::string::npos; at = received_.find(text, at + 1)) ++n;
    return n;
  }
  bool readSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string received_;
  bool closed_ = false;
};

// What the handler saw of the last request, and how many requests reached it.
struct Seen {
  std::mutex mu;
  std::string method, target, path, query, body, contentType, remoteAddr, acceptEncoding, probe, host;
  std::atomic<int> calls{0};
};

Handler recordingHandler(Seen& seen) {
  return [&seen](Answer& a, Request& r) {
    ++seen.calls;
    {
      std::lock_guard lock(seen.mu);
      seen.method = r.Method();
      seen.target = r.Target();
      seen.path = r.Path();
      seen.query = r.RawQuery();
      seen.body = r.Body();
      seen.contentType = r.Header().Get("Content-Type").value_or("");
      seen.acceptEncoding = r.Header().Get("Accept-Encoding").value_or("");
      seen.remoteAddr = r.RemoteAddr();
      seen.probe = r.Header().Get("X-Probe").value_or("");
      seen.host = r.Header().Get("Host").value_or("");
    }
    if (r.Path() == "/throw") throw std::runtime_error("secret detail");
    if (r.Path() == "/abort") abort::Throw("secret abort");
    if (r.Path() == "/form") return a.Write(r.FormValue("big").value_or("none").substr(0, 10));
    a.Header().Set("X-Handler", "yes");
    a.SetCookie(Cookie{.name = "a", .value = "1"});
    a.SetCookie(Cookie{.name = "b", .value = "2"});
    a.Write("<!DOCTYPE html><p>" + std::string(2000, 'x') + "</p>");
  };
}

TEST(Server, HandsEveryMethodToTheHandlerAndSendsNoBodyForHead) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  for (const std::string method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "TRACE"}) {
    SCOPED_TRACE(method);
    const auto a = tu::Request(port, method, "/a%2Fb/c%20d?x=1+2", {"Range: bytes=0-3", "Accept-Encoding: gzip, br"},
                               method == "POST" ? "body" : "");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->Header("x-handler"), "yes");
    EXPECT_EQ(a->Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(a->Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(a->Header("content-encoding"), "");
    EXPECT_EQ(a->headers.count("set-cookie"), 2u);
    EXPECT_EQ(a->Header("content-length"), "2022");
    EXPECT_EQ(a->body.size(), method == "HEAD" ? 0u : 2022u);
    std::lock_guard lock(seen.mu);
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.target, "/a%2Fb/c%20d?x=1+2");
    EXPECT_EQ(seen.path, "/a/b/c d");
    EXPECT_EQ(seen.query, "x=1+2");
    EXPECT_EQ(seen.body, method == "POST" ? "body" : "");
    EXPECT_EQ(seen.acceptEncoding, "gzip, br");
    EXPECT_EQ(seen.remoteAddr.rfind("127.0.0.1:", 0), 0u) << seen.remoteAddr;
  }
}

TEST(Server, AnswersMalformedRequestsWith400WithoutTheHandler) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  for (const std::string& requestLine : std::vector<std::string>{
           "GET /a%00b HTTP/1.1", std::string("GET /a\0b HTTP/1.1", 17), "GET /a%zz HTTP/1.1", "GET a/b HTTP/1.1",
           "GET * HTTP/1.1", "BREW /pot HTTP/1.1", "GET /x\x01y HTTP/1.1", "nonsense"}) {
    SCOPED_TRACE(requestLine);
    const auto a = tu::ParseAnswer(tu::RawExchange(port, requestLine + "\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    EXPECT_EQ(a->Header("x-content-type-options"), "nosniff");
  }
  EXPECT_EQ(seen.calls, 0);
}

// A target in absolute form is taken as its path and query, and its
// authority as the request's host in place of the Host field, which an
// HTTP/1.1 request must still carry (valid) but which counts no further.
TEST(Server, TakesAnAbsoluteTargetWithItsAuthorityForTheHost) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  struct Case {
    std::string head;
    int status;
    std::string target, path, query, host;  // what the handler saw
  };
  for (const auto& c : std::vector<Case>{
           {"GET http://vrn.test:8080/a%20b?x=1 HTTP/1.1\r\nHost: vrn.test:8080", 200, "/a%20b?x=1", "/a b", "x=1",
            "vrn.test:8080"},
           {"GET HTTPS://[::1]:8443 HTTP/1.1\r\nHost: [::1]:8443", 200, "/", "/", "", "[::1]:8443"},
           {"GET http://vrn.test?x HTTP/1.1\r\nHost: vrn.test", 200, "/?x", "/", "x", "vrn.test"},
           {"GET http://vrn.test/a HTTP/1.1\r\nHost: other.example", 200, "/a", "/a", "", "vrn.test"},
           {"GET http://vrn.test/a HTTP/1.0", 200, "/a", "/a", "", "vrn.test"},
           {"GET http://vrn.test/a HTTP/1.1", 400, "", "", "", ""},  // no Host
           {"GET http://vrn.test/a HTTP/1.1\r\nHost: a@b", 400, "", "", "", ""},
           {"GET http://user@vrn.test/a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET http:///a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET http://:80/a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET http://vrn.test:8o/a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET http:/vrn.test/a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET ftp://vrn.test/a HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
           {"GET http://vrn.test/a%zz HTTP/1.1\r\nHost: vrn.test", 400, "", "", "", ""},
       }) {
    SCOPED_TRACE(c.head);
    const int before = seen.calls;
    const auto a = tu::ParseAnswer(tu::RawExchange(port, c.head + "\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, c.status);
    EXPECT_EQ(seen.calls - before, c.status == 200 ? 1 : 0);
    if (c.status != 200) continue;
    std::lock_guard lock(seen.mu);
    EXPECT_EQ(seen.target, c.target);
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.query, c.query);
    EXPECT_EQ(seen.host, c.host);
  }
}

TEST(Server, TakesBodiesUpTo32MiBAndRefusesLargerOnesWith413) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  const std::size_t limit = std::size_t{32} << 20;
  const auto chunked = [](const std::string& body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 1 << 20) {
      const std::string part = body.substr(at, 1 << 20);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  for (const bool useChunks : {false, true}) {
    for (const std::size_t size : {limit, limit + 1}) {
      SCOPED_TRACE(std::to_string(size) + (useChunks ? " chunked" : ""));
      const std::string body(size, 'b');
      const std::string head = "POST /upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                               (useChunks ? std::string("Transfer-Encoding: chunked\r\n")
                                          : "Content-Length: " + std::to_string(size) + "\r\n");
      const auto a = tu::ParseAnswer(tu::RawExchange(port, head + "\r\n" + (useChunks ? chunked(body) : body), 30s));
      ASSERT_TRUE(a);
      EXPECT_EQ(a->status, size <= limit ? 200 : 413);
      if (size <= limit) {
        std::lock_guard lock(seen.mu);
        EXPECT_EQ(seen.body.size(), size);
      }
    }
  }
}

TEST(Server, RefusesAnAnnouncedOversizedBodyBeforeItIsSent) {
  Seen seen;
  Server server(recordingHandler(seen));
  Client c(server.Start());
  ASSERT_TRUE(c.Send("PUT /x HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\nExpect: 100-continue\r\n\r\n"));
  const auto a = tu::ParseAnswer(c.ReadUntil("\r\n\r\n"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 413);
  EXPECT_TRUE(c.Closed());
  EXPECT_EQ(seen.calls, 0);
}

TEST(Server, ReadsFormBodiesLargerThanTheLibraryWould) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  const auto a = tu::Request(port, "POST", "/form?big=query", {"Content-Type: application/x-www-form-urlencoded"},
                             "big=" + std::string(100000, 'v'));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body, "vvvvvvvvvv");
}

TEST(Server, KeepsAMultipartBodyAsItCame) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  const std::string type = "multipart/form-data; boundary=XyZ";
  const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n--XyZ--\r\n";
  const auto a = tu::Request(port, "POST", "/m", {"Content-Type: " + type}, body);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  std::lock_guard lock(seen.mu);
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(seen.contentType, type);
}

TEST(Server, AnswersAFailingHandlerWith500AndGoesOnServing) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  for (const std::string path : {"/throw", "/abort"}) {
    SCOPED_TRACE(path);
    const std::string raw = tu::RawExchange(port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto a = tu::ParseAnswer(raw);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 500);
    EXPECT_EQ(raw.find("secret"), std::string::npos) << raw;
    EXPECT_EQ(a->Header("x-handler"), "");
  }
  const auto after = tu::Request(port, "GET", "/fine");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST(Server, ServesSeveralRequestsOnOneConnection) {
  Seen seen;
  Server server(recordingHandler(seen));
  Client c(server.Start());
  ASSERT_TRUE(c.Send("GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string both = c.ReadUntil("</p>", 2);
  ASSERT_NE(both.find("HTTP/1.1 200", 10), std::string::npos);
  EXPECT_EQ(seen.calls, 2);
}

TEST(Server, CutsOffClientsThatAreSilentOrTooSlow) {
  Seen seen;
  ServerOptions options;
  options.headerTimeout = 1s;
  Server server(recordingHandler(seen), options);
  const int port = server.Start();

  Client silent(port);
  ASSERT_TRUE(silent.Send("GET /slow HTTP/1.1\r\nHost: x\r\n"));
  Client trickling(port);
  bool cutOff = false;
  const std::string request = "GET /trickle HTTP/1.1\r\nX-Long: " + std::string(400, 'a') + "\r\n\r\n";
  for (const char c : request) {  // one byte every 50 ms: never silent for long, but far past the header deadline
    if (!trickling.Send(std::string(1, c))) {
      cutOff = true;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(cutOff);
  EXPECT_TRUE(silent.Closed());
  EXPECT_EQ(seen.calls, 0);
  const auto other = tu::Request(port, "GET", "/other");  // the server went on serving meanwhile
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
}

TEST(Server, IdleKeepAliveConnectionsDoNotStarveANewClient) {
  Seen seen;
  ServerOptions options;
  options.idleTimeout = 60s;  // longer than the safety timeout below: a starved client would fail
  Server server(recordingHandler(seen), options);
  const int port = server.Start();
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(idle.back()->Send("GET /idle HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_NE(idle.back()->ReadUntil("</p>").find("200 OK"), std::string::npos);
  }
  const auto fresh =
      tu::ParseAnswer(tu::RawExchange(port, "GET /fresh HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 20s));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);
  idle.clear();
}

TEST(Server, ReportsAPortThatIsTaken) {
  Server first([](Answer&, Request&) {});
  const int port = first.Start();
  Server second([](Answer&, Request&) {});
  try {
    second.Bind("127.0.0.1", port);
    FAIL() << "bound a taken port";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "listen tcp 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  }
}

// The status codes of the answers in raw, in order.
std::vector<int> statusesIn(const std::string& raw) {
  std::vector<int> out;
  for (auto at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) {
    if (at == 0 || raw.compare(at - 2, 2, "\r\n") == 0 || raw.compare(at - 4, 4, "</p>") == 0) {
      out.push_back(std::atoi(raw.c_str() + at + 9));
    }
  }
  return out;
}

TEST(Server, RefusesAmbiguousRequestsAndClosesTheirConnection) {
  const std::string host = "Host: x\r\n";
  const std::string post = "POST /p HTTP/1.1\r\n" + host;
  const std::string next = "GET /explore/ HTTP/1.1\r\n" + host + "\r\n";
  std::string manyFields = "GET /f HTTP/1.1\r\n" + host;
  for (int i = 0; i < 1000; ++i) manyFields += "X-F" + std::to_string(i) + ": v\r\n";
  struct Case {
    std::string name, bytes;
    std::vector<int> statuses;
    bool closes;
    std::string body;  // what the handler read of the last request it saw
  };
  for (const auto& c : std::vector<Case>{
           {"length and chunked",
            post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + next,
            {400},
            true,
            ""},
           {"two lengths", post + "Content-Length: 0\r\nContent-Length: 36\r\n\r\n" + next, {400}, true, ""},
           {"length +4", post + "Content-Length: +4\r\n\r\nbody" + next, {400}, true, ""},
           {"length 4abc", post + "Content-Length: 4abc\r\n\r\nbody" + next, {400}, true, ""},
           {"length list", post + "Content-Length: 4, 5\r\n\r\nbody" + next, {400}, true, ""},
           {"identity before chunked",
            post + "Transfer-Encoding: identity, chunked\r\n\r\n0\r\n\r\n" + next,
            {400},
            true,
            ""},
           {"gzip last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n" + next, {400}, true, ""},
           {"two coding lists",
            post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
            {400},
            true,
            ""},
           {"blank before colon", post + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + next, {400}, true, ""},
           {"malformed chunk", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + next, {400}, true, ""},
           {"hex prefix in chunk size",
            post + "Transfer-Encoding: chunked\r\n\r\n0x4\r\nbody\r\n0\r\n\r\n",
            {400},
            true,
            ""},
           {"folded line", "GET /g HTTP/1.1\r\n" + host + "X-Probe: a\r\n  folded\r\n\r\n", {400}, true, ""},
           {"folded trailer line",
            post + "Transfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\nX-Probe: a\r\n\tfolded\r\n\r\n" + next,
            {400},
            true,
            ""},
           {"folded first trailer line",
            post + "Transfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0;x=y\r\n folded: a\r\n\r\n" + next,
            {400},
            true,
            ""},
           {"bare CR", "GET /g HTTP/1.1\r\n" + host + "X-Probe: a\rb\r\n\r\n", {400}, true, ""},
           {"bare LF", "GET /g HTTP/1.1\n" + host + "\r\n", {400}, true, ""},
           {"NUL in value", "GET /g HTTP/1.1\r\n" + host + std::string("X-Probe: a\0b\r\n\r\n", 16), {400}, true, ""},
           {"no Host", "GET /g HTTP/1.1\r\n\r\n", {400}, true, ""},
           {"two Hosts", "GET /g HTTP/1.1\r\n" + host + host + "\r\n", {400}, true, ""},
           {"Host with user information", "GET /g HTTP/1.1\r\nHost: a@x\r\n\r\n", {400}, true, ""},
           {"Host list", "GET /g HTTP/1.1\r\nHost: a, b\r\n\r\n", {400}, true, ""},
           {"Host with a path", "GET /g HTTP/1.1\r\nHost: x/y\r\n\r\n", {400}, true, ""},
           {"IPv6 Host with port", "GET /g HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", {200}, false, ""},
           {"1,000 fields", manyFields + "\r\n", {431}, true, ""},
           {"HTTP/2.0", "GET /g HTTP/2.0\r\n" + host + "\r\n", {505}, true, ""},
           {"HTTP/3.0", "GET /g HTTP/3.0\r\n" + host + "\r\n", {505}, true, ""},
           {"preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {505}, true, ""},
           {"HTTP/1.0 without Host", "GET /g HTTP/1.0\r\n\r\n", {200}, true, ""},
           {"body-less POST, then a GET", post + "\r\n" + next, {200, 200}, false, ""},
           {"GET with a body, then a GET",
            "GET /g HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nGET /" + next,
            {200, 200},
            false,
            ""},
           {"pipelined", next + next + next, {200, 200, 200}, false, ""},
           {"chunked with extension",
            post + "Transfer-Encoding: chunked\r\n\r\n4;a=\"b\"\r\nbody\r\n0\r\n\r\n",
            {200},
            false,
            "body"},
           {"chunked with a trailer",
            post + "Transfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\nX-Probe: a\r\nX-Other: b\r\n\r\n",
            {200},
            false,
            "body"},
           {"empty lines first", "\r\n\r\n" + post + "Content-Length: 2\r\n\r\nok", {200}, false, "ok"},
       }) {
    SCOPED_TRACE(c.name);
    Seen seen;
    Server server(recordingHandler(seen));
    Client client(server.Start());
    ASSERT_TRUE(client.Send(c.bytes));
    const bool closed = client.Closed(c.closes ? 20s : 500ms);
    EXPECT_EQ(statusesIn(client.Received()), c.statuses) << client.Received();
    EXPECT_EQ(closed, c.closes);
    std::lock_guard lock(seen.mu);
    EXPECT_EQ(seen.calls, c.statuses.front() == 200 ? static_cast<int>(c.statuses.size()) : 0);
    if (!c.body.empty()) {
      EXPECT_EQ(seen.body, c.body);
    }
  }
}

TEST(Server, GivesHeaderValuesAsSentAndDatesEveryAnswer) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  for (const std::string target : {"/plain", "/no/such\x01"}) {
    SCOPED_TRACE(target);
    const auto a = tu::ParseAnswer(tu::RawExchange(
        port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nX-Probe: a%0d%0aFake: line\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(ParseDate(a->Header("date")).has_value()) << a->Header("date");
    EXPECT_EQ(a->Header("accept-ranges"), "");
  }
  std::lock_guard lock(seen.mu);
  EXPECT_EQ(seen.probe, "a%0d%0aFake: line");
}

// Sends prefix, then filler again and again until the server answers or
// closes, or `most` bytes went out. Returns what came back and how much was sent.
std::pair<std::string, std::size_t> flood(int port, const std::string& prefix, const std::string& filler,
                                          std::size_t most) {
  Client c(port);
  std::size_t sent = 0;
  if (!c.Send(prefix)) return {"", sent};
  while (sent < most) {
    pollfd p{c.Fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 || !c.Send(filler)) break;
    sent += filler.size();
  }
  c.ReadUntil("\r\n\r\n");
  return {c.Received(), sent};
}

// The peak and the current resident memory of this process, in bytes.
std::pair<std::size_t, std::size_t> memory() {
  std::ifstream status("/proc/self/status");
  std::size_t peak = 0, now = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stoul(line.substr(6)) << 10;
    if (line.rfind("VmRSS:", 0) == 0) now = std::stoul(line.substr(6)) << 10;
  }
  return {peak, now};
}

TEST(Server, RefusesOversizedInputEarlyAndGivesTheMemoryBack) {
  Seen seen;
  Server server(recordingHandler(seen));
  const int port = server.Start();
  const std::size_t most = std::size_t{128} << 20;  // a server that reads it all grows by as much
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'c') + "\r\n";
  const std::string post = "POST /p HTTP/1.1\r\nHost: x\r\n";
  const std::string bytes(16 << 10, 'a');
  [[maybe_unused]] const auto [peakBefore, before] = memory();
  struct Case {
    std::string name, prefix, filler;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"header line", "GET /h HTTP/1.1\r\nHost: x\r\nX-Long: ", bytes, 431},
           {"request line", "GET /", bytes, 431},
           {"header fields", "GET /h HTTP/1.1\r\nHost: x\r\n", "X-Field: value\r\n", 431},
           {"chunk extension", post + "Transfer-Encoding: chunked\r\n\r\n4;ext=", bytes, 400},
           {"declared body", post + "Content-Length: 41943040\r\n\r\n", bytes, 413},
           {"chunked body", post + "Transfer-Encoding: chunked\r\n\r\n", chunk, 413},
       }) {
    SCOPED_TRACE(c.name);
    const auto [answer, sent] = flood(port, c.prefix, c.filler, most);
    const auto a = tu::ParseAnswer(answer);
    ASSERT_TRUE(a) << sent << " bytes sent";
    EXPECT_EQ(a->status, c.status);
    EXPECT_LT(sent, most);
  }
  [[maybe_unused]] const auto [peakAfter, after] = memory();
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed blocks in quarantine and pads every block,
  // so resident memory says nothing about the server there.
  EXPECT_LT(peakAfter - peakBefore, std::size_t{96} << 20);  // the chunked body may grow to 32 MiB, copied once
  EXPECT_LT(after, before + (std::size_t{16} << 20));
#endif
  EXPECT_EQ(seen.calls, 0);
}

TEST(Server, ClosesABodyThatComesTooSlowly) {
  Seen seen;
  ServerOptions options;
  options.bodyGrace = 1s;
  options.minBodyBytesPerSecond = 4096;
  Server server(recordingHandler(seen), options);
  Client c(server.Start());
  ASSERT_TRUE(c.Send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"));
  const auto start = std::chrono::steady_clock::now();
  bool cutOff = false;
  while (!cutOff && std::chrono::steady_clock::now() - start < 20s) {  // 1 KB/s, a quarter of the rate
    cutOff = !c.Send(std::string(100, 'b'));
    pollfd p{c.Fd(), POLLIN, 0};
    cutOff = cutOff || ::poll(&p, 1, 100) > 0;
  }
  EXPECT_TRUE(cutOff);
  EXPECT_TRUE(c.Closed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(seen.calls, 0);
}

TEST(Server, BodiesWaitForTheBudgetOrGet503) {
  Seen seen;
  ServerOptions options;
  options.bodyBudgetBytes = 1 << 20;
  options.bodyBudgetWait = 300ms;
  Server server(recordingHandler(seen), options);
  const int port = server.Start();
  Client holding(port);  // holds most of the budget while its body is unfinished
  ASSERT_TRUE(holding.Send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 900000\r\n\r\nstart"));
  std::this_thread::sleep_for(200ms);
  const auto refused = tu::Request(port, "POST", "/b", {}, std::string(200000, 'b'));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  ASSERT_TRUE(holding.Send(std::string(900000 - 5, 'a')));
  EXPECT_NE(holding.ReadUntil("</p>").find("HTTP/1.1 200"), std::string::npos);
  const auto fits = tu::Request(port, "POST", "/c", {}, std::string(200000, 'c'));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
}

TEST(Server, CapsOpenConnectionsInAllAndPerAddress) {
  struct Case {
    std::size_t all, perAddress;
  };
  for (const auto& [all, perAddress] : std::vector<Case>{{3, 0}, {100, 3}}) {
    SCOPED_TRACE(std::to_string(all) + " " + std::to_string(perAddress));
    Seen seen;
    ServerOptions options;
    options.maxConnections = all;
    options.maxConnectionsPerAddress = perAddress;
    Server server(recordingHandler(seen), options);
    const int port = server.Start();
    std::vector<std::unique_ptr<Client>> open;
    for (int i = 0; i < 3; ++i) {
      open.push_back(std::make_unique<Client>(port));
      ASSERT_TRUE(open.back()->Send("GET /keep HTTP/1.1\r\nHost: x\r\n\r\n"));
      ASSERT_NE(open.back()->ReadUntil("</p>").find("200 OK"), std::string::npos);
    }
    const auto turnedAway = tu::Request(port, "GET", "/fourth");
    ASSERT_TRUE(turnedAway);
    EXPECT_EQ(turnedAway->status, 503);
    open.pop_back();
    std::this_thread::sleep_for(200ms);
    const auto admitted = tu::Request(port, "GET", "/after");
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->status, 200);
  }
}

// A handler that streams "/stream/<rows>" as an HTML opener and rows of
// 1,000 bytes, failing after its rows when the path ends in "/fail", and
// notes whether the spool refused its rows and that it returned.
struct Streamer {
  std::atomic<bool> refused{false}, done{false};
  std::atomic<std::size_t> written{0};  // rows

  Handler handler() {
    return [this](Answer& a, Request& r) {
      const std::string& path = r.Path();
      if (!path.starts_with("/stream/")) return a.Write("not streamed");
      const std::size_t rows = std::stoul(path.substr(8));
      a.Stream();
      a.Write("<!DOCTYPE html>");
      const std::string row = std::string(999, 'r') + "\n";
      const bool slow = path.ends_with("/slow");
      std::size_t i = 0;
      for (; i < rows && !a.Refused(); ++i) {
        a.Write(row);
        if (slow) std::this_thread::sleep_for(1ms);
      }
      written = i;
      refused = a.Refused();
      done = true;
      if (path.ends_with("/fail")) throw std::runtime_error("failed after the first rows");
    };
  }
  static std::string body(std::size_t rows) {
    std::string out = "<!DOCTYPE html>";
    for (std::size_t i = 0; i < rows; ++i) out += std::string(999, 'r') + "\n";
    return out;
  }
};

// A client that asks and reads nothing, with the least receive buffer the
// kernel allows, so that the answer waits in the server.
std::unique_ptr<Client> silentClient(int port, const std::string& target) {
  auto c = std::make_unique<Client>(port);
  const int small = 4096;
  ::setsockopt(c->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  if (!c->Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n")) return nullptr;
  return c;
}

TEST(Server, SendsALongStreamFromItsSpoolWithItsLength) {
  Streamer streamer;
  Server server(streamer.handler());
  Client c(server.Start());
  ASSERT_TRUE(c.Send("GET /stream/300 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string raw = c.ReadUntil(std::string(999, 'r') + "\n", 300);
  const auto a = tu::ParseAnswer(raw);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->Header("transfer-encoding"), "");
  EXPECT_EQ(a->Header("content-length"), std::to_string(Streamer::body(300).size()));
  EXPECT_EQ(a->Header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(a->Header("x-content-type-options"), "nosniff");
  EXPECT_EQ(a->body, Streamer::body(300));

  // A short stream is held, on the same connection.
  ASSERT_TRUE(c.Send("GET /stream/3 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string next = c.ReadUntil(Streamer::body(3), 2);
  const auto b = tu::ParseAnswer(next.substr(raw.size()));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Header("content-length"), std::to_string(Streamer::body(3).size()));
  EXPECT_EQ(b->body, Streamer::body(3));
}

// Nothing of a stream goes out before its handler returns, so a failure
// midway is answered as any other, on a connection that goes on.
TEST(Server, AStreamThatFailsMidwayIsAnsweredAsAFailure) {
  Streamer streamer;
  Server server(streamer.handler());
  const int port = server.Start();
  for (const std::string rows : {"300", "3"}) {
    SCOPED_TRACE(rows);
    Client c(port);
    ASSERT_TRUE(c.Send("GET /stream/" + rows + "/fail HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto failed = tu::ParseAnswer(c.ReadUntil("Internal Server Error\n"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->body, "Internal Server Error\n");
    EXPECT_EQ(c.Received().find("rrrr"), std::string::npos);
    ASSERT_TRUE(c.Send("GET /next HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_NE(c.ReadUntil("not streamed").find("not streamed"), std::string::npos);
  }
}

TEST(Server, StreamsToHeadRequestsAndHTTP10Clients) {
  Streamer streamer;
  Server server(streamer.handler());
  const int port = server.Start();
  const std::string length = std::to_string(Streamer::body(300).size());
  const auto head = tu::ParseAnswer(tu::RawExchange(port, "HEAD /stream/300 HTTP/1.1\r\nHost: x\r\n\r\n", 2s));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("content-length"), length);
  EXPECT_EQ(head->body, "");

  const std::string raw = tu::RawExchange(port, "GET /stream/300 HTTP/1.0\r\n\r\n");
  const auto old = tu::ParseAnswer(raw);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Header("transfer-encoding"), "");
  EXPECT_EQ(old->Header("content-length"), length);
  EXPECT_EQ(old->Header("connection"), "close");
  EXPECT_EQ(old->body, Streamer::body(300));
}

TEST(Server, AnswersOnTheIOThreadWhatTheOptionsKeepThereAndHoldsItsStreamWhole) {
  Streamer streamer;
  ServerOptions options;
  options.answerOnIOThread = [](const Request& r) { return r.Path().starts_with("/stream/300"); };
  options.maxSpoolBytesPerAnswer = 0;  // the spool takes nothing: only a held stream gets through
  Server server(streamer.handler(), options);
  const int port = server.Start();
  for (const std::string path : {"/stream/300", "/stream/301"}) {
    SCOPED_TRACE(path);
    const auto a = tu::Request(port, "GET", path);
    ASSERT_TRUE(a);
    const bool here = path == "/stream/300";
    EXPECT_EQ(a->status, here ? 200 : 507);
    if (here) {
      EXPECT_EQ(a->Header("content-length"), std::to_string(Streamer::body(300).size()));
      EXPECT_EQ(a->body, Streamer::body(300));
    }
  }
}

// The handler writes the whole answer into the spool and returns while its
// client reads nothing: with a single worker, the next client is served
// at once. The client that reads nothing is cut off after the grace, with
// no more of the answer than the sockets held.
TEST(Server, AClientThatReadsNothingHoldsNoWorker) {
  Streamer streamer;
  ServerOptions options;
  options.workers = 1;
  options.answerGrace = 1s;
  // Fast enough that a client gives up what it stopped taking within
  // the grace and a second (one segment of 64 KiB on loopback a second).
  options.minAnswerBytesPerSecond = 64 << 10;
  Server server(streamer.handler(), options);
  const int port = server.Start();
  const auto silent = silentClient(port, "/stream/16000");  // 16 MB, far more than the sockets hold
  ASSERT_TRUE(silent);
  for (int i = 0; i < 100 && !streamer.done; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(streamer.done);
  EXPECT_FALSE(streamer.refused);
  const auto other = tu::ParseAnswer(
      tu::RawExchange(port, "GET /other HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2s));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, "not streamed");
  std::this_thread::sleep_for(3s);  // past the grace, reading nothing
  EXPECT_TRUE(silent->Closed());
  EXPECT_LT(silent->Received().size(), Streamer::body(16000).size() / 2);
}

// One request from the given loopback address (127.x.y.z), with
// "Connection: close".
std::optional<tu::Answer> requestFrom(int port, const std::string& from, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return tu::ParseAnswer(raw);
}

// A spooled answer holds its client's place until it has gone out, or its
// client was cut off; a stream beyond the client's share is 503, a short
// one too when it is one too many of the client. Another client is never
// refused for it, and answers that are no stream go on.
TEST(Server, CapsWhatOneClientSpools) {
  struct Case {
    std::string name;
    std::size_t perClient;
    int second;  // the status of the client's second stream, long or short
  };
  for (const auto& c : std::vector<Case>{{"one per client", 1, 503}, {"two per client", 2, 200}}) {
    SCOPED_TRACE(c.name);
    Streamer streamer;
    ServerOptions options;
    options.answerGrace = 1s;
    // Fast enough that a client gives up what it stopped taking within
    // the grace and a second (one segment of 64 KiB on loopback a second).
    options.minAnswerBytesPerSecond = 64 << 10;
    options.maxSpoolsPerClient = c.perClient;
    Server server(streamer.handler(), options);
    const int port = server.Start();
    const auto silent = silentClient(port, "/stream/16000");
    ASSERT_TRUE(silent);
    for (int i = 0; i < 100 && !streamer.done; ++i) std::this_thread::sleep_for(50ms);
    for (const std::string target : {"/stream/9000", "/stream/3"}) {
      SCOPED_TRACE(target);
      const auto second = tu::Request(port, "GET", target);
      ASSERT_TRUE(second);
      EXPECT_EQ(second->status, c.second);
      if (c.second == 503) {
        EXPECT_EQ(second->Header("retry-after"), "5");
        EXPECT_TRUE(second->body == "Service Unavailable\n");
      }
    }
    const auto elsewhere = requestFrom(port, "127.0.0.2", "/stream/9000");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 200);
    EXPECT_TRUE(elsewhere->body == Streamer::body(9000));
    const auto other = tu::Request(port, "GET", "/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "not streamed");
    std::this_thread::sleep_for(3s);  // the silent client is cut off
    EXPECT_TRUE(silent->Closed());
    const auto after = tu::Request(port, "GET", "/stream/9000");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_TRUE(after->body == Streamer::body(9000));
  }
}

// A spool is written only while its client waits: one that closed its
// connection stops the handler's loop, and the server goes on.
TEST(Server, AClientThatWentStopsItsSpool) {
  Streamer streamer;
  Server server(streamer.handler());
  const int port = server.Start();
  {
    Client leaving(port);
    ASSERT_TRUE(leaving.Send("GET /stream/5000/slow HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::this_thread::sleep_for(200ms);
  }
  for (int i = 0; i < 200 && !streamer.done; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(streamer.done);
  EXPECT_TRUE(streamer.refused);
  EXPECT_LT(streamer.written, 2500u);
  const auto other = tu::Request(port, "GET", "/other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, "not streamed");
}

// An answer larger than one answer may spool is 507, for whoever asks (a
// retry cannot mend it), while shorter ones go out.
TEST(Server, AnAnswerBeyondWhatOneMaySpoolIs507) {
  Streamer streamer;
  ServerOptions options;
  options.maxSpoolBytesPerAnswer = std::size_t{10} << 20;
  Server server(streamer.handler(), options);
  const int port = server.Start();
  const auto large = tu::Request(port, "GET", "/stream/16000");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 507);
  EXPECT_EQ(large->Header("retry-after"), "");
  EXPECT_TRUE(streamer.refused);
  const auto fits = tu::Request(port, "GET", "/stream/9000");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
  EXPECT_TRUE(fits->body == Streamer::body(9000));
}

// What a client took of a 16 MB answer that it reads in pieces with pauses:
// all of it, or only what came before it fell behind the minimum rate.
std::size_t readInPieces(int port, std::size_t piece, std::chrono::milliseconds pause, int receiveBuffer) {
  Client c(port);
  if (receiveBuffer > 0) ::setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (!c.Send("GET /stream/16000 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) return 0;
  std::size_t got = 0;
  std::vector<char> buf(piece);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    const ssize_t n = ::recv(c.Fd(), buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(pause);
  }
  return got;
}

TEST(Server, CutsOffAClientThatTakesAnAnswerTooSlowly) {
  Streamer streamer;
  ServerOptions options;
  options.answerGrace = 500ms;
  options.minAnswerBytesPerSecond = 200 << 10;
  Server server(streamer.handler(), options);
  const int port = server.Start();
  const std::size_t whole = Streamer::body(16000).size();
  // 256 KiB every 10 ms is well above the rate; 4 KiB every 50 ms well below.
  EXPECT_GT(readInPieces(port, 256 << 10, 10ms, 0), whole);
  EXPECT_LT(readInPieces(port, 4 << 10, 50ms, 4096), whole / 2);
}

// A handler that pulls "/pull/<rows>" as rows of 1,000 bytes, a row per
// 1,000 bytes asked for, failing at row n when the path ends in "/fail/<n>",
// and notes what its producers were asked for and whether they are gone.
struct Puller {
  std::atomic<int> asked{0};
  std::atomic<std::size_t> made{0};  // bytes
  std::atomic<int> alive{0};

  class Rows : public Producer {
   public:
    Rows(Puller& p, std::size_t rows, std::size_t failAt) : p_(p), rows_(rows), failAt_(failAt) { ++p_.alive; }
    ~Rows() override { --p_.alive; }
    bool Next(std::string& out, std::size_t want) override {
      ++p_.asked;
      const std::size_t end = std::min(rows_, next_ + std::max<std::size_t>(1, want / 1000));
      for (; next_ < end; ++next_) {
        if (next_ + 1 == failAt_) throw std::runtime_error("row " + std::to_string(failAt_) + " cannot be read");
        out += row(next_);
        p_.made += 1000;
      }
      return next_ < rows_;
    }

   private:
    Puller& p_;
    const std::size_t rows_, failAt_;
    std::size_t next_ = 0;
  };

  Handler handler() {
    return [this](Answer& a, Request& r) {
      const std::string& path = r.Path();
      if (!path.starts_with("/pull/")) return a.Write("not pulled");
      std::size_t rest = 0;
      const std::size_t rows = std::stoul(path.substr(6), &rest);
      const std::size_t fail = path.find("/fail/");
      a.Header().Set("Content-Type", "text/plain; charset=utf-8");
      a.Pull(std::make_unique<Rows>(*this, rows, fail == std::string::npos ? 0 : std::stoul(path.substr(fail + 6))));
    };
  }
  static std::string row(std::size_t i) {
    std::string r = std::to_string(i) + ":";
    r.resize(999, 'p');
    return r + "\n";
  }
  static std::string body(std::size_t rows) {
    std::string out;
    for (std::size_t i = 0; i < rows; ++i) out += row(i);
    return out;
  }
};

// A long pulled body goes out in chunks to an HTTP/1.1 client, on a
// connection that goes on, and until the close to an HTTP/1.0 one; a short
// one with its length; a HEAD gets the head, and nothing of the body is made.
TEST(Server, SendsAPulledBodyInChunksOrUntilTheCloseAndAShortOneWithItsLength) {
  Puller puller;
  Server server(puller.handler());
  const int port = server.Start();
  Client c(port);
  ASSERT_TRUE(c.Send("GET /pull/300 HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string raw = c.ReadUntil("\r\n0\r\n\r\n");
  const auto a = tu::ParseAnswer(raw);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->Header("transfer-encoding"), "chunked");
  EXPECT_EQ(a->Header("content-length"), "");
  EXPECT_EQ(a->Header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(a->body == Puller::body(300)) << a->body.size() << " bytes";
  ASSERT_TRUE(c.Send("GET /other HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_NE(c.ReadUntil("not pulled").find("not pulled", raw.size()), std::string::npos);

  const auto old = tu::ParseAnswer(tu::RawExchange(port, "GET /pull/300 HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Header("transfer-encoding"), "");
  EXPECT_EQ(old->Header("content-length"), "");
  EXPECT_EQ(old->Header("connection"), "close");
  EXPECT_TRUE(old->body == Puller::body(300)) << old->body.size() << " bytes";

  const auto held = tu::Request(port, "GET", "/pull/3");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Header("content-length"), std::to_string(Puller::body(3).size()));
  EXPECT_EQ(held->body, Puller::body(3));

  const int asked = puller.asked;
  const auto head = tu::ParseAnswer(tu::RawExchange(port, "HEAD /pull/300 HTTP/1.1\r\nHost: x\r\n\r\n", 2s));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("transfer-encoding"), "chunked");
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(puller.asked, asked);
}

// A piece that fails once the head went out cuts the answer: the connection
// ends without the last chunk, the failure is logged, and the server goes on.
TEST(Server, APulledBodyThatFailsMidwayIsCutAndLogged) {
  Puller puller;
  Server server(puller.handler());
  const int port = server.Start();
  log::Init(false);
  testing::internal::CaptureStderr();
  Client c(port);
  ASSERT_TRUE(c.Send("GET /pull/300/fail/200 HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_TRUE(c.Closed());
  std::this_thread::sleep_for(100ms);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string& raw = c.Received();
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw.substr(0, 200);
  EXPECT_NE(raw.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_FALSE(raw.ends_with("\r\n0\r\n\r\n"));
  EXPECT_EQ(raw.find(Puller::row(199)), std::string::npos);
  EXPECT_NE(log.find("/pull/300/fail/200 was cut short: row 200 cannot be read"), std::string::npos) << log;
  const auto next = tu::Request(port, "GET", "/other");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "not pulled");
}

// Pieces are made only as the client takes them: one that reads nothing
// gets no more made than its sockets hold, holds no worker (here the only
// one), and once it went its producer goes, asked for nothing more.
TEST(Server, APulledBodyIsMadeAsItsClientTakesIt) {
  Puller puller;
  ServerOptions options;
  options.workers = 1;
  Server server(puller.handler(), options);
  const int port = server.Start();
  auto silent = silentClient(port, "/pull/100000");  // 100 MB
  ASSERT_TRUE(silent);
  for (int i = 0; i < 100 && puller.alive == 0; ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(puller.alive, 1);
  EXPECT_LT(puller.made, std::size_t{4} << 20);
  const auto other = tu::Request(port, "GET", "/other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, "not pulled");
  silent.reset();  // leaves with its answer unread
  for (int i = 0; i < 100 && puller.alive > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(puller.alive, 0);
  const int asked = puller.asked;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(puller.asked, asked);
}

// The piece of a connection that waits its turn behind another's of the
// same client is not made once its client went meanwhile: a client that
// asks for long answers and leaves at once piles up neither work nor
// connections. Here the only stream worker holds a piece of "/held" until
// the gate opens, while clients of "/free", whose pieces queue behind it,
// come and go.
TEST(Server, APieceWhoseClientWentWhileItWaitedIsNotMade) {
  struct Gate {
    std::mutex mu;
    std::condition_variable changed;
    bool entered = false, open = false;
    std::atomic<int> freePieces{0};  // made after the first pieces
  } gate;
  class Endless : public Producer {
   public:
    Endless(Gate& g, bool held) : g_(g), held_(held) {}
    bool Next(std::string& out, std::size_t) override {
      if (calls_++ > 0) {
        if (held_) {
          std::unique_lock lock(g_.mu);
          g_.entered = true;
          g_.changed.notify_all();
          g_.changed.wait(lock, [&] { return g_.open; });
        } else {
          ++g_.freePieces;
        }
      }
      out.append(40 << 10, 'e');
      return true;
    }

   private:
    Gate& g_;
    const bool held_;
    int calls_ = 0;
  };
  ServerOptions options;
  options.streamWorkers = 1;
  options.piecesPerClient = 1;
  Server server([&](Answer& a, Request& r) { a.Pull(std::make_unique<Endless>(gate, r.Path() == "/held")); },
                options);
  const int port = server.Start();
  const auto held = silentClient(port, "/held");
  ASSERT_TRUE(held);
  {
    std::unique_lock lock(gate.mu);
    ASSERT_TRUE(gate.changed.wait_for(lock, 10s, [&] { return gate.entered; }));
  }
  {
    std::vector<std::unique_ptr<Client>> leaving;
    for (int i = 0; i < 6; ++i) {
      leaving.push_back(std::make_unique<Client>(port));
      ASSERT_TRUE(leaving.back()->Send("GET /free HTTP/1.1\r\nHost: x\r\n\r\n"));
      leaving.back()->ReadUntil(std::string(40 << 10, 'e'));
    }
    std::this_thread::sleep_for(200ms);  // their next pieces wait behind "/held"
  }  // they leave, their answers unread
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard lock(gate.mu);
    gate.open = true;
  }
  gate.changed.notify_all();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(gate.freePieces, 0);
}

// A connection to the server whose receive buffer and largest segment are
// set before it connects, so that they shape the window it offers.
int connectShaped(int port, int receiveBuffer, int maxSegment) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (maxSegment > 0) ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the answer to target at a steady rate, in small reads as they fall
// due, for `reading`, then stops and waits up to `waiting` for the server to
// close. How much it read, and whether the server cut it off before it
// stopped or while it waited.
struct PacedRead {
  std::size_t read = 0;
  bool cutWhileReading = false;
  bool cutWhileWaiting = false;
};
PacedRead readPaced(int fd, const std::string& target, std::size_t bytesPerSecond, std::chrono::milliseconds reading,
                    std::chrono::milliseconds waiting) {
  PacedRead out;
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    out.cutWhileReading = true;
    return out;
  }
  const auto start = std::chrono::steady_clock::now();
  char buf[1024];
  for (auto now = start; now - start < reading; now = std::chrono::steady_clock::now()) {
    const auto due =
        static_cast<std::size_t>(std::chrono::duration<double>(now - start).count() * static_cast<double>(bytesPerSecond));
    if (out.read >= due) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, due - out.read), 0);
    if (n <= 0) {
      out.cutWhileReading = true;
      return out;
    }
    out.read += static_cast<std::size_t>(n);
  }
  // Stopped, with the rest in its buffer: the server must give up on it.
  const auto end = std::chrono::steady_clock::now() + waiting;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0) {
      out.cutWhileWaiting = true;
      break;
    }
  }
  return out;
}

// A client that takes its answer steadily at or above the minimum rate keeps
// it, in whatever steps its receive window opens: half a small buffer, a
// segment of 1,400 bytes, or, with the kernel's own buffer, only once it
// has read most of what its buffer took at first (some 128 KiB); one that
// stops reading is cut off. The clients read at once, each on its own
// connection, of a file or of a pulled body.
TEST(Server, KeepsAClientThatReadsSteadilyAtTheMinimumRateAndCutsOneThatStops) {
  tu::TempDir dir;
  const auto path = dir.Write("big.bin", "");
  std::filesystem::resize_file(path, std::size_t{64} << 20);
  const auto big = BodyFile::Open(path.string());
  ASSERT_TRUE(big);
  Puller puller;
  const Handler pulled = puller.handler();
  constexpr std::size_t kRate = 16 << 10;
  ServerOptions options;
  options.answerGrace = 500ms;
  options.minAnswerBytesPerSecond = kRate;
  Server server(
      [&](Answer& a, Request& r) {
        if (r.Path() == "/big") return a.SendFile(big);
        pulled(a, r);
      },
      options);
  const int port = server.Start();
  struct Case {
    std::string name;
    int receiveBuffer, maxSegment;  // 0: the kernel's
    std::size_t rate;
    std::string target;
  };
  const std::vector<Case> cases{
      {"a small buffer, at the minimum rate", 48 << 10, 0, kRate, "/big"},
      {"a small buffer, a little faster", 48 << 10, 0, kRate * 5 / 4, "/big"},
      {"segments of 1,400 bytes", 48 << 10, 1400, kRate * 5 / 4, "/big"},
      {"the kernel's buffer, a pulled body", 0, 0, kRate * 21 / 20, "/pull/100000"},
      {"the kernel's buffer, segments of 1,400 bytes, a pulled body", 0, 1400, kRate * 21 / 20, "/pull/100000"},
  };
  std::vector<PacedRead> got(cases.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    readers.emplace_back([&, i] {
      const int fd = connectShaped(port, cases[i].receiveBuffer, cases[i].maxSegment);
      if (fd < 0) return;
      got[i] = readPaced(fd, cases[i].target, cases[i].rate, 8s, 30s);
      ::close(fd);
    });
  }
  for (auto& r : readers) r.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(got[i].cutWhileReading) << "after " << got[i].read << " bytes";
    EXPECT_GE(got[i].read, cases[i].rate * 7);
    EXPECT_TRUE(got[i].cutWhileWaiting);
  }
}

TEST(Server, SendsAFileAndCutsOffAClientThatDoesNotReadIt) {
  tu::TempDir dir;
  const auto path = dir.Write("big.bin", "");
  const std::size_t size = std::size_t{64} << 20;
  std::filesystem::resize_file(path, size);  // sparse: no disk is used
  const auto small = BodyFile::Open(dir.Write("small.txt", "a small file").string());
  const auto big = BodyFile::Open(path.string());
  ASSERT_TRUE(small && big);
  ServerOptions options;
  options.answerGrace = 1s;
  // Fast enough that a client gives up what it stopped taking within
  // the grace and a second (one segment of 64 KiB on loopback a second).
  options.minAnswerBytesPerSecond = 64 << 10;
  Server server([&](Answer& a, Request& r) { a.SendFile(r.Path() == "/small" ? small : big); }, options);
  const int port = server.Start();

  const auto whole = tu::Request(port, "GET", "/small");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, "a small file");
  EXPECT_EQ(whole->Header("content-type"), "text/plain; charset=utf-8");
  const auto head = tu::ParseAnswer(tu::RawExchange(port, "HEAD /big HTTP/1.1\r\nHost: x\r\n\r\n", 2s));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header("content-length"), std::to_string(size));
  EXPECT_EQ(head->body, "");

  Client idle(port);
  ASSERT_TRUE(idle.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(3s);  // past the grace without reading
  EXPECT_TRUE(idle.Closed());
  EXPECT_LT(idle.Received().size(), size);
}

// A client that leaves in the middle of a file must not take the server
// with it: writing to a connection that the client reset raises a signal
// that ends the process unless the server ignores it.
TEST(Server, ClientsThatLeaveDuringAFileLeaveTheServerServing) {
  tu::TempDir dir;
  const auto path = dir.Write("big.bin", "");
  std::filesystem::resize_file(path, std::size_t{1} << 20);
  const auto big = BodyFile::Open(path.string());
  ASSERT_TRUE(big);
  Server server([&](Answer& a, Request& r) {
    if (r.Path() == "/big") return a.SendFile(big);
    a.Write("still here");
  });
  const int port = server.Start();
  for (int i = 0; i < 200; ++i) {
    Client leaving(port);
    ASSERT_TRUE(leaving.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Some leave at once, some after a first piece; the rest of the file is never read.
    if (i % 2 == 1) leaving.ReadUntil("\r\n\r\n");
  }
  const auto answer = tu::Request(port, "GET", "/small");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "still here");
}

// The deadline of a kept-alive connection starts anew with each request:
// requests closer together than the idle timeout keep it open for longer
// than the timeout, and silence ends it, not before the timeout.
TEST(Server, ClosesAKeptAliveConnectionOnceItIsSilentForTheIdleTimeout) {
  Seen seen;
  ServerOptions options;
  options.idleTimeout = 600ms;
  Server server(recordingHandler(seen), options);
  Client c(server.Start());
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(c.Send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_NE(c.ReadUntil("</p>", i, 5s).find("200 OK"), std::string::npos);
    if (i < 4) std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(seen.calls, 4);
  const auto lastAnswer = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.Closed(10s));
  EXPECT_GE(std::chrono::steady_clock::now() - lastAnswer, 500ms);
}

// Each thread is set up by what it does before it serves; an I/O thread
// that served is told once it has been idle for a while, and once only
// until it serves again.
TEST(Server, SetsUpItsThreadsByKindAndTellsAnIOThreadThatWentIdle) {
  struct Threads {
    std::mutex mu;
    std::map<std::thread::id, ThreadKind> kinds;
    std::map<std::thread::id, int> idle;
    std::thread::id here, there;
    int idleHere() {
      std::lock_guard lock(mu);
      return idle[here];
    }
  } threads;
  ServerOptions options;
  options.ioThreads = 1;
  options.workers = 2;
  options.streamWorkers = 1;
  options.answerOnIOThread = [](const Request& r) { return r.Path() == "/here"; };
  options.onThreadStart = [&threads](ThreadKind kind) {
    std::lock_guard lock(threads.mu);
    threads.kinds[std::this_thread::get_id()] = kind;
  };
  options.onIdle = [&threads] {
    std::lock_guard lock(threads.mu);
    ++threads.idle[std::this_thread::get_id()];
  };
  Server server(
      [&threads](Answer& a, Request& r) {
        std::lock_guard lock(threads.mu);
        (r.Path() == "/here" ? threads.here : threads.there) = std::this_thread::get_id();
        a.Write("ok");
      },
      options);
  const int port = server.Start();
  const auto waitForIdle = [&threads](int times) {
    for (int i = 0; i < 100 && threads.idleHere() < times; ++i) std::this_thread::sleep_for(50ms);
    return threads.idleHere();
  };
  for (const char* path : {"/here", "/there"}) ASSERT_TRUE(tu::Request(port, "GET", path));
  {
    std::lock_guard lock(threads.mu);
    ASSERT_EQ(threads.kinds.count(threads.here), 1u);
    EXPECT_EQ(threads.kinds[threads.here], ThreadKind::IO);
    ASSERT_EQ(threads.kinds.count(threads.there), 1u);
    EXPECT_EQ(threads.kinds[threads.there], ThreadKind::Worker);
    // The accepting thread, the I/O thread, both workers and the one that
    // makes the pieces of pulled answers.
    EXPECT_EQ(threads.kinds.size(), 5u);
  }
  EXPECT_EQ(waitForIdle(1), 1);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(threads.idleHere(), 1);
  ASSERT_TRUE(tu::Request(port, "GET", "/here"));
  EXPECT_EQ(waitForIdle(2), 2);
}

// A server pinned to a few processors sizes its pools by them, not by the
// machine's, whose count the process cannot run on anyway.
TEST(Server, SizesItsWorkersAndStreamsByTheProcessorsItMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> mine;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) mine.push_back(cpu);
  }
  const struct {
    std::size_t processors, workers, streams;
  } cases[] = {{1, 8, 2}, {2, 8, 2}, {4, 8, 4}, {6, 12, 6}};
  for (const auto& c : cases) {
    if (c.processors > mine.size()) continue;
    SCOPED_TRACE(c.processors);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < c.processors; ++i) CPU_SET(mine[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const ServerOptions options;
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(options.workers, c.workers);
    EXPECT_EQ(options.streamWorkers, c.streams);
  }
}

TEST(Server, StopsRightAfterStart) {
  Server server([](Answer&, Request&) {});
  server.Start();
  server.Stop();
  server.Stop();
}

}  // namespace
}  // namespace vrn::platform::http
