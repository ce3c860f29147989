// A project's download and a new project from it, over real HTTP.

#include <gtest/gtest.h>

#include <string>

#include "domain/id/id.h"
#include "server.h"
#include "store/database.h"
#include "store/projects.h"
#include "web/slugs/slugs.h"

namespace vrn::server {
namespace {

using Projects = Server;

const std::string kForm = "Content-Type: application/x-www-form-urlencoded";

// Looks under bob, because both tests save with his session and the new project belongs to whoever
// is signed in, even when its content came from alice's Shop.
bool stored(const std::string& name) {
  return store::ProjectsSQL(store::engine()).Exists(domain::id::ProjectID(domain::id::ActorID("bob"), name));
}

TEST_F(Projects, ADownloadedProjectBecomesANewOne) {
  const std::string bob = SignIn("bob");
  const auto file = Send("POST", "/alice/Shop/settings/project/export", {bob, kForm});
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.Header("content-type"), "application/json");
  EXPECT_EQ(file.Header("content-disposition"),
            "attachment; filename=\"Shop-VRN_Project.json\"; filename*=UTF-8''Shop-VRN_Project.json");
  // The 15 bytes are the brace, the newline, the tab, the nine of "Project" with its quotes, the
  // colon, the space and the second brace.
  EXPECT_EQ(file.body.substr(0, 15), "{\n\t\"Project\": {");

  // The file travels as one form value, so it has to be encoded: a bare & or + in it would end the
  // value or turn into a space. The name is decoded for the store, where it is "My shop", and
  // encoded again in the newname header.
  const auto created = Send("POST", "/projects/save", {bob, kForm},
                            "inputProjectName=My%20shop&optionsProjectVisibility=private&inputImport=" +
                                web::slugs::URLEncode(file.body));
  EXPECT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.Header("newname"), "My%20shop");
  EXPECT_EQ(created.Header("signedinuser"), "bob");
  EXPECT_TRUE(stored("My shop"));
}

// The server refuses a body beyond its limit before any handler reads it.
TEST_F(Projects, ABodyOverTheLimitIsRefusedAndStoresNothing) {
  // 33u << 20 is 34,603,008 bytes for the import alone, before the field names are added.
  const std::string body =
      "inputProjectName=Huge&optionsProjectVisibility=public&inputImport=" + std::string(33u << 20, 'x');
  const auto answer = Send("POST", "/projects/save", {SignIn("bob"), kForm}, body);
  EXPECT_EQ(answer.status, 413);
  EXPECT_FALSE(stored("Huge"));
  // A plain request afterwards shows that the server still answers once it has turned the large
  // body away.
  EXPECT_EQ(Send("GET", "/").status, 303);
}

}  // namespace
}  // namespace vrn::server
