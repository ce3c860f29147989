// The protocol pages and the dashboard's permissions through the real
// route table over a real database (web/handlertest/results), and the sequence
// protocol page over a fake store of case runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/handler/display/display.h"
#include "web/handlertest/results/results.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler::display {
namespace {

using namespace handlertest::results;  // NOLINT: the fixture's names
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the protocol pages by requesting them and reading the HTML that comes back. The fixture's
// tests call Get with a user and a path, so routing, permissions and stored data all take part,
// and the expected names, times and numbers must agree with the data that the Results base
// provides. The last two tests call the handler of SequenceProtocolsGet directly, on a request
// whose context serveSequenceRun has filled. Both kinds pass the body through texts and text,
// which compare visible words instead of markup.
class ProtocolPages : public testing::Test, public Results {};

// The texts of the elements of a page whose id or data attribute the
// pattern names, tags stripped and blanks joined.
std::vector<std::string> texts(const std::string& body, const std::string& pattern) {
  // The pattern needs a capture group, since group 1 is what gets cleaned. Tags become blanks
  // instead of vanishing, so neighbouring cells stay apart: "<td>Login</td><td>3</td>" ends as
  // "Login 3", not "Login3".
  std::vector<std::string> out;
  // The regex needs a name of its own because the iterator keeps a pointer to it for the whole
  // loop.
  const std::regex element(pattern);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), element); it != std::sregex_iterator(); ++it) {
    std::string t = std::regex_replace((*it)[1].str(), std::regex("<[^>]*>"), " ");
    t = std::regex_replace(t, std::regex("\\s+"), " ");
    // Runs of blanks are already joined, so at most one is left at either end to remove.
    out.push_back(std::regex_replace(t, std::regex("^ | $"), ""));
  }
  return out;
}
std::string text(const std::string& body, const std::string& id) {
  // The match is lazy and ends at the first closing tag of the listed kinds, so a span or link
  // nested in the element would cut the text short. [\s\S] is used because a dot doesn't match
  // line breaks. The id enters the pattern unescaped and must hold no regex characters.
  const auto found = texts(body, "id=\"" + id + "\"[^>]*>([\\s\\S]*?)</(?:dd|h2|div|span|a)>");
  // "(none)" tells a missing element from an empty one, which gives "".
  return found.empty() ? "(none)" : found.front();
}

TEST_F(ProtocolPages, PermissionsByRoleAndVisibility) {
  const std::vector<std::string> paths = {"/protocols/testcases/Login/1", "/protocols/testsequences/Checkout/1",
                                          "/dashboard/"};
  // Each row of the access table is tried on all three paths, so one rule has to hold for both
  // protocol pages and the dashboard. An empty user stands for a visitor.
  for (const auto& [user, project, status] : handlertest::ProjectReadAccess()) {
    for (const auto& path : paths) {
      const std::string target = "/olivia/" + project + path;
      SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + target);
      const auto out = Get(user, target);
      EXPECT_EQ(out.answer.status, status);
      if (status == 403) {
        EXPECT_EQ(handlertest::PageTitle(out.answer), "Unauthorized");
      }
    }
  }
  // The bare project path has no page of its own here: its answer points to the dashboard in the
  // Location header.
  EXPECT_EQ(Get("", "/olivia/Public/").answer.headers.Get("Location"), "/olivia/Public/dashboard");
}

TEST_F(ProtocolPages, CaseProtocolShowsTheExecutedVersionBesideItsStepProtocols) {
  const auto out = Get("theo", "/olivia/Private/protocols/testcases/Login/1");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  const std::string& body = out.answer.body;
  EXPECT_EQ(text(body, "protocol-description"), "Login version 2");  // not the newest, 3
  EXPECT_EQ(text(body, "protocol-version"), "2");
  EXPECT_EQ(text(body, "protocol-result"), "Fail");
  EXPECT_EQ(text(body, "protocol-time"), "3 min 45 s");  // 1 min + 2 min 30 s + 15 s
  EXPECT_EQ(text(body, "protocol-tester"), "Display olivia");
  EXPECT_EQ(text(body, "protocol-sut"), "v1 x");
  EXPECT_THAT(body, HasSubstr("Run <strong>1</strong>"));
  // Version 2 has three steps; the run recorded two of them.
  EXPECT_EQ(texts(body, "<tr data-step>([\\s\\S]*?)</tr>"),
            (std::vector<std::string>{"Action 1 of 2 Expected 1 Saw step result step note Fail 1 min",
                                      "Action 2 of 2 Expected 2 Saw step result step note Fail 2 min 30 s",
                                      "Action 3 of 2 Expected 3"}));
  // Checked on the raw body because texts strips tags: the row above reads "step note" whether or
  // not the emphasis survived.
  EXPECT_THAT(body, HasSubstr("<em>step</em>"));
  EXPECT_THAT(body, HasSubstr("id=\"project-tabs\""));
  EXPECT_THAT(body, HasSubstr("id=\"button-pdf\""));
}

