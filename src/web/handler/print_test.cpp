/*
 * Tests PrintTmpl from the request to the finished answer, held in memory. Page supplies a
 * project, a user and a request carrying both; contextFor builds the template data from that
 * request, and PageTemplate picks the page or its fragment from the same request. The tests then
 * compare status, content type and body, and for a failing page also the log. The expected texts
 * depend on the values in Page, OpenTasks and the small templates under "pages-test".
 */
#include "web/handler/print.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/jsonform/jsonform.h"
#include "platform/log/log.h"
#include "web/context/context.h"
#include "web/errors/errors.h"
#include "web/handlertest/handlertest.h"
#include "web/handler/trees.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler {
namespace {

namespace project = domain::project;
using platform::http::Answer;
using platform::http::Request;

// What f logged, from the handler error's entry on.
std::string loggedBy(const std::function<void()>& f) {
  platform::log::Init(false);
  ::testing::internal::CaptureStderr();
  f();
  std::string out = ::testing::internal::GetCapturedStderr();
  const auto entry = out.find("Handler error.");
  // Without the marker the whole capture is returned, so the failed expectation shows what was
  // logged instead.
  return entry == std::string::npos ? out : out.substr(entry);
}

// Gives whatever user is asked for three items, which is the 3 the test expects in
// "navbar-task-count".
class OpenTasks final : public context::TaskListGetter {
 public:
  domain::task::List Get(const std::string& userName) const override {
    domain::task::List l = domain::task::NewList(userName);
    for (int i = 0; i < 3; ++i) {
      l.AddItem(domain::id::ActorID("ann"), {domain::id::ActorID("ann"), "shop"}, domain::task::Assignment,
                domain::task::Case, "Login", {});
    }
    return l;
  }
};

// The description is chosen for two checks at once: "*to*" has to come out as emphasis, and
// "</script>" would end the script element of the "show" page if it were written there unescaped.
struct Page {
  std::shared_ptr<project::Project> shop = std::make_shared<project::Project>(
      project::NewProject("shop", domain::id::ActorID("ann"), "Things *to* buy </script>", domain::visibility::Public));
  std::shared_ptr<domain::user::User> ann = [] {
    auto u = std::make_shared<domain::user::User>();
    u->Name = "ann";
    u->DisplayName = "Ann Example";
    return u;
  }();

  // The request as the filters leave it, for the user or a visitor.
  Request request(const std::string& target, bool signedIn) const {
    Request r("GET", target);
    // A visitor is stored as an empty pointer under the user key, not left out; the failing page
    // depends on this null user.
    middleware::AddToContext(r, middleware::UserKey(), signedIn ? ann : nullptr);
    middleware::AddToContext(r, middleware::ProjectKey(), shop);
    return r;
  }

