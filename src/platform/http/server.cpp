#include "platform/http/server.h"

#include <fmt/format.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/abort/abort.h"
#include "platform/http/error.h"
#include "platform/http/sender.h"
#include "platform/http/spool.h"
#include "platform/http/status.h"
#include "platform/http/wire.h"
#include "platform/http/workers.h"
#include "platform/log/log.h"

namespace vrn::platform::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bh = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto tupled = asio::as_tuple(asio::use_awaitable);

// The most one read takes from a connection.
constexpr std::size_t kReadBytes = std::size_t{64} << 10;
// A connection that waits for its next request keeps no larger buffer.
constexpr std::size_t kIdleBufferBytes = std::size_t{16} << 10;
// Closing after an answer, unread input is drained until the client has been
// silent this long, or at most kDrainAtMost, so that it sees the answer
// instead of a reset.
constexpr auto kDrainSilence = 1s;
constexpr auto kDrainAtMost = 10s;
// How often a body that does not fit the budget looks again.
constexpr auto kBudgetRetry = 20ms;
// How long Stop waits for connections to finish their request.
constexpr auto kStopWait = 10s;
// Answer bodies kept for reuse: how many, the largest kept, and all of them.
constexpr std::size_t kPooledBuffers = 256;
constexpr std::size_t kPooledCapacity = std::size_t{4} << 20;
constexpr std::size_t kPooledTotal = std::size_t{32} << 20;
// How often the answer buffers that were not needed go, and how long a
// thread must have had nothing to do to be idle.
constexpr auto kReclaimTick = 1s;
// How often an I/O thread looks at the deadlines of its connections: a
// connection is cut off at most this late.
constexpr auto kDeadlineTick = 100ms;
// The pieces of a pulled answer: at least as large as what an answer holds
// whole (a client that reads nothing makes no more than this of it), at
// most this much, however much the socket takes.
constexpr std::size_t kLeastPiece = kStreamHeld;
constexpr std::size_t kMostPiece = std::size_t{1} << 20;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view kTurnedAway =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 20\r\n"
    "Connection: close\r\n\r\nService Unavailable\n";

bool knownMethod(std::string_view m) {
  for (const std::string_view known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "TRACE"}) {
    if (m == known) return true;
  }
  return false;
}

std::string hostOf(const tcp::endpoint& e) {
  auto a = e.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

std::string peerAddress(const tcp::endpoint& e) {
  const std::string host = hostOf(e);
  if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, e.port());
  return fmt::format("{}:{}", host, e.port());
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

int refusalFor(const error_code& ec) {
  if (ec == bh::error::body_limit) return 413;
  if (ec == bh::error::header_limit) return 431;
  return 400;
}

// The time to within a few milliseconds, which is all that a deadline
// needs, for a fraction of what the exact time costs: the clock that the
// steady clock reads, as the system last updated it.
Clock::time_point roughNow() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return Clock::time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

// Process-wide settings that a server of many connections needs.
void tuneProcess() {
  // sendfile has no flag that keeps a write to a connection that the client
  // reset from raising SIGPIPE, which would end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Every connection holds a descriptor.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

// Bytes of the body budget held for one request.
class Charge {
 public:
  explicit Charge(Budget& budget) : budget_(budget) {}
  ~Charge() { Release(); }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  std::size_t Held() const { return held_; }
  void Add(std::size_t n) { held_ += n; }
  void Give(std::size_t n) {
    n = std::min(n, held_);
    budget_.Give(n);
    held_ -= n;
  }
  // Without a body it holds nothing, and leaves the budget, which every
  // I/O thread shares, untouched.
  void Release() {
    if (held_ == 0) return;
    budget_.Give(held_);
    held_ = 0;
  }

 private:
  Budget& budget_;
  std::size_t held_ = 0;
};

// The processors that the calling thread may run on, which a process
// pinned to a few of them (taskset, a container's share) has fewer of than
// the machine: a thread beyond what they can run only adds its stack and
// what it keeps for itself.
std::size_t usableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int cpus = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 2;
  return static_cast<std::size_t>(std::max(1, cpus));
}

}  // namespace

std::size_t ServerOptions::DefaultIOThreads() { return std::max(1u, std::thread::hardware_concurrency() / 4); }
std::size_t ServerOptions::DefaultWorkers() { return std::max<std::size_t>(8, 2 * usableProcessors()); }
std::size_t ServerOptions::DefaultStreamWorkers() { return std::max<std::size_t>(2, usableProcessors()); }

