#pragma once
// The HTTP/1.1 server: every request of every method goes to one handler as
// our own Request and Answer. Connections wait on a few I/O threads without
// holding one; handlers run on a pool of workers, where they may block.
//
// The server answers by itself, without calling the handler, and then closes
// the connection: a request it cannot read or whose framing is ambiguous
// (400: two lengths, a length beside Transfer-Encoding, a coding other than
// chunked last, folded or malformed header lines, a missing or repeated Host
// on HTTP/1.1, a Host that is no host name or address with an optional
// port, a NUL byte in the path, an unknown method), a head over the
// limit (431), a body over the limit (413), a version from HTTP/2 on (505),
// and a body when the budget of bodies in flight stays spent (503). A HEAD
// request runs the handler like a GET and gets no body (a pulled body is
// not made at all). Every answer carries
// Date. No exception of the handler leaves the server: it is logged and
// answered with a bare 500. A client that resets its connection while an
// answer is written ends that connection only: the process ignores SIGPIPE.
//
// Memory is bounded by the options, not by what clients send or how slowly
// they read: a request body is read into one buffer, paid for from the body
// budget before it is filled (while a body of unknown length grows, old and
// new buffer both), and handed to the handler as it is; a file answer goes
// from the file to the socket with sendfile; a pulled answer is made a piece
// at a time, each piece sized to the room the socket has and asked for once
// the socket took the one before, on threads of their own shared fairly
// among the clients; a spooled answer is written to a file and sent from
// there once its handler has returned (see Answer and Spool), so that no
// client's reading speed holds a worker. A client must take every answer
// at a minimum rate, or it is cut off. Memory freed by
// large bodies and answers, and by connections that ended, goes back to the
// system within a second or two; what a thread keeps for itself alone, once
// it has been idle for a second (onIdle below).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/handler.h"

namespace vrn::platform::http {

// What a thread of the server does: read and write connections (and
// accept them), or run handlers.
enum class ThreadKind { IO, Worker };

struct ServerOptions {
  // Threads that read and write connections; they never block.
  std::size_t ioThreads = DefaultIOThreads();
  // Threads that run handlers, which may wait for the database or hash
  // passwords: twice the processors the process may run on, at least 8.
  std::size_t workers = DefaultWorkers();

  // From the request line to the empty line after the header fields.
  std::size_t maxHeadBytes = std::size_t{64} << 10;
  std::size_t maxHeaderFields = 100;
  // A chunk-size line with its extensions, and each trailer line.
  std::size_t maxChunkLineBytes = 512;
  // The largest request body: images and uploads come as data URLs.
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  // All request bodies being read or served at one time (two of the
  // largest); a body that does not fit waits for bodyBudgetWait, then gets 503.
  std::size_t bodyBudgetBytes = std::size_t{64} << 20;
  std::chrono::milliseconds bodyBudgetWait{2000};

  // Connections beyond these are closed as soon as they are accepted. 0: no
  // cap per address (behind a proxy every client has the proxy's address).
  std::size_t maxConnections = 8192;
  std::size_t maxConnectionsPerAddress = 0;

  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idleTimeout{5000};
  // From the first byte of a request to the end of its head.
  std::chrono::milliseconds headerTimeout{10000};
  // A body must come at minBodyBytesPerSecond on average once bodyGrace has
  // passed, and no read within it may wait longer than bodyGrace.
  std::chrono::milliseconds bodyGrace{10000};
  std::size_t minBodyBytesPerSecond = 4096;
  // An answer must be taken by its client at minAnswerBytesPerSecond, for
  // every second that passed since the handler returned beyond answerGrace
  // (as the client acknowledged it, not as the socket's buffer took it);
  // and a client that takes nothing for answerGrace and the time that what
  // its buffer holds takes at that rate (its largest step of taking, at
  // least a segment) has stopped: either is cut off.
  std::chrono::milliseconds answerGrace{10000};
  std::size_t minAnswerBytesPerSecond = 4096;
  std::size_t maxRequestsPerConnection = 1000;

  // The pieces of pulled answers are made on streamWorkers threads of
  // their own, at most piecesPerClient at once for one client (its address,
  // or the key its answers count as), so that neither the handlers nor the
  // other clients wait behind one client's long answers.
  std::size_t streamWorkers = DefaultStreamWorkers();
  std::size_t piecesPerClient = 1;

  // Spooled answers wait in files without a name in spoolFolder (empty:
  // the system's temporary folder) until they are sent. One answer spools
  // at most maxSpoolBytesPerAnswer; a client has at most
  // maxSpoolsPerClient at once, from their start until they went out (0:
  // no cap), beyond which it gets 503 with Retry-After; and no spool takes
  // the folder's file system below spoolReserveBytes free, and besides the
  // size of the files in spoolKeepsRoomFor (the data directory) when that
  // lies on the same file system: beyond either, and when the spool cannot
  // be written, the answer is 507.
  std::filesystem::path spoolFolder;
  std::size_t maxSpoolBytesPerAnswer = std::size_t{1} << 30;
  std::size_t maxSpoolsPerClient = 2;
  std::uint64_t spoolReserveBytes = std::uint64_t{256} << 20;
  std::filesystem::path spoolKeepsRoomFor;

  // Requests for which this holds are answered on the I/O thread that read
  // them, without the hand-over to a worker and back: for handlers that
  // never wait for anything but the file system, such as the files of a
  // static folder. A pulled or streamed body of theirs is held whole.
  std::function<bool(const Request&)> answerOnIOThread;

  // Called on each thread of the server as it starts, before it serves,
  // with what the thread does: for settings that belong to a thread, such
  // as the arena that the allocator takes the thread's memory from, or
  // whether it keeps a cache of freed blocks for the thread.
  std::function<void(ThreadKind)> onThreadStart;
  // Called on an I/O thread that has read no request for a second, once
  // until it reads one again: for what a thread keeps for itself alone and
  // gives back only when it is asked on that thread, such as such a cache.
  std::function<void()> onIdle;

  static std::size_t DefaultIOThreads();
  static std::size_t DefaultWorkers();
  // The processors the process may run on, at least two.
  static std::size_t DefaultStreamWorkers();
};

class Server {
 public:
  explicit Server(Handler handler, ServerOptions options = {});
  ~Server();  // stops serving
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port (port 0: any free port) and returns the port; throws
  // Error when it cannot ("listen tcp 127.0.0.1:8080: Address already in use").
  int Bind(const std::string& host, int port);
  // Serves on the bound port until Stop; throws Error when serving fails.
  void Serve();
  void ListenAndServe(const std::string& host, int port);

  // For tests: binds a free port, serves on a thread of its own and returns the port.
  int Start(const std::string& host = "127.0.0.1");
  // Stops accepting, closes the connections that wait for a request and
  // lets the others finish their current one. Safe to call more than once
  // and from another thread than Serve's.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrn::platform::http
