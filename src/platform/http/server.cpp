#include "platform/http/server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/abort/abort.h"
#include "platform/http/connection.h"
#include "platform/http/error.h"
#include "platform/http/status.h"
#include "platform/log/log.h"

namespace vrn::platform::http {
namespace {

// The connection whose request the current thread serves; the library hands
// requests to our callbacks without it.
thread_local Connection* tConnection = nullptr;

bool carriesBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// Header fields the library must not act on. It parses multipart bodies
// itself (and fails on a plain body reader), and it would compress answers
// for clients that accept it, which costs more time than it saves here.
bool hiddenFromLibrary(const std::string& name, const std::string& value) {
  if (EqualFold(name, "Accept-Encoding")) return true;
  return EqualFold(name, "Content-Type") && value.rfind("multipart/form-data", 0) == 0;
}

std::string peerAddress(const httplib::Request& q) {
  if (q.remote_addr.find(':') != std::string::npos) return fmt::format("[{}]:{}", q.remote_addr, q.remote_port);
  return fmt::format("{}:{}", q.remote_addr, q.remote_port);
}

std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const abort::Abort& a) {
    return a.Message() + "\n" + a.StackTrace();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown exception";
  }
}

void fillResponse(httplib::Response& r, Result result) {
  r.status = result.status;
  r.headers.clear();
  for (auto& [name, value] : result.headers.Fields()) {
    // The library writes the length itself, from the body it sends.
    if (!EqualFold(name, "Content-Length")) r.headers.emplace(name, value);
  }
  r.body = std::move(result.body);
}

}  // namespace

// The library's server with our own connection loop, so that the deadlines
// of Connection apply and a connection can be closed after an answer.
class LibraryServer final : public httplib::Server {
 public:
  explicit LibraryServer(const ServerOptions& options) : options_(options) {}

  int ListeningSocket() const { return svr_sock_; }
  void CloseUnserved() {
    const int s = svr_sock_.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) ::close(s);
  }

 protected:
  bool process_and_close_socket(socket_t sock) override {
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Connection conn(sock, options_);
    tConnection = &conn;
    bool ok = true;
    for (std::size_t left = options_.maxRequestsPerConnection; left > 0; --left) {
      if (!conn.AwaitRequest([this] { return svr_sock_ == INVALID_SOCKET; })) break;
      bool closed = false;
      ok = process_request(conn, left == 1, closed, [&conn](httplib::Request& q) { prepare(conn, q); });
      if (!ok || closed || conn.Failed() || conn.ClosesAfterAnswer() || !conn.Answered()) break;
    }
    tConnection = nullptr;
    conn.Close();
    return ok;
  }

 private:
  static void prepare(Connection& conn, httplib::Request& q) {
    conn.HeadersRead();
    // Byte ranges are for handlers to grant; the library would cut any body.
    q.ranges.clear();
    for (auto it = q.headers.begin(); it != q.headers.end();) {
      if (hiddenFromLibrary(it->first, it->second)) {
        conn.HiddenFields().emplace_back(it->first, it->second);
        it = q.headers.erase(it);
      } else {
        ++it;
      }
    }
  }

  const ServerOptions& options_;
};

class Server::Impl {
 public:
  Impl(Handler handler, ServerOptions options) : handler_(std::move(handler)), options_(options), library_(options_) {
    const auto threads = options_.threads;
    library_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    library_.set_tcp_nodelay(true);
    library_.set_keep_alive_max_count(options_.maxRequestsPerConnection);
    library_.set_read_timeout(options_.ioTimeout);
    library_.set_write_timeout(options_.ioTimeout);
    library_.set_payload_max_length(options_.maxBodyBytes);
    library_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // The library's default lets a second server share a port that is taken;
    // address reuse alone only allows a restart while old connections linger.
    library_.set_socket_options([](socket_t sock) {
      const int on = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    library_.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
      if (carriesBody(q.method)) return httplib::Server::HandlerResponse::Unhandled;
      // The library reads no body for these methods; one that came anyway
      // would be taken for the next request.
      if (q.has_header("Transfer-Encoding") || q.get_header_value<uint64_t>("Content-Length") > 0) closeAfter(q);
      serve(q, r, {});
      return httplib::Server::HandlerResponse::Handled;
    });
    const auto withBody = [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& read) {
      readAndServe(q, r, read);
    };
    library_.Post(".*", withBody);
    library_.Put(".*", withBody);
    library_.Patch(".*", withBody);
    library_.Delete(".*", withBody);
    library_.set_expect_100_continue_handler([this](const httplib::Request& q, httplib::Response& r) {
      if (!declaredTooLong(q)) return 100;
      refuse(q, r, 413);
      return 413;
    });
    library_.set_exception_handler([](const httplib::Request& q, httplib::Response& r, std::exception_ptr e) {
      VRN_LOG_ERROR("http: error serving {}: {}", peerAddress(q), describe(e));
      r.status = 500;
      r.headers.clear();
      r.headers.emplace("Content-Type", "text/plain; charset=utf-8");
      r.headers.emplace("X-Content-Type-Options", "nosniff");
      r.body = "Internal Server Error\n";
    });
  }

