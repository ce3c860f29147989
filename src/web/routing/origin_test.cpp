#include "web/routing/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/handlertest/handlertest.h"

namespace vrn::web::routing {
namespace {

using platform::http::Headers;

platform::http::Handler guarded() {
  return platform::router::Chain{SameOrigin()}.Then(
      [](platform::http::Answer& w, platform::http::Request&) { w.Write("done"); });
}

TEST(SameOrigin, WritesMustComeFromTheHostTheyAreSentTo) {
  struct Case {
    std::string method, host, origin, referer;
    bool passes;
  };
  for (const auto& c : std::vector<Case>{
           {"POST", "shop.example:8080", "http://shop.example:8080", "", true},
           {"POST", "shop.example:8080", "http://SHOP.example:8080", "", true},
           {"POST", "shop.example:8080", "https://shop.example:8080", "", true},
           {"POST", "shop.example", "http://shop.example", "", true},
           {"POST", "shop.example:443", "https://shop.example", "", true},
           {"POST", "shop.example", "http://shop.example:80", "", true},
           {"POST", "shop.example:8080", "http://evil.example:8080", "", false},
           {"POST", "shop.example:8080", "http://shop.example:9090", "", false},
           {"POST", "shop.example:8080", "http://shop.example", "", false},
           {"POST", "shop.example:8080", "http://shop.example.evil.example:8080", "", false},
           {"POST", "shop.example:8080", "null", "", false},
           {"POST", "", "http://shop.example:8080", "", false},
           // Without Origin the Referer speaks; with it, Origin alone.
           {"POST", "shop.example:8080", "", "http://shop.example:8080/alice/Shop/testcases/new", true},
           {"POST", "shop.example:8080", "", "http://evil.example/shop.example:8080/", false},
           {"POST", "shop.example:8080", "", "http://shop.example:8080@evil.example/", false},
           {"POST", "shop.example:8080", "", "about:blank", false},
           {"POST", "shop.example:8080", "http://shop.example:8080", "http://evil.example/", true},
           {"POST", "shop.example:8080", "", "", true},
           {"PUT", "shop.example:8080", "http://evil.example", "", false},
           {"PATCH", "shop.example:8080", "http://evil.example", "", false},
           {"DELETE", "shop.example:8080", "http://evil.example", "", false},
           {"GET", "shop.example:8080", "http://evil.example", "", true},
           {"HEAD", "shop.example:8080", "http://evil.example", "", true},
       }) {
    SCOPED_TRACE(c.method + " Host " + c.host + " Origin " + c.origin + " Referer " + c.referer);
    Headers h;
    if (!c.host.empty()) h.Set("Host", c.host);
    if (!c.origin.empty()) h.Set("Origin", c.origin);
    if (!c.referer.empty()) h.Set("Referer", c.referer);
    platform::http::Result a;
    handlertest::StderrOf([&] { a = handlertest::Call(guarded(), c.method, "/alice/Shop/testcases/save", h, ""); });
    if (c.passes) {
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(a.body, "done");
    } else {
      EXPECT_EQ(a.status, 403);
      EXPECT_EQ(handlertest::PageTitle(a), "Request from another site refused.");
    }
  }
}

TEST(SameOrigin, RefusalsAreLoggedWithWhatCame) {
  Headers h{{"Host", "shop.example"}, {"Origin", "http://evil.example"}};
  const std::string log = handlertest::StderrOf([&] { handlertest::Call(guarded(), "POST", "/signout", h); });
  EXPECT_NE(log.find("Handler error. Status: Forbidden\nRefused a POST request whose Origin \"http://evil.example\" "
                     "is not the host \"shop.example\"."),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace vrn::web::routing
