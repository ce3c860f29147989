#pragma once
// The HTTP/1.1 server: every request of every method goes to one handler as
// our own Request and Answer. The server answers by itself, without calling
// the handler, a request it cannot read (400; a NUL byte in the path too), a
// body over the limit (413) and a method it does not know (400); a HEAD
// request runs the handler like a GET and gets no body. No exception of the
// handler leaves the server: it is logged and answered with a bare 500.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/http/handler.h"

namespace vrn::platform::http {

struct ServerOptions {
  // Each open connection holds a thread while it waits for its next request,
  // so the pool must exceed the idle keep-alive connections of all browsers.
  std::size_t threads = 256;
  // The largest request body: images and uploads come as data URLs.
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idleTimeout{5000};
  // The longest a client may stay silent inside a request, reading or writing.
  std::chrono::milliseconds ioTimeout{5000};
  // From the first byte of a request to the end of its headers.
  std::chrono::milliseconds headerTimeout{10000};
  // From the end of the headers to the end of the body.
  std::chrono::milliseconds bodyTimeout{120000};
  // From the handler's return to the last byte of the answer.
  std::chrono::milliseconds writeTimeout{60000};
  std::size_t maxRequestsPerConnection = 100;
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
  // Stops accepting and waits for the open connections to finish. Safe to call
  // more than once and from another thread than Serve's.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrn::platform::http