TEST_F(ProtocolPages, AnAnonymousRunShowsNoTesterName) {
  for (const std::string fragment : {"", "?fragment=true"}) {
    const auto out = Get("olivia", "/olivia/Public/protocols/testcases/Login/3" + fragment);
    ASSERT_EQ(out.answer.status, 200) << out.log;
    EXPECT_EQ(text(out.answer.body, "protocol-tester"), "Anonymous");
    // The whole body is searched, not just the tester field, so a name leaking into an attribute
    // or another element fails too.
    EXPECT_THAT(out.answer.body, Not(HasSubstr("Secret Name")));
  }
  // The counterpart: a run that isn't anonymous does show its tester, so "Anonymous" can't be a
  // fixed text.
  EXPECT_EQ(text(Get("olivia", "/olivia/Public/protocols/testcases/Login/2").answer.body, "protocol-tester"),
            "Theo Tester");
}

TEST_F(ProtocolPages, SequenceProtocolListsItsCaseRunsAndSumsTheirTimes) {
  const auto out = Get("", "/olivia/Public/protocols/testsequences/Checkout/1");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  const std::string& body = out.answer.body;
  EXPECT_EQ(text(body, "protocol-time"), "13 min");  // 5 min + 7 min + its own 1 min
  EXPECT_EQ(texts(body, "<tr data-case-run>([\\s\\S]*?)</tr>"),
            (std::vector<std::string>{"Login 3 Pass 5 min", "Logout 1 Pass 7 min"}));
  // The number in a row isn't the protocol number of its link: "Login 3" leads to Login/4. From
  // protocols/testsequences/Checkout/1 the two steps up end at protocols/, hence the testcases
  // part in the link.
  EXPECT_THAT(body, HasSubstr("href=\"../../testcases/Login/4\""));
  EXPECT_THAT(body, HasSubstr("href=\"../../testcases/Logout/2\""));
}

TEST_F(ProtocolPages, SelectionIsReflectedOnlyEscaped) {
  // The percent-encoded form of a script element that calls alert(1).
  const std::string script = "%3Cscript%3Ealert(1)%3C%2Fscript%3E";
  for (const std::string path : {"/protocols/testcases/Login/1", "/protocols/testsequences/Checkout/1"}) {
    SCOPED_TRACE(path);
    // The type value starts with an encoded quote and closing bracket, which would end the href
    // attribute if written raw. The selected value adds an ampersand and both kinds of quote.
    const auto out =
        Get("olivia", "/olivia/Public" + path + "?type=%22%3E" + script + "&selected=a%26b%22%27" + script);
    ASSERT_EQ(out.answer.status, 200) << out.log;
    EXPECT_THAT(out.answer.body, Not(HasSubstr("<script>alert")));
    // The link holds the values encoded anew, not copied from the request: the hex digits are
    // lower case and the parentheses, sent raw, are now %28 and %29. The ampersand inside selected
    // stays %26, so it can't start another parameter.
    EXPECT_THAT(out.answer.body, HasSubstr("href=\"../../?type=%22%3e%3cscript%3ealert%281%29%3c%2fscript%3e&"
                                           "selected=a%26b%22%27%3cscript%3ealert%281%29%3c%2fscript%3e\""));
  }
  const auto plain = Get("olivia", "/olivia/Public/protocols/testcases/Login/1?type=testsequences&selected=Login");
  EXPECT_THAT(plain.answer.body, HasSubstr("href=\"../../?type=testsequences&selected=Login\""));
  // Without a selection both parameters stay in the link, with empty values.
  const auto none = Get("olivia", "/olivia/Public/protocols/testcases/Login/1");
  EXPECT_THAT(none.answer.body, HasSubstr("href=\"../../?type=&selected=\""));
}

TEST_F(ProtocolPages, UnknownOrNonNumericProtocolsAreNotFound) {
  // Besides unknown numbers and plain words, the list holds "1x", which only starts with a number,
  // and 99999999999, which is all digits but too large for 32 bits.
  for (const std::string path : {"testcases/Login/9", "testcases/Login/abc", "testcases/Login/1x",
                                 "testcases/Login/99999999999", "testsequences/Checkout/2",
                                 "testsequences/Checkout/one", "testsequences/Hollow/1"}) {
    SCOPED_TRACE(path);
    const auto out = Get("olivia", "/olivia/Public/protocols/" + path);
    EXPECT_EQ(out.answer.status, 404);
    EXPECT_EQ(handlertest::PageTitle(out.answer), "The protocol you requestsed doesn&#39;t exist");
  }
}

