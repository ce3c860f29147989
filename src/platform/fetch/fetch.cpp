/*
 * Fetches one file in steps: split and check the URL, resolve the name, filter the addresses, then
 * connect and read the answer in a coroutine. The connection is made to the filtered endpoints and
 * not to the name, so no second lookup can lead elsewhere. One deadline, set before the lookup,
 * bounds both the wait for it and the run of the io_context. Failures inside are carried out as
 * exception pointers, and Get turns system errors among them into an Error with a short text.
 */
#include "platform/fetch/fetch.h"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vrn::platform::fetch {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;

namespace {

struct Url {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  // The authority as it was given, with brackets and port.
  std::string hostHeader;
  // Path and query without the fragment, or "/" when the URL has neither.
  std::string target;
};

// The characters pass through unsigned char because tolower is undefined for negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

Url parseUrl(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) throw Error("the address has no scheme");
  const std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") throw Error("only http and https addresses are fetched");
  Url u;
  u.tls = scheme == "https";
  std::string_view rest = url.substr(colon + 3);
  // npos is the largest size_t, so min gives the whole rest when no path, query or fragment
  // follows.
  const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, end);
  std::string_view target = rest.substr(end);
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) throw Error("addresses with user names are not fetched");
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) throw Error("the address is malformed");
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && !port.starts_with(':')) throw Error("the address is malformed");
    if (!port.empty()) port.remove_prefix(1);
  } else if (const std::size_t c = host.rfind(':'); c != std::string_view::npos) {
    port = host.substr(c + 1);
    host = host.substr(0, c);
  }
  if (host.empty()) throw Error("the address names no server");
  // The order matters: stoi sees only one to five digits, so it can neither fail on letters nor
  // overflow. An empty port passes and gets the scheme's default below.
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) || port.size() > 5 ||
      (!port.empty() && std::stoi(std::string(port)) > 65535)) {
    throw Error("the address is malformed");
  }
  for (const unsigned char c : authority) {
    if (c <= 0x20 || c >= 0x7F) throw Error("the address is malformed");
  }
  // A space or line break here would split the request line or add header lines of the URL's
  // choosing. Bytes from 0x80 up are let through, unlike in the authority.
  for (const unsigned char c : target) {
    if (c <= 0x20 || c == 0x7F) throw Error("the address is malformed");
  }
  u.host = std::string(host);
  u.port = port.empty() ? (u.tls ? "443" : "80") : std::string(port);
  u.hostHeader = std::string(authority);
  u.target = target.empty() ? "/" : std::string(target);
  return u;
}

bool inPrefix(const asio::ip::address_v4::bytes_type& b, std::array<unsigned char, 4> net, int bits) {
  for (int i = 0; i < 4 && bits > 0; ++i, bits -= 8) {
    const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
    if ((b[i] & mask) != (net[i] & mask)) return false;
  }
  return true;
}

bool isPublicV4(const asio::ip::address_v4& a) {
  const auto b = a.to_bytes();
  struct Net {
    std::array<unsigned char, 4> net;
    int bits;
  };
  static constexpr Net kNotPublic[] = {
      {{0, 0, 0, 0}, 8},        {{10, 0, 0, 0}, 8},     {{100, 64, 0, 0}, 10},  {{127, 0, 0, 0}, 8},
      {{169, 254, 0, 0}, 16},   {{172, 16, 0, 0}, 12},  {{192, 0, 0, 0}, 24},   {{192, 0, 2, 0}, 24},
      {{192, 88, 99, 0}, 24},   {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15},  {{198, 51, 100, 0}, 24},
      {{203, 0, 113, 0}, 24},   {{224, 0, 0, 0}, 4},    {{240, 0, 0, 0}, 4},
  };
  for (const Net& n : kNotPublic) {
    if (inPrefix(b, n.net, n.bits)) return false;
  }
  return true;
}

bool isPublicV6(const asio::ip::address_v6& a) {
  const auto b = a.to_bytes();
  if (a.is_v4_mapped()) return isPublicV4(asio::ip::make_address_v4(asio::ip::v4_mapped, a));
  const auto embeddedV4 = [&](std::size_t at) {
    return asio::ip::address_v4(asio::ip::address_v4::bytes_type{b[at], b[at + 1], b[at + 2], b[at + 3]});
  };
  // NAT64 and 6to4 carry an IPv4 address that the packets end up at.
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B &&
      std::all_of(b.begin() + 4, b.begin() + 12, [](unsigned char c) { return c == 0; })) {
    // 64:ff9b::a00:1 ends in the bytes 10, 0, 0, 1 and is judged as 10.0.0.1.
    return isPublicV4(embeddedV4(12));
  }
  // Here the IPv4 address follows the prefix: 2002:c0a8:101::1 carries 192.168.1.1.
  if (b[0] == 0x20 && b[1] == 0x02) return isPublicV4(embeddedV4(2));
  if (std::all_of(b.begin(), b.begin() + 12, [](unsigned char c) { return c == 0; })) return false;  // ::/96
  if ((b[0] & 0xFE) == 0xFC) return false;                                                             // unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;                                             // link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;                                             // site-local
  if (b[0] == 0xFF) return false;                                                                      // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;                      // documentation
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return false;                      // Teredo
  if (b[0] == 0x01 && std::all_of(b.begin() + 1, b.begin() + 8, [](unsigned char c) { return c == 0; })) {
    return false;  // discard prefix 100::/64
  }
  return true;
}

bool isPublic(const asio::ip::address& a) { return a.is_v4() ? isPublicV4(a.to_v4()) : isPublicV6(a.to_v6()); }

