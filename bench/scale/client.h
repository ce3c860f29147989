#pragma once
// One keep-alive HTTP/1.1 connection to a loopback port, as a browser tab
// holds it: a request, then its whole answer (a body of known length or
// chunked), then the next request on the same connection.

#include <optional>
#include <string>

namespace vrn::bench {

struct Exchange {
  int status = 0;
  std::string body;  // without the chunk framing
  double seconds = 0;  // from the first byte sent to the last byte read
};

class Connection {
 public:
  explicit Connection(int port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // nullopt when the connection failed or the server closed it; the next
  // call then connects anew.
  std::optional<Exchange> Send(const std::string& method, const std::string& target, const std::string& body = "",
                               const std::string& contentType = "");

 private:
  bool fill();
  int port_;
  int fd_ = -1;
  std::string in_;
};

}  // namespace vrn::bench
