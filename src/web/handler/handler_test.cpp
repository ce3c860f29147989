/*
 * Checks how a page handler starts and prints, without the real route table. A filter puts a user
 * and a project into the request's context, a small handler behind it takes them up through
 * StartProjectPage and prints a page, and the tests read the resulting answer and log. The
 * fixture's serve joins filter and handler, so a case differs just in its user, project or target.
 * Covered are who may see the page, the full page against the fragment, the error when the project
 * entry is absent, and a start that needs no project at all.
 */
#include "web/handler/handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/router/chain.h"
#include "web/handlertest/handlertest.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler {
namespace {

namespace project = domain::project;
using domain::user::User;
using platform::http::Answer;
using platform::http::Request;

std::shared_ptr<User> user(const std::string& name) {
  auto u = std::make_shared<User>();
  u->Name = name;
  u->DisplayName = "Display " + name;
  return u;
}

// ann's project, in which bob is a Tester.
std::shared_ptr<project::Project> shop(domain::visibility::Visibility v) {
  auto p =
      std::make_shared<project::Project>(project::NewProject("shop", domain::id::ActorID("ann"), "Things *to* buy", v));
  p->AddMember(domain::id::ActorID("bob"), project::RoleName("Tester"));
  return p;
}

// The entries the filters leave for the user (none: a visitor) and the project (none: no project route).
platform::router::Filter loaded(std::shared_ptr<User> u, std::shared_ptr<project::Project> p) {
  // The user entry is added even when it is null, as for a visitor, while a null project adds no
  // entry. That difference is what lets one test provoke the entities' error and another the
  // visitor's refusal.
  return [u, p](Answer& w, Request& r, const platform::http::Handler& next) {
    middleware::AddToContext(r, middleware::UserKey(), u);
    if (p) middleware::AddToContext(r, middleware::ProjectKey(), p);
    next(w, r);
  };
}

// A page handler as the pattern of handler.h writes one.
void showPage(Answer& w, Request& r) {
  Page page = StartProjectPage(r, &project::Permissions::DisplayProject);
  page.Context.With("Project", page.Entities.Project);
  page.Print(w, r, Frame::NoSideBar, {"pages-test/project-tabs", "pages-test/show"});
}

class PageStart : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ann", "bob", "cid"}) site_.AddUser(name, "a password");
  }

  // A database for the task lists of signed-in users, and the templates.
  handlertest::Site site_;

  // The filter has to run before showPage, since StartProjectPage reads the entries it leaves. The
  // default target is also the path that the refusal's log line is compared with.
  handlertest::Outcome serve(std::shared_ptr<User> u, std::shared_ptr<project::Project> p,
                             const std::string& target = "/ann/shop/") {
    return handlertest::Serve(platform::router::Chain{loaded(std::move(u), std::move(p))}.Then(showPage), "GET",
                              target);
  }
};

TEST_F(PageStart, ThePermissionDecidesBetweenThePageAndTheStandardRefusal) {
  struct Case {
    std::string who;  // "" for a visitor
    domain::visibility::Visibility visibility;
    int want;
  };
  // cid is signed in but no member, which suffices for an internal project and not for a private
  // one. bob gets into the private one through the Tester role that shop gives him.
  for (const auto& c : std::vector<Case>{
           {"", domain::visibility::Public, 200},
           {"", domain::visibility::Internal, 403},
           {"", domain::visibility::Private, 403},
           {"cid", domain::visibility::Public, 200},
           {"cid", domain::visibility::Internal, 200},
           {"cid", domain::visibility::Private, 403},
           {"bob", domain::visibility::Private, 200},
       }) {
    SCOPED_TRACE(c.who + " on " + std::to_string(static_cast<int>(c.visibility)));
    const auto [answer, log] = serve(c.who.empty() ? nullptr : user(c.who), shop(c.visibility));
    EXPECT_EQ(answer.status, c.want);
    if (c.want == 403) {
      EXPECT_EQ(handlertest::PageTitle(answer), "Unauthorized");
      EXPECT_EQ(handlertest::LogHead(log),
                (std::vector<std::string>{"Handler error. Status: Forbidden",
                                          "User tried to access /ann/shop/ but does not have the correct access "
                                          "rights.",
                                          "    Created at: handler_error.cpp"}));
      // A refusal travels as a handler error, so the log must not show it as a recovered panic.
      EXPECT_EQ(log.find("Recovered from panic"), std::string::npos) << log;
    } else {
      EXPECT_NE(answer.body.find(R"(<nav id="project-tabs">shop</nav>)"), std::string::npos) << answer.body;
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(PageStart, PrintsThePageWithTheUserInformationInItsFrameOrAsAFragment) {
  const auto full = serve(user("ann"), shop(domain::visibility::Public)).answer;
  EXPECT_TRUE(full.body.starts_with("<!DOCTYPE html>")) << full.body;
  EXPECT_NE(full.body.find(">Display ann<"), std::string::npos) << full.body;  // the navbar's user
  EXPECT_NE(full.body.find("<p class=\"m-0\">Things <em>to</em> buy</p>"), std::string::npos) << full.body;

  // With fragment=true the frame is left out, so the body begins with the page's own section
  // instead of the doctype.
  const auto fragment = serve(user("ann"), shop(domain::visibility::Public), "/ann/shop/?fragment=true").answer;
  EXPECT_TRUE(fragment.body.starts_with(R"(<section id="page">)")) << fragment.body;
}

TEST_F(PageStart, ARequestWithoutItsProjectIsTheEntitiesError) {
  const auto [answer, log] = serve(user("ann"), nullptr);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(handlertest::LogHead(log), (std::vector<std::string>{"Handler error. Status: Internal Server Error",
                                                                 "error retrieving the entities of the context",
                                                                 "Request was:"}));
}

TEST(StartPage, NeedsNoProject) {
  Request r("GET", "/explore/");
  // The entry is present but holds no user, so the page counts as not signed in. No project entry
  // is added, and the start must accept that.
  middleware::AddToContext(r, middleware::UserKey(), middleware::UserEntry{});
  const Page page = StartPage(r);
  EXPECT_EQ(page.Context.Values().at("SignedIn").AsBool(), false);
  EXPECT_FALSE(page.Entities.Project);
}

}  // namespace
}  // namespace vrn::web::handler
