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
  ASSERT_EQ(Send("GET", image).status, 200);

  // The project files' handler now fails in the store it reads.
  store::engine().Exec("ALTER TABLE projects RENAME TO projects_away");
  const auto failed = Send("GET", image);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(PageTitle(failed.body), "Not yet recognized error!");
  EXPECT_NE(Log().find("Recovered from panic with following error:"), std::string::npos) << Log();

  EXPECT_EQ(Send("GET", "/").status, 303);
  EXPECT_EQ(Send("GET", "/static/css/frame.css").status, 200);
  store::engine().Exec("ALTER TABLE projects_away RENAME TO projects");
  EXPECT_EQ(Send("GET", image).status, 200);
}

}  // namespace
}  // namespace vrn::server