class Server::Impl {
 public:
  Impl(Handler handler, ServerOptions options)
      : handler_(std::move(handler)),
        options_(options),
        bodies_(options_.bodyBudgetBytes),
        spools_(options_.spoolFolder, {.perAnswer = options_.maxSpoolBytesPerAnswer,
                                       .perKey = options_.maxSpoolsPerClient,
                                       .reserve = options_.spoolReserveBytes,
                                       .keepRoomFor = options_.spoolKeepsRoomFor}),
        buffers_(kPooledBuffers, kPooledCapacity, kPooledTotal),
        ios_(makeContexts(std::max<std::size_t>(1, options_.ioThreads))),
        acceptor_(acceptIo_),
        workers_(std::max<std::size_t>(1, options_.workers), [this] { started(ThreadKind::Worker); }),
        pieces_(std::max<std::size_t>(1, options_.streamWorkers), options_.piecesPerClient,
                [this] { started(ThreadKind::Worker); }) {
    static std::once_flag tuned;
    std::call_once(tuned, tuneProcess);
  }

  int Bind(const std::string& host, int port) {
    if (port < 0 || port > 65535) throw Error(fmt::format("listen tcp {}:{}: invalid port", host, port));
    const auto fail = [&](const error_code& ec) {
      error_code ignored;
      acceptor_.close(ignored);
      return Error(fmt::format("listen tcp {}:{}: {}", host, port, ec.message()));
    };
    // An empty host means every interface, as in "host:port" addresses.
    const std::string bindHost = host.empty() ? "0.0.0.0" : host;
    error_code ec;
    tcp::resolver resolver(ios_.front()->io);
    const auto found = resolver.resolve(bindHost, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || found.empty()) throw fail(ec);
    const tcp::endpoint endpoint = found.begin()->endpoint();
    if (acceptor_.open(endpoint.protocol(), ec)) throw fail(ec);
    // Lets a restarted server bind while connections of the old one linger.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (acceptor_.bind(endpoint, ec)) throw fail(ec);
    if (acceptor_.listen(asio::socket_base::max_listen_connections, ec)) throw fail(ec);
    std::lock_guard lock(mu_);
    state_ = kBound;
    return acceptor_.local_endpoint().port();
  }

  void Serve() {
    begin();
    run();
  }

  int Start(const std::string& host) {
    const int port = Bind(host, 0);
    begin();
    thread_ = std::thread([this] { run(); });
    return port;
  }

  void Stop() {
    std::unique_lock lock(mu_);
    stopping_ = true;
    if (state_ == kIdle || state_ == kBound) {
      error_code ignored;
      acceptor_.close(ignored);
      state_ = kDone;
    } else if (state_ == kServing) {
      state_ = kStopping;
      asio::post(acceptor_.get_executor(), [this] {
        error_code ignored;
        acceptor_.close(ignored);
      });
      for (Connection* c : connections_) postCancel(c);
      stopped_.wait_for(lock, kStopWait, [this] { return open_ == 0; });
      for (auto& t : ios_) t->io.stop();
      acceptIo_.stop();
    }
    lock.unlock();
    if (thread_.joinable()) thread_.join();
  }

 private:
  class Connection;
  enum State { kIdle, kBound, kServing, kStopping, kDone };

  // A thread that reads and writes connections: its context, and the
  // connections it serves, whose deadlines it watches itself. Only its own
  // thread touches what it holds beyond the context.
  struct IOThread {
    asio::io_context io{1};
    std::vector<Connection*> connections;
    std::size_t served = 0;  // requests read since its clock last looked
  };

