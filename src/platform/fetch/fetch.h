#pragma once
// Fetching one file from a web server with an HTTP GET, for content that a
// user named by its address: only http and https, only servers at public
// addresses (checked on each address the name resolves to, and only such an
// address is connected to), no redirects, and a time and size limit. TLS
// peers are verified against the system's certificates and the host name.

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vrn::platform::fetch {

// Why the file cannot be had, in a few words.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Limits {
  std::chrono::milliseconds timeout{5000};  // for the whole exchange, name resolution included
  std::size_t maxBytes = 10u << 20;          // of the body
};

// Which servers may be reached: public ones, or any (for tests against a
// server on this machine).
enum class Peers { Public, Any };

struct Response {
  std::string contentType;
  std::string body;
};

// The body of a 200 answer to a GET of the address; every other outcome is
// an Error.
Response Get(std::string_view url, const Limits& limits = {}, Peers peers = Peers::Public);

// Whether the IPv4 or IPv6 address (in its text form) is one of the public
// internet: not loopback, private, shared, link-local (cloud metadata
// services among them), multicast, reserved or for documentation, also when
// it is embedded in an IPv6 address. A text that is no address is not.
bool IsPublicAddress(std::string_view address);

}  // namespace vrn::platform::fetch