  context::Context contextFor(const Request& r) const {
    context::Context ctx = context::New();
    ctx.WithUserInformation(r, OpenTasks()).With("Project", shop);
    return ctx;
  }
};

class PrintTmplTest : public ::testing::Test {
 protected:
  // Runs before the body of each test, so the base path is set up before PageTemplate is called.
  void SetUp() override { handlertest::PageBasePath(); }
  Page page;
};

TEST_F(PrintTmplTest, SendsTheRenderedPage) {
  const Request r = page.request("/ann/shop/testcases/", true);
  const auto t = PageTemplate(r, Frame::NoSideBar, {"pages-test/project-tabs", "pages-test/show"});
  Answer w;
  PrintTmpl(page.contextFor(r), t, w, r);

  EXPECT_EQ(w.Status(), 200);
  EXPECT_EQ(w.Finished().headers.Get("Content-Type"), "text/html; charset=utf-8");
  const std::string& body = w.Body();
  EXPECT_TRUE(body.starts_with("<!DOCTYPE html>")) << body;
  EXPECT_NE(body.find(">Ann Example<"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(id="navbar-task-count">3<)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"(<nav id="project-tabs">shop</nav>)"), std::string::npos) << body;
  // The description as Markdown: the emphasis became an element, and the closing script tag is
  // gone from the text.
  EXPECT_NE(body.find("<p class=\"m-0\">Things <em>to</em> buy </p>"), std::string::npos) << body;
  // The project in the script is the system's JSON, and cannot end the script.
  const std::string json = platform::jsonform::Write(*page.shop);
  // Checked on the JSON alone first: if the writer stopped escaping the angle brackets, the
  // comparison with the body below could still succeed, as both sides would change together.
  EXPECT_NE(json.find("\\u003c/script\\u003e"), std::string::npos) << json;
  EXPECT_NE(body.find("<script>const project = " + json + ";</script>"), std::string::npos) << body;
}

// A fragment begins with an element that no sniffing tells from text.
TEST_F(PrintTmplTest, AFragmentIsSentAsHTML) {
  const Request r = page.request("/ann/shop/testcases/?fragment=true", true);
  Answer w;
  PrintTmpl(page.contextFor(r), PageTemplate(r, Frame::NoSideBar, {"pages-test/show"}), w, r);
  EXPECT_TRUE(w.Body().starts_with(R"(<section id="page">)")) << w.Body();
  EXPECT_EQ(w.Finished().headers.Get("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(PrintTmplTest, KeepsAStatusTheCallerWrote) {
  const Request r = page.request("/ann/shop/testcases/x/update?fragment=true", true);
  Answer w;
  // Written before the page, as a handler that created something would do; PrintTmpl must not set
  // it back to 200.
  w.WriteHeader(201);
  PrintTmpl(page.contextFor(r), PageTemplate(r, Frame::NoSideBar, {"pages-test/show"}), w, r);
  EXPECT_EQ(w.Status(), 201);
  EXPECT_TRUE(w.Body().starts_with(R"(<section id="page">)")) << w.Body();
}

TEST_F(PrintTmplTest, APageThatFailsHalfWaySendsOnlyTheErrorPage) {
  struct Case {
    std::string target;
    std::string errorPageStart;
    std::string entry;
  };
  // The same failure as a whole page and as a fragment: the error page is a full document in the
  // first case and a modal in the second, and the log quotes the name of the template that was
  // executed, "header" or "tab-content".
  for (const auto& [target, errorPageStart, entry] : std::vector<Case>{
           {"/ann/shop/testcases/", "<!DOCTYPE html>", "header"},
           {"/ann/shop/testcases/?fragment=true", "<div class=\"modal", "tab-content"},
       }) {
    SCOPED_TRACE(target);
    // No user is signed in, so reading .User.Name fails after the template has already written its
    // first paragraph.
    const Request r = page.request(target, false);
    const auto t = PageTemplate(r, Frame::NoSideBar, {"pages-test/failing"});
    Answer w;
    int line = 0;
    const std::string log = loggedBy([&] {
      // Both statements have to stay on one line: the default source_location of PrintTmpl records
      // the line of the call, and __LINE__ must give the same number for the expected "Created
      // at".
      line = __LINE__; PrintTmpl(page.contextFor(r), t, w, r);
    });

    EXPECT_EQ(w.Status(), 500);
    const std::string& body = w.Body();
    EXPECT_TRUE(body.starts_with(errorPageStart)) << body;
    EXPECT_NE(body.find("We were unable to print the page you requested!"), std::string::npos) << body;
    EXPECT_NE(body.find("We are sorry, but we were unable to build the page you wanted to see. This is most likely a "
                        "bug. Please contact us via our <a href='" +
                        errors::IssueTrackerAddress() + "'>issue tracker</a>."),
              std::string::npos)
        << body;
    // The paragraph had reached the buffer before the failure; finding it here would mean that the
    // unfinished buffer was sent.
    EXPECT_EQ(body.find("A long first half."), std::string::npos) << body;
    EXPECT_EQ(body.find("signin-button"), std::string::npos) << body;
    // Only the start of the entry is compared exactly, up to "template: "; the engine's own
    // message after it is searched for its essential part.
    const std::string head = "Handler error. Status: Internal Server Error\n"
                             "Unable to print template \"" + entry + "\".\n"
                             "    Created at: " __FILE__ ":" + std::to_string(line) + "\n"
                             "    Caused by: template: ";
    EXPECT_TRUE(log.starts_with(head)) << log;
    EXPECT_NE(log.find("nil pointer evaluating User.Name"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vrn::web::handler
