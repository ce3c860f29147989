// The dialogs' JSON writes and the reads that show them, over real HTTP.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/project/project.h"
#include "server.h"
#include "store/database.h"
#include "store/projects.h"

namespace vrn::server {
namespace {

using domain::id::ActorID;

// alice is also a member of Shop with the role Owner.
class JSONOverHTTP : public Server {
 protected:
  // The base class is built first, so the store and its Shop are there to read. The new role
  // counts for the server only once Add has written the project back, and that happens before a
  // test sends its first request.
  JSONOverHTTP() {
    const store::ProjectsSQL projects(store::engine());
    auto shop = projects.Get(domain::id::ProjectID(ActorID("alice"), "Shop"));
    shop->AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
    projects.Add(*shop);
  }
};

TEST_F(JSONOverHTTP, ASavedSUTVersionAndLabelReadBack) {
  const std::string alice = SignIn("alice");
  const std::string json = "Content-Type: application/json; charset=utf-8";
  struct Case {
    std::string path;
    std::string body;
    std::string want;
  };
  for (const auto& [path, body, want] : std::vector<Case>{
           {"/alice/Shop/versions", R"({"1.0":{"Name":"1.0","Variants":[{"Name":"linux"}]}})",
            R"({"1.0":{"Name":"1.0","Variants":[{"Name":"linux"}]}})"},
           {"/alice/Shop/labels", R"([{"Name":"<script>alert(1)</script>","Color":"ff0000"}])",
            R"([{"Name":"\u003cscript\u003ealert(1)\u003c/script\u003e","Description":"","Color":"ff0000"}])"},
       }) {
    SCOPED_TRACE(path);
    const auto saved = Send("POST", path, {alice, json}, body);
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body, "");

    // The read carries no cookie, so it also shows that a visitor sees what alice saved.
    const auto read = Send("GET", path);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.Header("content-type"), "application/json; charset=utf-8");
    // With nosniff a browser keeps to the declared JSON type and doesn't guess another from the
    // label's markup.
    EXPECT_EQ(read.Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(read.body, want);
  }
}

TEST_F(JSONOverHTTP, RefusedWritesChangeNothing) {
  const std::string body = R"({"2.0":{"Name":"2.0","Variants":null}})";
  struct Case {
    std::string what;
    std::vector<std::string> headers;
    int status;
    std::string title;
  };
  // Each case fails for one reason: the visitor has no session, bob has one but no role in Shop,
  // and alice has the role but sends JSON under a form's content type. That is why hers is a 415
  // and not a 403.
  for (const auto& [what, headers, status, title] : std::vector<Case>{
           {"a visitor", {"Content-Type: application/json"}, 403, "Unauthorized"},
           {"no member", {SignIn("bob"), "Content-Type: application/json"}, 403, "Unauthorized"},
           {"a form", {SignIn("alice"), "Content-Type: application/x-www-form-urlencoded"}, 415,
            "Unsupported media type"},
       }) {
    SCOPED_TRACE(what);
    const auto refused = Send("POST", "/alice/Shop/versions", headers, body);
    EXPECT_EQ(refused.status, status);
    EXPECT_EQ(PageTitle(refused.body), title);
    // Shop starts without versions, so {} means that 2.0 was not stored. Asking after each refusal
    // ties a write that slipped through to the case that made it.
    EXPECT_EQ(Send("GET", "/alice/Shop/versions").body, "{}");
  }
}

}  // namespace
}  // namespace vrn::server
