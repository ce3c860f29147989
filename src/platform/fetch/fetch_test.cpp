/*
 * Checks Get against local servers with prepared answers, and address filtering against tables of
 * addresses. Tests of the exchange itself pass Peers::Any, as the server's own address would be
 * refused otherwise; those of the filter pass Peers::Public. Failures are compared by their exact
 * text, so rewording an Error in the fetcher means changing the tables here.
 */
#include "platform/fetch/fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testutil/testutil.h"

namespace vrn::platform::fetch {
namespace {

using testutil::OneShotServer;

// Gives the Error's text, or an empty string when the fetch succeeds. Other exception types are
// not caught and fail the test, which holds Get to its promise of throwing Error.
std::string failureOf(const std::string& url, const Limits& limits = {}, Peers peers = Peers::Any) {
  try {
    Get(url, limits, peers);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

TEST(Get, GivesTheBodyAndTypeOfAnAnswer) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\nPNG!");
  const Response r = Get(server.Url("/a/shot.png?x=1#frag"), {}, Peers::Any);
  EXPECT_EQ(r.contentType, "image/png");
  EXPECT_EQ(r.body, "PNG!");
  // The query belongs to the request line, while "#frag" must not be sent.
  EXPECT_TRUE(server.Request().starts_with("GET /a/shot.png?x=1 HTTP/1.1\r\n")) << server.Request();
}

TEST(Get, RefusesRedirectsLargeBodiesSlowServersAndOtherAnswers) {
  {
    OneShotServer server("HTTP/1.1 302 Found\r\nLocation: http://169.254.169.254/\r\nContent-Length: 0\r\n\r\n");
    // The status alone leads to the refusal; the Location header is never read.
    EXPECT_EQ(failureOf(server.Url("/")), "redirects are not followed");
  }
  {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 200\r\n\r\n" +
                         std::string(200, 'x'));
    // The declared length of 200 is over the limit of 100.
    EXPECT_EQ(failureOf(server.Url("/"), {std::chrono::milliseconds(5000), 100}), "the file is too large");
  }
  {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n" + std::string(200, 'x'));
    // Without a Content-Length the body runs until the connection closes, so the limit has to act
    // on the bytes received.
    EXPECT_EQ(failureOf(server.Url("/"), {std::chrono::milliseconds(5000), 100}), "the file is too large");
  }
  {
    OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(failureOf(server.Url("/")), "the server answered 404");
  }
  {
    // The server stalls far beyond the limit, so that the client must give up on its own before it, even on
    // a loaded machine.
    OneShotServer server("", std::chrono::milliseconds(5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(server.Url("/"), {std::chrono::milliseconds(200), 1000}), "the server did not answer in time");
    // The bound lies below the server's stall of 5000 ms, so waiting for the server would fail the
    // test, and far above the limit of 200 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  }
}

TEST(Get, ReachesOnlyPublicAddressesOverHttpAndHttps) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  // The server would answer 200, so this failure can come only from the address check.
  EXPECT_EQ(failureOf(server.Url("/"), {}, Peers::Public), "the server is not at a public address");
  // The rows about schemes, user names, a missing host and the port fail while the URL is parsed,
  // before any lookup. Port 99999 has five digits and so passes the length check, but exceeds
  // 65535. The others get as far as the filter.
  for (const auto& [url, want] : std::vector<std::pair<std::string, std::string>>{
           {"ftp://example.org/a.png", "only http and https addresses are fetched"},
           {"file:///etc/passwd", "only http and https addresses are fetched"},
           {"/data/a.png", "the address has no scheme"},
           {"http://user:pw@example.org/a.png", "addresses with user names are not fetched"},
           {"http://localhost:1/a.png", "the server is not at a public address"},
           {"http://[::1]:1/a.png", "the server is not at a public address"},
           {"http://169.254.169.254/latest/meta-data/", "the server is not at a public address"},
           {"http://10.0.0.1/a.png", "the server is not at a public address"},
           {"http://93.184.216.34:99999/a.png", "the address is malformed"},
           {"http:///a.png", "the address names no server"},
       }) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failureOf(url, {std::chrono::milliseconds(2000), 1000}, Peers::Public), want);
  }
}

TEST(IsPublicAddress, KnowsTheRangesThatAreNotTheInternet) {
  for (const auto& [address, want] : std::vector<std::pair<std::string, bool>>{
           {"93.184.216.34", true},     {"8.8.8.8", true},          {"2606:4700::1111", true},
           {"127.0.0.1", false},        {"127.255.0.9", false},     {"0.0.0.0", false},
           {"10.1.2.3", false},         {"172.16.0.1", false},      {"172.31.255.255", false},
           {"172.32.0.1", true},        {"192.168.1.1", false},     {"169.254.169.254", false},
           {"100.64.0.1", false},       {"100.100.100.200", false}, {"192.0.2.1", false},
           {"198.18.0.1", false},       {"224.0.0.1", false},       {"255.255.255.255", false},
           {"::1", false},              {"::", false},              {"fe80::1", false},
           {"fc00::1", false},          {"fd00:ec2::254", false},   {"ff02::1", false},
           {"::ffff:127.0.0.1", false}, {"::ffff:8.8.8.8", true},   {"64:ff9b::a00:1", false},
           {"2002:c0a8:101::1", false}, {"2001:db8::1", false},     {"not an address", false},
       }) {
    SCOPED_TRACE(address);
    EXPECT_EQ(IsPublicAddress(address), want);
  }
}

}  // namespace
}  // namespace vrn::platform::fetch