TEST_F(ProtocolPages, AFragmentIsThePageAlone) {
  for (const std::string path : {"/protocols/testcases/Login/1", "/protocols/testsequences/Checkout/1"}) {
    const auto out = Get("olivia", "/olivia/Public" + path + "?fragment=true");
    ASSERT_EQ(out.answer.status, 200) << out.log;
    EXPECT_THAT(out.answer.body, Not(HasSubstr("id=\"project-tabs\"")));
    // The positive check is needed too, as an empty body would also lack the tabs.
    EXPECT_THAT(out.answer.body, HasSubstr("data-page=\"protocol-show\""));
  }
}

// The sequence page over a fake store of case runs, with the request's
// entities put in place as the loaders would.
class CaseRuns : public CaseProtocolFinder {
 public:
  // The test's name picks the outcome: "Broken" throws, "Gone" finds nothing, and other names give
  // a passed run of 2 minutes. The read is recorded before the outcome is chosen, so failing and
  // empty reads are counted as well.
  std::optional<test::CaseExecutionProtocol> FindCaseProtocol(const domain::id::ProtocolID& id) const override {
    reads.push_back(id.Test() + "/" + std::to_string(id.Protocol));
    if (id.Test() == "Broken") throw std::runtime_error("database is locked");
    if (id.Test() == "Gone") return std::nullopt;
    test::CaseExecutionProtocol p;
    p.TestVersion = id;
    p.ProtocolNr = id.Protocol;
    p.Result = test::Pass;
    p.OtherNeededTime = NewDuration(0, 2, 0);
    return p;
  }
  // Mutable because the finder's method is const but has to record its calls.
  mutable std::vector<std::string> reads;
};

handlertest::Outcome serveSequenceRun(const std::shared_ptr<CaseRuns>& runs, const std::vector<std::string>& listed) {
  const ProjectID project(ActorID("olivia"), "Public");
  // No user is put into the request below, so the page is asked for as a visitor would, and the
  // project is public.
  auto p = std::make_shared<domain::project::Project>(
      domain::project::NewProject("Public", ActorID("olivia"), "", domain::visibility::Public));
  auto s = std::make_shared<test::Sequence>();
  s->Name = "Checkout";
  s->Project = project;
  auto run = std::make_shared<test::SequenceExecutionProtocol>();
  run->TestVersion = TestVersionID(s->ID(), 1);
  run->ProtocolNr = 1;
  for (const auto& name : listed) {
    // Every listed name becomes run 1 of version 1 of that case, which is why a read of Login is
    // recorded as "Login/1".
    run->CaseExecutionProtocols.push_back(domain::id::ProtocolID(TestVersionID(TestID(project, name, true), 1), 1));
  }
  const platform::http::Handler page = SequenceProtocolsGet(runs);
  handlertest::PageBasePath();
  return handlertest::Serve(
      [&](platform::http::Answer& w, platform::http::Request& r) {
        middleware::AddToContext(r, middleware::ProjectKey(), p);
        middleware::AddToContext(r, middleware::TestSequenceKey(), s);
        middleware::AddToContext(r, middleware::ProtocolKey(), middleware::ProtocolEntry(run));
        // The page runs last, once the project, sequence and run are in the context it reads from.
        page(w, r);
      },
      "GET", "/olivia/Public/protocols/testsequences/Checkout/1");
}

TEST(SequenceProtocolPage, ACaseRunNoLongerStoredShowsAsMissing) {
  const auto runs = std::make_shared<CaseRuns>();
  const auto out = serveSequenceRun(runs, {"Login", "Gone", "Logout"});
  ASSERT_EQ(out.answer.status, 200) << out.log;
  // The store returns nothing for "Gone", so the name and number in its row come from the run's
  // own list. The rows keep the order of that list.
  EXPECT_EQ(texts(out.answer.body, "<tr data-case-run>([\\s\\S]*?)</tr>"),
            (std::vector<std::string>{"Login 1 Pass 2 min", "Gone 1 This case run can no longer be read.",
                                      "Logout 1 Pass 2 min"}));
  // The missing run adds no time: 2 min + 2 min.
  EXPECT_EQ(text(out.answer.body, "protocol-time"), "4 min");
}

TEST(SequenceProtocolPage, AFailingReadEndsThePage) {
  const auto runs = std::make_shared<CaseRuns>();
  const auto out = serveSequenceRun(runs, {"Login", "Broken", "Logout"});
  // One failed read refuses the page as a whole, unlike a run that is merely missing, which costs
  // only its row.
  EXPECT_EQ(out.answer.status, 500);
  EXPECT_EQ(handlertest::PageTitle(out.answer), "Can&#39;t retrieve protocols");
  EXPECT_EQ(runs->reads, (std::vector<std::string>{"Login/1", "Broken/1"}));  // the third is not read
  EXPECT_THAT(handlertest::LogHead(out.log),
              ::testing::Contains("cannot retrieve case protocols for sequence"));
}

}  // namespace
}  // namespace vrn::web::handler::display