  int Bind(const std::string& host, int port) {
    if (port < 0 || port > 65535) throw Error(fmt::format("listen tcp {}:{}: invalid port", host, port));
    // An empty host means every interface, as in "host:port" addresses.
    const std::string bindHost = host.empty() ? "0.0.0.0" : host;
    errno = 0;
    const int bound =
        port == 0 ? library_.bind_to_any_port(bindHost) : (library_.bind_to_port(bindHost, port) ? port : -1);
    if (bound < 0) {
      throw Error(fmt::format("listen tcp {}:{}: {}", host, port, errno != 0 ? std::strerror(errno) : "cannot bind"));
    }
    // The library listens with a backlog of 5; a burst of new clients would
    // wait for retransmitted handshakes.
    ::listen(library_.ListeningSocket(), SOMAXCONN);
    state_ = kBound;
    return bound;
  }

  void Serve() {
    if (state_.exchange(kServing) != kBound) {
      state_ = kDone;
      throw Error("serve: no bound port");
    }
    const bool ok = library_.listen_after_bind();
    state_ = kDone;
    if (!ok) throw Error(fmt::format("serve: accept failed: {}", std::strerror(errno)));
  }

  int Start(const std::string& host) {
    const int port = Bind(host, 0);
    thread_ = std::thread([this] {
      try {
        Serve();
      } catch (const std::exception& e) {
        VRN_LOG_ERROR("{}", e.what());
      }
    });
    return port;
  }

  void Stop() {
    while (state_ == kServing && !library_.is_running()) std::this_thread::yield();
    if (library_.is_running()) {
      library_.stop();
    } else if (state_ == kBound) {
      library_.CloseUnserved();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  enum State { kIdle, kBound, kServing, kDone };

  bool declaredTooLong(const httplib::Request& q) const {
    const auto length = q.get_header_value("Content-Length");
    return !length.empty() && std::strtoull(length.c_str(), nullptr, 10) > options_.maxBodyBytes;
  }

  // Reads the body into our own buffer, under our own limit: the library's
  // limit does not hold for chunked bodies.
  void readAndServe(const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& read) {
    if (declaredTooLong(q)) return refuse(q, r, 413);
    std::string body;
    bool tooLong = false;
    const bool complete = read([&](const char* data, size_t n) {
      if (body.size() + n > options_.maxBodyBytes) {
        tooLong = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (!complete) return refuse(q, r, tooLong ? 413 : 400);
    serve(q, r, std::move(body));
  }

  // An answer of the server itself; the rest of the request stays unread, so
  // the connection ends with it.
  void refuse(const httplib::Request& q, httplib::Response& r, int status) {
    if (tConnection) tConnection->MarkAnswered();
    Answer answer;
    WriteError(answer, status, StatusText(status));
    closeAfter(q);
    fillResponse(r, answer.TakeFinished());
  }

  void closeAfter(const httplib::Request& q) {
    if (tConnection) tConnection->CloseAfterAnswer();
    // The library tells the client that the connection closes only when the
    // request asked for it; the request object is the library's own and not
    // const where it lives.
    auto& headers = const_cast<httplib::Request&>(q).headers;
    headers.erase("Connection");
    headers.emplace("Connection", "close");
  }

  std::optional<Request> ourRequest(const httplib::Request& q, std::string body) const {
    Headers headers;
    for (const auto& [name, value] : q.headers) headers.Add(name, value);
    if (tConnection) {
      for (const auto& [name, value] : tConnection->HiddenFields()) headers.Add(name, value);
    }
    try {
      Request request(q.method, q.target, std::move(headers), std::move(body), peerAddress(q));
      if (request.Path().find('\0') != std::string::npos) return std::nullopt;
      return request;
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  void serve(const httplib::Request& q, httplib::Response& r, std::string body) {
    auto request = ourRequest(q, std::move(body));
    if (!request) return refuse(q, r, 400);
    if (tConnection) tConnection->MarkAnswered();
    Answer answer;
    try {
      handler_(answer, *request);
    } catch (...) {
      VRN_LOG_ERROR("http: error serving {} {}: {}", request->RemoteAddr(), request->Target(),
                    describe(std::current_exception()));
      answer.Reset();
      WriteError(answer, 500, "Internal Server Error");
    }
    fillResponse(r, answer.TakeFinished());
    if (tConnection) tConnection->AnswerReady();
  }

  Handler handler_;
  ServerOptions options_;
  LibraryServer library_;
  std::atomic<State> state_{kIdle};
  std::thread thread_;
};

Server::Server(Handler handler, ServerOptions options) : impl_(std::make_unique<Impl>(std::move(handler), options)) {}
Server::~Server() { Stop(); }

int Server::Bind(const std::string& host, int port) { return impl_->Bind(host, port); }
void Server::Serve() { impl_->Serve(); }
void Server::ListenAndServe(const std::string& host, int port) {
  impl_->Bind(host, port);
  impl_->Serve();
}
int Server::Start(const std::string& host) { return impl_->Start(host); }
void Server::Stop() { impl_->Stop(); }

}  // namespace vrn::platform::http