// Sends the request and reads the answer over a stream that is already connected and, for TLS,
// past its handshake. The template lets plain and TLS streams share this code.
template <class Stream>
asio::awaitable<Response> exchange(Stream& stream, const Url& u, const Limits& limits) {
  bhttp::request<bhttp::empty_body> request{bhttp::verb::get, u.target, 11};
  request.set(bhttp::field::host, u.hostHeader);
  request.set(bhttp::field::user_agent, "Verantis");
  request.set(bhttp::field::accept, "image/png, image/jpeg, image/gif");
  // The stream serves one request, and an answer without a length ends when the server closes.
  request.set(bhttp::field::connection, "close");
  co_await bhttp::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.header_limit(64 * 1024);
  // The limit holds for a declared length as well as for bytes as they arrive; going over it ends
  // the read with body_limit, which reasonOf puts into words.
  parser.body_limit(limits.maxBytes);
  co_await bhttp::async_read(stream, buffer, parser, asio::use_awaitable);
  auto& answer = parser.get();
  const unsigned status = answer.result_int();
  // The status is looked at after the whole body is read, so an error page over the limit is
  // reported as too large.
  if (status >= 300 && status < 400) throw Error("redirects are not followed");
  if (status != 200) throw Error(fmt::format("the server answered {}", status));
  co_return Response{std::string(answer[bhttp::field::content_type]), std::move(answer.body())};
}

// The addresses of the server that may be reached. The name is looked up on
// a thread of its own, so that a slow name server cannot hold the caller
// past the deadline: a lookup that ends later is dropped.
std::vector<tcp::endpoint> reachableEndpoints(const Url& u, Peers peers,
                                              std::chrono::steady_clock::time_point deadline) {
  // The promise is shared and the host and port are copied because the detached thread may outlive
  // this call when the deadline passes first.
  auto lookup = std::make_shared<std::promise<std::vector<tcp::endpoint>>>();
  std::future<std::vector<tcp::endpoint>> found = lookup->get_future();
  std::thread([lookup, host = u.host, port = u.port] {
    try {
      asio::io_context io;
      std::vector<tcp::endpoint> endpoints;
      for (const auto& entry : tcp::resolver(io).resolve(host, port)) endpoints.push_back(entry.endpoint());
      lookup->set_value(std::move(endpoints));
    } catch (...) {
      // An exception leaving the thread would end the process; stored here, it is thrown again by
      // found.get() in the caller.
      lookup->set_exception(std::current_exception());
    }
  }).detach();
  if (found.wait_until(deadline) != std::future_status::ready) throw Error("the server did not answer in time");
  std::vector<tcp::endpoint> reachable;
  for (const tcp::endpoint& e : found.get()) {
    // Each address is judged by itself: a name with a public and a private address keeps just the
    // public one.
    if (peers == Peers::Any || isPublic(e.address())) reachable.push_back(e);
  }
  if (reachable.empty()) throw Error("the server is not at a public address");
  return reachable;
}

// The URL, endpoints and limits are taken by value, so they live in the coroutine's frame; tls is
// a reference and must outlive the coroutine.
asio::awaitable<Response> get(Url u, std::vector<tcp::endpoint> reachable, Limits limits, asio::ssl::context& tls) {
  const auto executor = co_await asio::this_coro::executor;
  if (!u.tls) {
    beast::tcp_stream stream(executor);
    co_await stream.async_connect(reachable, asio::use_awaitable);
    co_return co_await exchange(stream, u, limits);
  }
  beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
  // The name must be set before the handshake, in which it tells the server which certificate to
  // present.
  if (!SSL_set_tlsext_host_name(stream.native_handle(), u.host.c_str())) throw Error("the server name is not usable");
  // verify_peer alone accepts any certificate with a valid chain; this callback also ties it to
  // the host.
  stream.set_verify_callback(asio::ssl::host_name_verification(u.host));
  co_await beast::get_lowest_layer(stream).async_connect(reachable, asio::use_awaitable);
  co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  co_return co_await exchange(stream, u, limits);
}

std::string reasonOf(const boost::system::error_code& code) {
  if (code == bhttp::error::body_limit) return "the file is too large";
  if (code == asio::error::host_not_found || code == asio::error::host_not_found_try_again) {
    return "the server's name is unknown";
  }
  if (code == asio::error::connection_refused) return "the server refused the connection";
  return "the file cannot be fetched (" + code.message() + ")";
}

}  // namespace

Response Get(std::string_view url, const Limits& limits, Peers peers) {
  const Url u = parseUrl(url);
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  std::optional<Response> fetched;
  std::exception_ptr failure;
  try {
    std::vector<tcp::endpoint> reachable = reachableEndpoints(u, peers, deadline);
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_default_verify_paths();
    tls.set_verify_mode(asio::ssl::verify_peer);
    // Declared after tls, so destroyed before it: after a timeout a suspended coroutine goes with
    // io while tls still exists.
    asio::io_context io;
    // The handler runs inside run_until on this thread, so it may write to the locals it captures
    // by reference.
    asio::co_spawn(io, get(u, std::move(reachable), limits, tls), [&](std::exception_ptr e, Response r) {
      if (e) {
        failure = e;
      } else {
        fetched = std::move(r);
      }
    });
    io.run_until(deadline);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Error&) {
      throw;
    } catch (const boost::system::system_error& e) {
      throw Error(reasonOf(e.code()));
    }
  }
  // Neither a failure nor a response means that run_until stopped at the deadline with the
  // coroutine unfinished.
  if (!fetched) throw Error("the server did not answer in time");
  return std::move(*fetched);
}

bool IsPublicAddress(std::string_view address) {
  boost::system::error_code error;
  const asio::ip::address a = asio::ip::make_address(std::string(address), error);
  return !error && isPublic(a);
}

}  // namespace vrn::platform::fetch