  static std::vector<std::unique_ptr<IOThread>> makeContexts(std::size_t n) {
    std::vector<std::unique_ptr<IOThread>> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::make_unique<IOThread>());
    return out;
  }

  void begin() {
    std::lock_guard lock(mu_);
    if (state_ != kBound) {
      state_ = kDone;
      throw Error("serve: no bound port");
    }
    state_ = kServing;
    asio::co_spawn(acceptIo_, acceptLoop(), asio::detached);
    asio::co_spawn(acceptIo_, reclaimLoop(), asio::detached);
    for (auto& t : ios_) asio::co_spawn(t->io, clockLoop(*t), asio::detached);
  }

  // Runs the I/O threads until Stop.
  void run() {
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& t : ios_) guards.push_back(asio::make_work_guard(t->io));
    guards.push_back(asio::make_work_guard(acceptIo_));
    std::vector<std::thread> threads;
    // Accepting has a thread of its own: on a thread that also serves
    // connections, each accept would wait for a round of all their work, and
    // a burst of new clients would queue for seconds.
    threads.emplace_back([this] {
      started(ThreadKind::IO);
      runContext(acceptIo_);
    });
    for (std::size_t i = 1; i < ios_.size(); ++i) {
      threads.emplace_back([this, io = &ios_[i]->io] {
        started(ThreadKind::IO);
        runContext(*io);
      });
    }
    started(ThreadKind::IO);
    runContext(ios_.front()->io);
    for (auto& t : threads) t.join();
    std::lock_guard lock(mu_);
    state_ = kDone;
  }

  static void runContext(asio::io_context& io) {
    while (!io.stopped()) {
      try {
        io.run();
      } catch (...) {
        VRN_LOG_ERROR("http: {}", describe(std::current_exception()));
      }
    }
  }

  bool stopping() const { return stopping_; }

  asio::awaitable<void> acceptLoop();
  asio::awaitable<void> reclaimLoop();
  asio::awaitable<void> clockLoop(IOThread& thread);
  asio::awaitable<void> serveConnection(IOThread& thread, tcp::socket socket, std::string address, std::string host);

  void started(ThreadKind kind) const {
    if (options_.onThreadStart) options_.onThreadStart(kind);
  }

  // Tells a thread that went idle, once until it is busy again.
  void idled(bool busy, bool& told) {
    if (busy) {
      told = false;
    } else if (!told && options_.onIdle) {
      options_.onIdle();
      told = true;
    }
  }
  void postCancel(Connection* c);

  // Counts a new connection of host in, unless a cap is reached.
  bool admit(const std::string& host) {
    std::lock_guard lock(mu_);
    if (state_ != kServing || open_ >= options_.maxConnections) return false;
    if (options_.maxConnectionsPerAddress > 0) {
      auto& n = perAddress_[host];
      if (n >= options_.maxConnectionsPerAddress) return false;
      ++n;
    }
    ++open_;
    return true;
  }

  void leave(const std::string& host) {
    std::lock_guard lock(mu_);
    --open_;
    if (options_.maxConnectionsPerAddress > 0) {
      auto it = perAddress_.find(host);
      if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    }
    stopped_.notify_all();
  }

  // The handler's answer; nothing escapes. Without a spool (on the I/O
  // thread), a pulled or streamed body is held whole, and the body takes no
  // pooled buffer: those answers are files, which need none.
  Result answer(Request& request, Spool* spool, bool headOnly) {
    Answer a(spool ? buffers_.Take() : std::string(), spool, Delivery{.pulls = spool != nullptr, .headOnly = headOnly});
    try {
      handler_(a, request);
    } catch (...) {
      VRN_LOG_ERROR("http: error serving {} {}: {}", request.RemoteAddr(), request.Target(),
                    describe(std::current_exception()));
      a.Reset();
      WriteError(a, 500, "Internal Server Error");
    }
    return takeFinished(a, request);
  }

  static Result takeFinished(Answer& a, const Request& request) {
    try {
      return a.TakeFinished();
    } catch (...) {
      VRN_LOG_ERROR("http: error serving {} {}: {}", request.RemoteAddr(), request.Target(),
                    describe(std::current_exception()));
      Answer failed;
      WriteError(failed, 500, "Internal Server Error");
      return failed.TakeFinished();
    }
  }

  Handler handler_;
  ServerOptions options_;
  Budget bodies_;
  SpoolLimits spools_;
  BufferPool buffers_;

  std::mutex mu_;
  std::condition_variable stopped_;
  State state_ = kIdle;
  std::atomic<bool> stopping_{false};
  std::size_t open_ = 0;
  std::unordered_map<std::string, std::size_t> perAddress_;
  std::set<Connection*> connections_;

  // Coroutine frames live in the contexts and refer to the members above,
  // so the contexts go first.
  std::vector<std::unique_ptr<IOThread>> ios_;
  asio::io_context acceptIo_{1};
  tcp::acceptor acceptor_;
  std::size_t accepted_ = 0;  // connections accepted since the last reclaim tick
  // Joined first when the server goes: their tasks refer to everything above.
  Workers workers_;
  FairWorkers pieces_;
  std::thread thread_;
};

