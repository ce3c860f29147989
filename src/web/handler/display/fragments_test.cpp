// Every page that the system builds goes out as HTML with the headers that
// keep it out of other sites' frames, in its fragment form too: a fragment
// begins with an element such as <article>, which content sniffing takes for
// plain text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::display {
namespace {

using handlertest::writes::WritesSite;

TEST(Fragments, EveryPageIsHTMLWithItsFramingHeaders) {
  WritesSite site;
  const std::string p = "/olivia/Public/";
  for (const std::string& path : std::vector<std::string>{
           "dashboard/",
           "testcases/",
           "testcases/new",
           "testcases/Login/",
           "testcases/Login/edit",
           "testcases/Login/history",
           "testcases/Login/execute",
           "testsequences/",
           "testsequences/new",
           "testsequences/Checkout/",
           "testsequences/Checkout/edit",
           "testsequences/Checkout/history",
           "testsequences/Checkout/execute",
           "protocols/",
           "members/",
           "settings/project",
           "settings/permission",
       }) {
    SCOPED_TRACE(path);
    const auto out = site.site().Serve("GET", p + path + "?fragment=true", site.session("olivia")).answer;
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.headers.Get("Content-Type").value_or(""), "text/html; charset=utf-8");
    EXPECT_EQ(out.headers.Get("X-Frame-Options").value_or(""), "DENY");
    EXPECT_NE(out.headers.Get("Content-Security-Policy").value_or("").find("frame-ancestors 'none'"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vrn::web::handler::display
