// The longest names over real HTTP: an owner, a project and a case of the
// longest names, all of letters that take two bytes (six once encoded),
// travel in the session cookie, the paths, the Referer and the answers'
// headers, and their case is shown and deleted; a name one byte longer is
// refused before anything is stored.

#include <gtest/gtest.h>

#include <string>

#include "domain/id/id.h"
#include "domain/id/names.h"
#include "domain/user/user.h"
#include "server.h"
#include "store/cases.h"
#include "store/database.h"
#include "store/projects.h"
#include "store/users.h"
#include "web/slugs/slugs.h"

namespace vrn::server {
namespace {

using domain::id::ActorID;
using Names = Server;

const std::string kForm = "Content-Type: application/x-www-form-urlencoded";
const std::string kJSON = "Content-Type: application/json";

// Letters of two bytes ("ä") up to the bytes given.
std::string wide(std::size_t bytes) {
  std::string s;
  while (s.size() + 2 <= bytes) s += "\xc3\xa4";
  return s;
}

TEST_F(Names, TheLongestNamesTravelEveryWhere) {
  const std::string owner = wide(domain::id::kMaxOwnerNameBytes);
  const std::string project = wide(domain::id::kMaxProjectNameBytes);
  const std::string testCase = wide(domain::id::kMaxTestNameBytes);
  domain::user::PasswordUser u;
  static_cast<domain::user::User&>(u) = domain::user::New("Wide", owner, "wide@example.org", false);
  u.Password = "pw-wide-name";
  store::UsersSQL(store::engine()).Add(u);

  const auto in = Send("POST", "/signin", {kForm},
                       "inputIdentifier=" + web::slugs::URLEncode(owner) + "&inputPassword=pw-wide-name");
  ASSERT_EQ(in.status, 200) << in.body;
  const std::string setCookie = in.Header("set-cookie");
  EXPECT_LT(setCookie.size(), 4096u);  // what browsers keep of a cookie
  const std::string session = "Cookie: " + setCookie.substr(0, setCookie.find(';'));

  const auto created = Send("POST", "/projects/save", {session, kForm},
                            "optionsProjectVisibility=public&inputProjectName=" + web::slugs::URLEncode(project));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.Header("newname"), web::slugs::URLEncode(project));

  const std::string prefix = "/" + web::slugs::URLEncode(owner) + "/" + web::slugs::URLEncode(project);
  const auto tooLong = Send("POST", prefix + "/testcases/save", {session, kJSON},
                            R"({"InputTestCaseName":")" + testCase + "x\"}");
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_NE(tooLong.body.find(R"(<h5 class="modal-title" id="modal-error-title">Invalid name</h5>)"),
            std::string::npos)
      << tooLong.body;
  const auto saved = Send("POST", prefix + "/testcases/save", {session, kJSON},
                          R"({"InputTestCaseName":")" + testCase + "\"}");
  ASSERT_EQ(saved.status, 303) << saved.body;
  EXPECT_EQ(saved.Header("newname"), web::slugs::URLEncode(testCase));
  const store::CasesSQL cases(store::engine());
  const domain::id::ProjectID pID(ActorID(owner), project);
  EXPECT_FALSE(cases.Exists(domain::id::TestID(pID, testCase + "x", true)));

  // The page as a browser asks for it from the list, and the delete from
  // the page: each carries the address twice.
  const std::string page = prefix + "/testcases/" + web::slugs::URLEncode(testCase) + "/";
  const std::string referer = "Referer: http://127.0.0.1:" + std::to_string(Port()) + page;
  EXPECT_LT(page.size() + referer.size() + session.size(), std::size_t{8} << 10);
  const auto shown = Send("GET", page, {session, referer});
  EXPECT_EQ(shown.status, 200) << shown.body.substr(0, 2000);
  EXPECT_NE(shown.body.find(testCase), std::string::npos);
  const auto deleted = Send("DELETE", page, {session, referer});
  EXPECT_EQ(deleted.status, 303) << deleted.body.substr(0, 2000);
  EXPECT_FALSE(cases.Exists(domain::id::TestID(pID, testCase, true)));
}

}  // namespace
}  // namespace vrn::server