// One client connection, from its first byte to its close. Everything runs
// on the connection's I/O thread except the handler.
class Server::Impl::Connection {
 public:
  Connection(Impl& server, IOThread& thread, tcp::socket socket, std::string address, std::string host)
      : server_(server),
        thread_(thread),
        socket_(std::move(socket)),
        address_(std::move(address)),
        host_(std::move(host)),
        sender_(socket_, ReadRate{server_.options_.answerGrace, server_.options_.minAnswerBytesPerSecond}) {
    slot_ = thread_.connections.size();
    thread_.connections.push_back(this);
    std::lock_guard lock(server_.mu_);
    server_.connections_.insert(this);
  }
  ~Connection() {
    auto& all = thread_.connections;
    all[slot_] = all.back();
    all[slot_]->slot_ = slot_;
    all.pop_back();
    std::lock_guard lock(server_.mu_);
    server_.connections_.erase(this);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  asio::any_io_executor Executor() { return socket_.get_executor(); }

  // On stop: a connection that waits for its client ends now.
  void CancelWaiting() {
    if (waiting_) cancel();
  }

  // From the connection's clock: a read or write that waits beyond its
  // deadline ends now.
  void CheckDeadline(Clock::time_point now) {
    if (pending_ && now >= deadline_) cancel();
  }

  // The common way of a request makes few coroutine frames: one for its
  // read, one for its head and one for its answer, and none of them waits
  // for more than the socket.
  asio::awaitable<void> Run() {
    for (std::size_t served = 0;; ++served) {
      // Waits for the first byte of the next request, at most the idle timeout.
      if (buffer_.size() == 0) {
        if (buffer_.capacity() > kIdleBufferBytes) buffer_.shrink_to_fit();
        expiresAfter(server_.options_.idleTimeout);
        if (co_await readSome(kIdleBufferBytes) <= 0) co_return close();
      }
      Incoming in(server_.bodies_);
      co_await readRequest(in);
      if (in.refusal < 0) co_return close();
      if (in.refusal > 0) co_return co_await refuse(in.refusal);
      const bool keepAlive = in.keepAlive && served + 1 < server_.options_.maxRequestsPerConnection;
      Next next;
      if (const auto& here = server_.options_.answerOnIOThread; here && here(*in.request)) {
        Result result = server_.answer(*in.request, nullptr, in.head);
        if ((result.file ? result.file->Size() : result.body.size()) > kIdleBufferBytes) dropReadBuffer();
        next = co_await writeWhole(in, result, !keepAlive);
      } else {
        next = co_await serve(in, keepAlive);
      }
      switch (next) {
        case kKeep: break;
        case kClose: co_return co_await closeGracefully();
        case kBreak: co_return abort();
      }
    }
  }

 private:
  // A request as read, or why none was: refusal is a status to refuse it
  // with, or -1 when the connection ended or timed out.
  struct Incoming {
    explicit Incoming(Budget& budget) : charge(budget) {}
    std::optional<Request> request;
    Charge charge;  // the budget its body holds
    int refusal = 0;
    bool head = false;
    bool keepAlive = false;
    bool http11 = false;  // the client knows chunks
  };

  // What the connection does after an answer: wait for the next request,
  // close once the client has seen the answer, or end at once, when the
  // client went or fell behind.
  enum Next { kKeep, kClose, kBreak };

  // Runs the handler on a worker and writes what it answers once it has
  // returned; a spooled body waits in the spool meanwhile, which goes when
  // it has been written, and a pulled body is made as it goes. The request
  // stays until the handler has returned, whatever happens to the
  // connection meanwhile. (Requests that the options keep on the I/O thread
  // are answered in Run.)
  asio::awaitable<Next> serve(Incoming& in, bool keepAlive) {
    dropReadBuffer();
    Spool spool(server_.spools_, host_);
    std::optional<Result> result;
    asio::steady_timer bell(Executor(), Clock::time_point::max());
    // A spool is written only while its client waits for it: from its
    // start the connection watches for the client to go.
    auto watching = std::make_shared<Watch>(spool.GoneFlag());
    spool.OnBegin([this, watching, here = Executor()] {
      // Posted before the handler's answer is: the connection waits still.
      asio::post(here, [this, watching] { watch(watching); });
    });
    server_.workers_.Post([this, &in, &spool, &result, &bell, here = Executor()] {
      Result answered = server_.answer(*in.request, &spool, in.head);
      asio::post(here, [&result, &bell, answered = std::move(answered)]() mutable {
        result = std::move(answered);
        bell.cancel();
      });
    });
    while (!result) co_await bell.async_wait(tupled);
    watching->done = true;
    if (watching->armed) cancel();
    if (spool.Gone()) co_return kBreak;
    co_return co_await writeWhole(in, *result, !keepAlive);
  }

  // Whether the client of a spool went while its handler wrote it.
  struct Watch {
    explicit Watch(std::shared_ptr<std::atomic<bool>> g) : gone(std::move(g)) {}
    std::shared_ptr<std::atomic<bool>> gone;
    bool done = false;   // the handler returned: no more watching
    bool armed = false;  // a wait for the socket is under way
  };

  // Waits for the client to close its side or reset the connection, while
  // the handler runs; what it sends meanwhile (the next request) ends the
  // watch, as a client that still speaks has not gone.
  void watch(const std::shared_ptr<Watch>& w) {
    if (w->done || w->armed) return;
    w->armed = true;
    socket_.async_wait(tcp::socket::wait_read, [this, w](const error_code& ec) {
      w->armed = false;
      if (ec || w->done) return;
      if (sender_.PeerGone()) {
        w->gone->store(true, std::memory_order_relaxed);
        return;
      }
      char byte = 0;
      if (::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0) watch(w);  // woken for nothing
    });
  }

  // While a handler runs, or a long answer goes to a client that may read
  // it slowly, the connection holds no read buffer; a short answer goes
  // out at once, and the buffer is kept for the next request.
  void dropReadBuffer() {
    if (buffer_.size() == 0) buffer_ = beast::flat_buffer();
  }

  // Writes a held or file answer whose handler has returned.
  asio::awaitable<Next> writeWhole(Incoming& in, Result& result, bool closing) {
    if (result.pulled) co_return co_await writePieces(in, result, closing);
    release(in);
    closing = closing || server_.stopping();
    // The buffer of a body that is a file is not needed while the file goes.
    if (result.file) server_.buffers_.Give(std::move(result.body));
    const auto begun = sender_.Begin(result, in.head, closing);
    const bool written = begun == Sender::Progress::Waiting ? co_await sender_.Rest() : begun == Sender::Progress::Done;
    server_.buffers_.Give(std::move(result.body));
    if (!written) co_return kBreak;
    co_return closing ? kClose : kKeep;
  }

  // Writes a pulled answer: its head and first pieces, then each further
  // piece, sized to the room the socket has, made by a stream worker once
  // the socket took the piece before; one piece at most is held at a time.
  // A client that went or fell behind ends it, and so does a piece that
  // fails, which is logged: the body is then cut, without its last chunk.
  asio::awaitable<Next> writePieces(Incoming& in, Result& result, bool closing) {
    const std::string target = in.request ? in.request->Target() : std::string();
    release(in);
    closing = closing || server_.stopping() || !in.http11;
    const Framing framing = in.http11 ? Framing::Chunked : Framing::UntilClose;
    std::shared_ptr<Producer> producer = std::move(result.producer);
    std::string piece = std::move(result.body);
    const std::string key = result.key.empty() ? host_ : result.key;
    bool more = producer != nullptr && !in.head;
    auto progress = sender_.BeginPieces(result, in.head, closing, framing, piece, !more);
    while (true) {
      const bool written =
          progress == Sender::Progress::Waiting ? co_await sender_.Rest() : progress == Sender::Progress::Done;
      if (!written) co_return kBreak;
      if (!more) break;
      if (sender_.PeerGone()) co_return kBreak;
      const std::size_t want = std::clamp(sender_.Room(), kLeastPiece, kMostPiece);
      if (piece.capacity() > 2 * want) piece = std::string();
      piece.clear();
      std::exception_ptr failure;
      bool made = false, gone = false;
      asio::steady_timer bell(Executor(), Clock::time_point::max());
      server_.pieces_.Post(key, [&, here = Executor()] {
        // The piece may have waited its turn behind others of its client's:
        // one whose client went meanwhile is not made. (The socket is not
        // used by the connection while it waits here.)
        if (sender_.PeerGone()) {
          gone = true;
        } else {
          try {
            more = producer->Next(piece, want);
          } catch (...) {
            failure = std::current_exception();
          }
        }
        asio::post(here, [&] {
          made = true;
          bell.cancel();
        });
      });
      while (!made) co_await bell.async_wait(tupled);
      if (gone) co_return kBreak;
      if (failure) {
        VRN_LOG_ERROR("http: the answer to {} {} was cut short: {}", address_, target, describe(failure));
        co_return kBreak;
      }
      progress = sender_.Piece(piece, !more);
    }
    server_.buffers_.Give(std::move(piece));
    co_return closing ? kClose : kKeep;
  }

  // The request and its body go once the handler has returned.
  void release(Incoming& in) {
    in.request.reset();
    in.charge.Release();
  }

  // Reads the next request; its parsers, and a body that is refused, are
  // gone when this returns.
  asio::awaitable<void> readRequest(Incoming& in) {
    ++thread_.served;
    expiresAfter(server_.options_.headerTimeout);
    std::size_t searched = 0;
    std::size_t headBytes = 0;
    while ((in.refusal = headIn(searched, headBytes)) == kNeedMore) {
      const std::size_t room = server_.options_.maxHeadBytes + 4 - buffer_.size();
      if (co_await readSome(std::min(kReadBytes, room)) <= 0) {
        in.refusal = -1;
        co_return;
      }
    }
    if (in.refusal != 0) co_return;
    bh::request_parser<bh::empty_body> headParser;
    headParser.header_limit(static_cast<std::uint32_t>(headBytes + 1));
    headParser.body_limit(server_.options_.maxBodyBytes);
    headParser.eager(false);
    error_code ec;
    buffer_.consume(headParser.put(asio::buffer(buffer_.data().data(), headBytes), ec));
    if (ec) {
      in.refusal = refusalFor(ec);
      co_return;
    }
    if (const int status = refusalOfHead(headParser)) {
      in.refusal = status;
      co_return;
    }
    if (const auto length = headParser.content_length(); length && *length > 0) {
      if (!co_await take(in.charge, static_cast<std::size_t>(*length))) {
        in.refusal = 503;
        co_return;
      }
    }
    if (expectsContinue(headParser.get()) && !headParser.is_done()) {
      if (!co_await writeAll(asio::buffer(kContinue))) {
        in.refusal = -1;
        co_return;
      }
    }
    bh::request_parser<bh::string_body> parser(std::move(headParser));
    // Paid for above; the body is read into this one buffer and handed on as it is.
    if (in.charge.Held() > 0) parser.get().body().reserve(in.charge.Held());
    if (!parser.is_done() && (in.refusal = co_await readBody(parser, in.charge)) != 0) co_return;
    auto message = parser.release();
    in.head = message.method() == bh::verb::head;
    in.keepAlive = message.keep_alive();
    in.http11 = message.version() >= 11;
    in.request = toRequest(message);
    if (!in.request) in.refusal = 400;
  }

  // Whether the buffer starts with a whole request head, whose length goes
  // to headBytes: 0, a status to refuse the request with, or kNeedMore.
  // searched is how far an earlier look found no end.
  static constexpr int kNeedMore = -2;
  int headIn(std::size_t& searched, std::size_t& headBytes) {
    const std::size_t limit = server_.options_.maxHeadBytes;
    // An empty line before a request line is allowed and means nothing.
    while (searched == 0 && buffer_.size() >= 2 && view().substr(0, 2) == "\r\n") buffer_.consume(2);
    const std::string_view text = view();
    const std::size_t end = text.find("\r\n\r\n", searched >= 3 ? searched - 3 : 0);
    if (end != std::string_view::npos) {
      headBytes = end + 4;
      if (headBytes > limit) return 431;
      return CheckRequestHead(text.substr(0, headBytes), server_.options_.maxHeaderFields);
    }
    if (text.size() >= limit) return 431;
    searched = text.size();
    return kNeedMore;
  }

  // The status that a well-formed head is refused with, or 0.
  template <typename Parser>
  static int refusalOfHead(const Parser& p) {
    const auto& m = p.get();
    if (!knownMethod(std::string_view(m.method_string().data(), m.method_string().size()))) return 400;
    const auto host = m.equal_range(bh::field::host);
    const auto hosts = std::distance(host.first, host.second);
    if (hosts > 1 || (m.version() >= 11 && hosts == 0)) return 400;
    if (hosts == 1 && !ValidHost(std::string_view(host.first->value().data(), host.first->value().size()))) return 400;
    // Chunked is the only coding we read, and the only one a request may use.
    const auto codings = m.equal_range(bh::field::transfer_encoding);
    const auto lists = std::distance(codings.first, codings.second);
    if (lists > 1 || (lists == 1 && !beast::iequals(codings.first->value(), "chunked"))) return 400;
    return 0;
  }

  static bool expectsContinue(const bh::request_header<>& h) {
    return h.version() >= 11 && beast::iequals(h[bh::field::expect], "100-continue");
  }

  // Takes n bytes of the body budget for the request, waiting a little when
  // they are not left.
  asio::awaitable<bool> take(Charge& charge, std::size_t n) {
    const auto end = Clock::now() + server_.options_.bodyBudgetWait;
    asio::steady_timer retry(Executor());
    while (!server_.bodies_.TryTake(n)) {
      if (Clock::now() >= end) co_return false;
      retry.expires_after(kBudgetRetry);
      co_await retry.async_wait(tupled);
    }
    charge.Add(n);
    co_return true;
  }

  // Grows the body, before the parser writes into it, so that it holds
  // incoming more bytes. The budget pays for the new memory before it is
  // taken, for old and new together while the body moves into it, and gets
  // the old back after. A body of known length was given its room whole.
  asio::awaitable<bool> makeRoom(std::string& body, std::size_t incoming, Charge& charge) {
    // The parser refuses a body beyond the limit before it writes into it,
    // so no body needs more room than that; incoming may hold chunk framing.
    const std::size_t most = server_.options_.maxBodyBytes;
    const std::size_t need = std::min(body.size() + incoming, most);
    if (need <= body.capacity()) co_return true;
    const std::size_t grown = std::max(need, std::min(std::max(2 * body.capacity(), kReadBytes), most));
    const std::size_t paid = charge.Held();
    if (!co_await take(charge, grown)) co_return false;
    std::string bigger;
    bigger.reserve(grown);  // exactly: a fresh text grows to what it is asked for
    bigger.append(body);
    body.swap(bigger);
    bigger = std::string();
    charge.Give(paid);
    co_return true;
  }

  // Reads the body at the minimum rate. Returns 0, a status to refuse the
  // request with, or -1 when the connection ended or was too slow.
  asio::awaitable<int> readBody(bh::request_parser<bh::string_body>& parser, Charge& charge) {
    const auto& o = server_.options_;
    const auto start = Clock::now();
    std::size_t received = 0;
    int trailerRefusal = 0;
    auto lastChunk = [this, &trailerRefusal](std::uint64_t size, beast::string_view extensions, error_code& ec) {
      if (size == 0 && (trailerRefusal = checkTrailer(extensions)) != 0) ec = bh::error::bad_field;
    };
    parser.on_chunk_header(lastChunk);
    while (true) {
      while (buffer_.size() > 0 && !parser.is_done()) {
        if (!co_await makeRoom(parser.get().body(), buffer_.size(), charge)) co_return 503;
        error_code ec;
        const std::size_t used = parser.put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == bh::error::need_more) break;
        if (trailerRefusal != 0) co_return trailerRefusal;
        if (ec) co_return refusalFor(ec);
        const std::size_t capacity = parser.get().body().capacity();
        if (capacity > charge.Held() && !co_await take(charge, capacity - charge.Held())) co_return 503;
        if (used == 0) break;
      }
      if (parser.is_done()) co_return 0;
      // Only a chunk-size line or the trailer stays unparsed.
      if (buffer_.size() > o.maxChunkLineBytes) co_return 400;
      const auto paidUntil =
          start + o.bodyGrace +
          std::chrono::milliseconds(received * 1000 / std::max<std::size_t>(1, o.minBodyBytesPerSecond));
      deadline_ = std::min(paidUntil, roughNow() + o.bodyGrace);
      const long n = co_await readSome(kReadBytes);
      if (n <= 0) co_return -1;
      received += static_cast<std::size_t>(n);
    }
  }

