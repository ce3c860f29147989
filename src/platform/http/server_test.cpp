#include "platform/http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/abort/abort.h"
#include "platform/http/error.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::http {
namespace {

namespace tu = testutil;
using namespace std::chrono_literals;

// A client socket kept open across several exchanges.
class Client {
 public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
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
  std::string method, target, path, query, body, contentType, remoteAddr, acceptEncoding;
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

TEST(Server, StopsRightAfterStart) {
  Server server([](Answer&, Request&) {});
  server.Start();
  server.Stop();
  server.Stop();
}

}  // namespace
}  // namespace vrn::platform::http
