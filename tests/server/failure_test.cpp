// A handler that fails is answered with the failure page, and the server
// goes on serving.

#include <gtest/gtest.h>

#include "store/database.h"
#include "server.h"

namespace vrn::server {
namespace {

using Failure = Server;

TEST_F(Failure, AFailingHandlerGetsTheFailurePageAndTheServerServesOn) {
  const std::string image = "/data/projects/alice/Shop/projectimage/image.png";
  // This first GET shows that the image is served while its table is in place, so the 500 further
  // down comes from the rename alone.
  ASSERT_EQ(Send("GET", image).status, 200);

  // The project files' handler now fails in the store it reads.
  store::engine().Exec("ALTER TABLE projects RENAME TO projects_away");
  const auto failed = Send("GET", image);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(PageTitle(failed.body), "Not yet recognized error!");
  EXPECT_NE(Log().find("Recovered from panic with following error:"), std::string::npos) << Log();

  // The table is still away here: these two answers show that one failed request doesn't stop the
  // others.
  EXPECT_EQ(Send("GET", "/").status, 303);
  EXPECT_EQ(Send("GET", "/static/css/frame.css").status, 200);
  // Once the name is back, the same path must answer 200 again, so the failure may leave nothing
  // broken behind in the running server.
  store::engine().Exec("ALTER TABLE projects_away RENAME TO projects");
  EXPECT_EQ(Send("GET", image).status, 200);
}

TEST_F(Failure, ADeeplyNestedBodyIsAnsweredAndTheServerServesOn) {
  // 30000 opening and 30000 closing brackets balance, so only the depth is unusual; together they
  // are the 60000 bytes that the log line below names.
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
           {"Content-Type: application/json"},
           {"Content-Type: application/json", "Cookie: User-Session2026350101010=not-a-session"},
           {"Content-Type: application/x-www-form-urlencoded"},
       }) {
    SCOPED_TRACE(headers.back());
    const auto answer = Send("POST", "/signout", headers, deep);
    EXPECT_NE(answer.status, 0);
    EXPECT_LT(answer.status, 500);
    EXPECT_EQ(Send("GET", "/").status, 303);
  }
  // The log is read once after the loop, so a single one of the three requests is enough to
  // satisfy this.
  EXPECT_NE(Log().find("[a JSON body of 60000 bytes that does not parse, left out]"), std::string::npos) << Log();
}

}  // namespace
}  // namespace vrn::server