  // The status to refuse the trailer section of a chunked body with, or 0:
  // its lines are checked as a head's are (CheckTrailer), which the parser
  // does not do. Called with the last chunk's extensions, which the parser
  // hands over as they lie in the buffer, right before the line's CRLF and
  // the trailer section, whose end it has found there.
  int checkTrailer(beast::string_view extensions) const {
    const std::string_view text = view();
    const auto at = reinterpret_cast<std::uintptr_t>(extensions.data() + extensions.size()) + 2;
    const auto first = reinterpret_cast<std::uintptr_t>(text.data());
    if (at < first || at > first + text.size()) return 400;
    const std::string_view rest = text.substr(at - first);
    std::size_t length = 2;  // no fields, only the empty line
    if (!rest.starts_with("\r\n")) {
      const std::size_t blank = rest.find("\r\n\r\n");
      if (blank == std::string_view::npos) return 400;
      length = blank + 4;
    }
    return CheckTrailer(rest.substr(0, length), server_.options_.maxHeaderFields);
  }

  std::optional<Request> toRequest(bh::request<bh::string_body>& m) {
    const std::string_view sent(m.target().data(), m.target().size());
    std::optional<OriginForm> absolute;
    if (!sent.starts_with('/') && !(absolute = FromAbsoluteForm(sent))) return std::nullopt;
    Headers headers;
    headers.Reserve(static_cast<std::size_t>(std::distance(m.begin(), m.end())) + 1);
    for (const auto& f : m) {
      // The authority of an absolute target is the request's host, whatever Host says.
      if (absolute && f.name() == bh::field::host) continue;
      headers.Add(std::string_view(f.name_string()), std::string(f.value()));
    }
    if (absolute) headers.Add("Host", std::move(absolute->authority));
    try {
      Request request(std::string(m.method_string()), absolute ? std::move(absolute->target) : std::string(sent),
                      std::move(headers), std::move(m.body()), address_);
      if (request.Path().find('\0') != std::string::npos) return std::nullopt;
      return request;
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  // An answer of the server itself; the rest of the request stays unread,
  // so the connection ends with it.
  asio::awaitable<void> refuse(int status) {
    Answer a;
    WriteError(a, status, StatusText(status));
    if (co_await sender_.Whole(a.TakeFinished(), false, true)) co_await closeGracefully();
    close();
  }

  // The deadline holds for every read and write from now on until it is
  // set anew; one that waits beyond it fails. The connection's I/O thread
  // looks at it on its clock, so that a read costs no timer of its own.
  void expiresAfter(Clock::duration d) { deadline_ = roughNow() + d; }

  template <typename Buffers>
  asio::awaitable<bool> writeAll(const Buffers& buffers) {
    expiresAfter(server_.options_.answerGrace);
    pending_ = true;
    const auto [ec, n] = co_await asio::async_write(socket_, buffers, tupled);
    pending_ = false;
    co_return !ec;
  }

  // Reads at most n bytes into the buffer within the deadline: how many
  // came, or -1. A stop cancels the read, and ends it before it begins
  // unless the connection only drains what its client still sends.
  asio::awaitable<long> readSome(std::size_t n, bool draining = false) {
    if ((server_.stopping() && !draining) || roughNow() >= deadline_) co_return -1;
    waiting_ = pending_ = true;
    const auto [ec, got] = co_await socket_.async_read_some(buffer_.prepare(n), tupled);
    waiting_ = pending_ = false;
    if (ec) co_return -1;
    buffer_.commit(got);
    co_return static_cast<long>(got);
  }

  asio::awaitable<void> closeGracefully() {
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    const auto end = Clock::now() + kDrainAtMost;
    while (!ec && Clock::now() < end) {
      buffer_.clear();
      deadline_ = std::min(end, roughNow() + kDrainSilence);
      if (co_await readSome(kReadBytes, true) <= 0) break;
    }
    close();
  }

  void cancel() {
    error_code ignored;
    socket_.cancel(ignored);
  }

  void close() {
    error_code ignored;
    socket_.close(ignored);
  }

  // Closes at once, with a reset: what the kernel still holds of an answer
  // that its client did not take goes too, and the client learns that the
  // answer ended unfinished.
  void abort() {
    error_code ignored;
    socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    close();
  }

  std::string_view view() const {
    const auto d = buffer_.data();
    return {static_cast<const char*>(d.data()), d.size()};
  }

  Impl& server_;
  IOThread& thread_;
  std::size_t slot_ = 0;  // where it lies in its thread's connections
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::string address_;
  std::string host_;  // the address without its port
  Sender sender_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool pending_ = false;  // a read or write waits, bound by the deadline
  bool waiting_ = false;  // a read waits for the client
};

namespace {

// Answers 503 without waiting for anything. The request that already came
// is read first: closing with unread input would reset the connection and
// lose the answer.
template <typename Socket>
void turnAway(Socket& socket) {
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(kTurnedAway), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  std::array<char, 4096> sink;
  while (socket.read_some(asio::buffer(sink), ignored) > 0) {
  }
  socket.close(ignored);
}

}  // namespace

asio::awaitable<void> Server::Impl::acceptLoop() {
  for (std::size_t next = 0;; ++next) {
    IOThread& thread = *ios_[next % ios_.size()];
    auto [ec, socket] = co_await acceptor_.async_accept(thread.io, tupled);
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
    if (ec) {
      // Out of descriptors or memory: waiting lets connections end.
      VRN_LOG_ERROR("http: accept failed: {}", ec.message());
      asio::steady_timer pause(acceptor_.get_executor(), 50ms);
      co_await pause.async_wait(tupled);
      continue;
    }
    error_code ignored;
    const auto peer = socket.remote_endpoint(ignored);
    std::string host = hostOf(peer);
    if (!admit(host)) {
      turnAway(socket);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ignored);
    // The connection's memory is taken on its own I/O thread. What this
    // thread allocates for a connection stays between the sockets'
    // registrations, which the context keeps for reuse: after a burst, the
    // freed pieces between them are too small to give back.
    ++accepted_;
    asio::post(thread.io, [this, &thread, socket = std::move(socket), peer]() mutable {
      asio::co_spawn(thread.io, serveConnection(thread, std::move(socket), peerAddress(peer), hostOf(peer)),
                     asio::detached);
    });
  }
}

asio::awaitable<void> Server::Impl::serveConnection(IOThread& thread, tcp::socket socket, std::string address,
                                                    std::string host) {
  try {
    Connection c(*this, thread, std::move(socket), std::move(address), host);
    co_await c.Run();
  } catch (...) {
    VRN_LOG_ERROR("http: connection failed: {}", describe(std::current_exception()));
  }
  leave(host);
}

// Once a tick: the answer buffers that were not needed go, and the
// accepting thread is told when it accepted nothing.
asio::awaitable<void> Server::Impl::reclaimLoop() {
  asio::steady_timer tick(acceptIo_);
  bool told = true;  // a thread that did nothing holds nothing to give back
  while (!stopping()) {
    tick.expires_after(kReclaimTick);
    co_await tick.async_wait(tupled);
    buffers_.Shrink();
    idled(accepted_ > 0, told);
    accepted_ = 0;
  }
}

// The deadlines of the thread's connections, and whether the thread went
// idle; until the server stops and its last connection has gone.
asio::awaitable<void> Server::Impl::clockLoop(IOThread& thread) {
  asio::steady_timer tick(thread.io);
  const auto ticksIdle = static_cast<int>(kReclaimTick / kDeadlineTick);
  bool told = true;
  for (int ticks = 1; !stopping() || !thread.connections.empty(); ++ticks) {
    tick.expires_after(kDeadlineTick);
    co_await tick.async_wait(tupled);
    const auto now = roughNow();
    for (Connection* c : thread.connections) c->CheckDeadline(now);
    if (ticks % ticksIdle == 0) {
      idled(thread.served > 0, told);
      thread.served = 0;
    }
  }
}

void Server::Impl::postCancel(Connection* c) {
  asio::post(c->Executor(), [this, c] {
    std::lock_guard lock(mu_);
    if (connections_.count(c) > 0) c->CancelWaiting();
  });
}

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
