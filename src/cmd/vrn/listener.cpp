#include "cmd/vrn/listener.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vrn::cmd {

void ListenAndServe(const std::string& host, long port) {
  const std::string address = fmt::format("{}:{}", host, port);
  if (port < 0 || port > 65535) throw ListenError(fmt::format("listen tcp {}: invalid port", address));

  httplib::Server server;
  // The library writes each answer in two send() calls; without TCP_NODELAY
  // the second one waits for the peer's delayed ACK.
  server.set_tcp_nodelay(true);
  // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second
  // server share a port that is taken instead of failing.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  errno = 0;
  if (!server.bind_to_port(host.empty() ? "0.0.0.0" : host, static_cast<int>(port))) {
    const int err = errno;
    throw ListenError(fmt::format("listen tcp {}: {}", address, err != 0 ? std::strerror(err) : "cannot bind"));
  }
  if (!server.listen_after_bind()) throw ListenError(fmt::format("serving on {} stopped", address));
}

}  // namespace vrn::cmd
