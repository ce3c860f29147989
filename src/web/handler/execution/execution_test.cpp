// A case run through the real route table over a real database, with the
// repository's template files: the pages of the run, the save and the
// uploads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/task/task.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/escape.h"
#include "platform/http/request.h"
#include "platform/jsonform/jsonform.h"
#include "platform/testutil/testutil.h"
#include "platform/timeutil/time.h"
#include "web/errors/errors.h"
#include "web/handlertest/handlertest.h"
#include "web/handler/execution/run_testing.h"
#include "web/util/markdown.h"

namespace vrn::web::handler::execution {
namespace {

namespace fs = std::filesystem;
namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;
using platform::http::Result;
using ::testing::HasSubstr;
using ::testing::Not;
using runtest::form;
using runtest::Shown;
using runtest::shownOf;
using runtest::unusable;
using runtest::version;

// signIn() pastes it into the form body unescaped, so a '&', '%' or '+' in it would change what
// the server reads.
constexpr char kPassword[] = "a password";
// The run's address of Login in Shop, not of the project; prepared() and post() go there unless
// told otherwise.
constexpr char kShop[] = "/olivia/Shop/testcases/Login/execute";

// olivia owns Shop (public) and Depot (private), with theo as tester in
// both; nora is no member. Shop holds Login (two versions: one of two
// steps, the newest of two steps too) and Empty (no steps); Depot holds a
// Login of its own. Every version runs on 1.0, Linux or Windows.
class Execution : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of a suite, and so for Uploads too before its
  // SetUp changes the working folder.
  static void SetUpTestSuite() { handlertest::PageBasePath(); }

  // The order matters: users exist before the projects that name them and before they sign in, and
  // projects exist before their cases.
  void SetUp() override {
    for (const std::string name : {"olivia", "theo", "nora"}) {
      site_.AddUser(domain::user::New("Display " + name, name, name + "@example.org", false), kPassword);
    }
    // Both projects get a Login with the same versions, so a check that compared only the case's
    // name would let a run of one pass for the other.
    for (const auto& [name, vis] : {std::pair{"Shop", domain::visibility::Public}, std::pair{"Depot", domain::visibility::Private}}) {
      auto p = domain::project::NewProject(name, ActorID("olivia"), "A project", vis);
      p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
      p.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
      p.EditVersions() = runtest::onLinuxAndWindows();
      site_.AddProject(p);
      addCase(p.ID(), "Login", {{"Open the page", "Sign in"}, {"Open the page", "Sign in"}});
    }
    // One version with an empty list of steps; a plain {} would give a case without any version.
    addCase(ProjectID(ActorID("olivia"), "Shop"), "Empty", {{}});
    for (const std::string name : {"olivia", "theo", "nora"}) sessions_[name] = signIn(name);
    // Read back from the store, so that the tests compare preconditions as they were stored and
    // not as addCase() made them.
    login_ = *site_.Stores().cases.Get(loginID());
  }

  // Takes the steps of each version oldest first but stores the versions newest first: for Login,
  // TestCaseVersions[0] is version 2 and [1] is version 1. Name and project are set before the
  // loop because version() is handed the case.
  void addCase(const ProjectID& project, const std::string& name, const std::vector<std::vector<std::string>>& versions) {
    test::Case c;
    c.Name = name;
    c.Project = project;
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      c.TestCaseVersions.push_back(
          version(nr, c, versions[static_cast<std::size_t>(nr - 1)], runtest::onLinuxAndWindows()));
    }
    site_.AddCase(c);
  }

  // The last argument tells a case (true) from a sequence (false) of the same name.
  static TestID loginID() { return TestID(ProjectID(ActorID("olivia"), "Shop"), "Login", true); }

  Headers signIn(const std::string& name) {
    const Result in = site_.Serve("POST", "/signin", handlertest::Form(),
                                  "inputIdentifier=" + name + "&inputPassword=" + kPassword)
                          .answer;
    EXPECT_EQ(in.status, 200) << in.body;
    const std::string cookie = in.headers.Get("Set-Cookie").value_or("");
    // Keeps only the name=value pair in front of the first ';', since a browser sends back no
    // cookie attributes. Without a ';' find gives npos and substr takes the whole text.
    return handlertest::Form(cookie.substr(0, cookie.find(';')));
  }

  // The protocol the start page of the newest version hands to its script.
  test::CaseExecutionProtocol prepared(const std::string& user = "theo", const std::string& target = kShop) {
    const Result page = site_.Serve("GET", target, sessions_[user]).answer;
    EXPECT_EQ(page.status, 200) << page.body;
    const std::string json = runtest::scriptJSON(page.body, "execution-protocol");
    // ASSERT_ macros return without a value and cannot be used in this function, so the failure is
    // added by hand and an empty protocol goes back to the caller.
    if (json.empty()) {
      ADD_FAILURE() << page.body;
      return {};
    }
    return platform::jsonform::Read<test::CaseExecutionProtocol>(json);
  }

  // A finished run of the newest version of Login: both steps, the second failed.
  test::CaseExecutionProtocol finished() {
    test::CaseExecutionProtocol p = prepared();
    p.SUTVersion = "1.0";
    p.SUTVariant = "Linux";
    // The two steps took 65 s and 30 s, which add up to the 95 seconds that save() posts as the
    // duration.
    p.StepProtocols = {{domain::duration::NewDuration(0, 1, 5), "As expected", test::Pass, "", true},
                       {domain::duration::NewDuration(0, 0, 30), "![shot](/data/x.png)", test::Fail, "Broken", true}};
    p.Result = test::Fail;
    p.Comment = "Sign-in is broken";
    return p;
  }

  std::string protocolJSON(const test::CaseExecutionProtocol& p) { return platform::jsonform::Write(p); }

  // An empty user stands for a visitor: the form headers go out without a session cookie.
  handlertest::Outcome post(const std::string& user, std::map<std::string, std::string> fields,
                            const std::string& target = kShop) {
    return site_.Serve("POST", target, user.empty() ? handlertest::Form() : sessions_[user], form(fields));
  }

  // Posts to Login in Shop as from the summary page: step 3 is one past its two steps. emplace
  // leaves a key alone that is there already, so a value in "more" wins over the default.
  handlertest::Outcome save(const std::string& json, const std::string& user = "theo",
                            std::map<std::string, std::string> more = {}) {
    more.emplace("caseProtocol", json);
    more.emplace("step", "3");
    more.emplace("duration", R"({"seconds": 95})");
    return post(user, more);
  }

  std::vector<test::CaseExecutionProtocol> stored() { return site_.Stores().protocols.GetCaseExecutionProtocols(loginID()); }

  // GoogleTest builds a new fixture for each test, which is why tests can compare stored() with
  // fixed counts.
  handlertest::Site site_;
  std::map<std::string, Headers> sessions_;
  test::Case login_;
};

// The total is the number of steps plus 3 (start page, summary and save): 2 + 3 = 5 for both
// versions of Login, and 0 + 3 = 3 for Empty.
TEST_F(Execution, StartPageShowsTheFirstUnitOfTheRun) {
  for (const auto& [target, want] : std::vector<std::pair<std::string, std::string>>{
           {kShop, "1/5"},
           {std::string(kShop) + "?version=1", "1/5"},
           {"/olivia/Shop/testcases/Empty/execute", "1/3"},
       }) {
    SCOPED_TRACE(target);
    const auto out = site_.Serve("GET", target, sessions_["theo"]);
    const Result& r = out.answer;
    ASSERT_EQ(r.status, 200) << out.log;
    const Shown s = shownOf(r.body);
    EXPECT_EQ(s.page, "execution-start");
    EXPECT_EQ(s.progress, want);
    EXPECT_THAT(r.body, HasSubstr(R"(id="project-frame")"));
  }
  // Login has versions 1 and 2, so 3 is the first number past the newest.
  const Result bad = site_.Serve("GET", std::string(kShop) + "?version=3", sessions_["theo"]).answer;
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(handlertest::PageTitle(bad), "Invalid testcase version.");
}

// The address names no version, so the protocol is for the newest, 2. It carries the display name
// rather than the sign-in name, one unanswered result per precondition, no steps yet, and the
// number 0, which the store replaces when the run is saved.
TEST_F(Execution, StartPageHandsOverAProtocolToFillIn) {
  const test::CaseExecutionProtocol p = prepared();
  EXPECT_EQ(p.TestVersion, TestVersionID(loginID(), 2));
  EXPECT_EQ(p.UserName, "Display theo");
  ASSERT_EQ(p.PreconditionResults.size(), 2u);
  EXPECT_EQ(p.PreconditionResults[0].Precondition, login_.TestCaseVersions[0].Preconditions[0]);
  EXPECT_EQ(p.PreconditionResults[1].Precondition.Content, "An account");
  EXPECT_EQ(p.PreconditionResults[1].Result, "");
  EXPECT_TRUE(p.StepProtocols.empty());
  EXPECT_EQ(p.ProtocolNr, 0);
}

// The posted step is the page the tester leaves. With two steps, posting 0 shows step 1 as unit 2
// of 5, posting 2 shows the summary as unit 4, and posting 3 saves; anything outside 0 to 3,
// absent or not a number is a 404. An empty JSON object is a valid duration, while a missing one,
// plain text or an hour count given as a string is a 400.
TEST_F(Execution, PostedStepChoosesThePage) {
  struct Case {
    std::string target;
    std::string step;  // "absent": not sent
    std::string duration;  // "absent": not sent
    int status;
    Shown want;
  };
  // A case without steps is saved at once, whatever step is posted, and without a duration: step 7
  // and no step at all both end in the 303.
  const std::string empty = "/olivia/Shop/testcases/Empty/execute";
  for (const auto& c : std::vector<Case>{
           {kShop, "0", "{}", 200, {"execution-step", "1", "2/5"}},
           {kShop, "1", R"({"minutes": 2})", 200, {"execution-step", "2", "3/5"}},
           {kShop, "2", R"({"hours": 1})", 200, {"execution-summary", "3", "4/5"}},
           {kShop, "3", "{}", 303, {}},
           {kShop, "4", "{}", 404, {}},
           {kShop, "-1", "{}", 404, {}},
           {kShop, "absent", "{}", 404, {}},
           {kShop, "one", "{}", 404, {}},
           {kShop, "1", "absent", 400, {}},
           {kShop, "1", "an hour", 400, {}},
           {kShop, "1", R"({"hours": "1"})", 400, {}},
           {empty, "7", "absent", 303, {}},
           {empty, "absent", "absent", 303, {}},
       }) {
    SCOPED_TRACE(c.target + " step " + c.step + " duration " + c.duration);
    const bool emptyCase = c.target == empty;
    // A saved protocol must name the case of the address, so Empty needs one from its own start
    // page.
    test::CaseExecutionProtocol p = emptyCase ? prepared("theo", empty) : finished();
    // Asks for the page without its frame, which the check for project-frame below relies on.
    std::map<std::string, std::string> fields{{"caseProtocol", protocolJSON(p)}, {"fragment", "true"}};
    if (c.step != "absent") fields["step"] = c.step;
    if (c.duration != "absent") fields["duration"] = c.duration;
    const auto out = post("theo", fields, c.target);
    ASSERT_EQ(out.answer.status, c.status) << out.answer.body << out.log;
    // Only a 200 carries a run page; the other rows leave "want" empty and are judged by their
    // status.
    if (c.status == 200) {
      const Shown s = shownOf(out.answer.body);
      EXPECT_EQ(s.page, c.want.page);
      EXPECT_EQ(s.step, c.want.step);
      EXPECT_EQ(s.progress, c.want.progress);
      EXPECT_THAT(out.answer.body, Not(HasSubstr(R"(id="project-frame")")));  // a fragment
    }
    if (c.status == 404) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "Couldn&#39;t get requested page!");
    }
  }
}

TEST_F(Execution, PagesShowTheTimeAndTheSteps) {
  // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, so the clock must carry over
  // into minutes and hours. The post has no caseProtocol: the page of the first step shows without
  // one.
  const auto step = post("theo", {{"step", "0"}, {"duration", R"({"seconds": 3725})"}});
  ASSERT_EQ(step.answer.status, 200);
  EXPECT_THAT(step.answer.body, HasSubstr(">01:02:05</output>"));
  EXPECT_THAT(step.answer.body, HasSubstr(R"(id="project-frame")"));  // a full page

  const auto summary = post("theo", {{"step", "2"}, {"duration", "{}"}, {"caseProtocol", protocolJSON(finished())}});
  ASSERT_EQ(summary.answer.status, 200) << summary.answer.body;
  const std::string& b = summary.answer.body;
  // The summary writes times with units and leaves out zero parts, unlike the clock on the step
  // pages: 65 s reads "1 min 5 s" and 30 s has no minutes.
  EXPECT_THAT(b, HasSubstr("<td data-cell=\"time\" class=\"text-nowrap\">1 min 5 s</td>"));
  EXPECT_THAT(b, HasSubstr("<td data-cell=\"time\" class=\"text-nowrap\">30 s</td>"));
  EXPECT_THAT(b, HasSubstr("text-bg-danger\">Fail</span>"));
  EXPECT_THAT(b, HasSubstr("<p class=\"m-0\">Broken</p>"));

  const auto start = site_.Serve("GET", kShop, sessions_["theo"]).answer;
  EXPECT_THAT(start.body, HasSubstr("2 h 30 min"));
}

// The number, the tester's name and the date are set by the server, so the test posts false values
// for all three and expects them replaced. The other fields, such as the precondition's result,
// must come back as posted.
TEST_F(Execution, SaveStoresTheRunAsTheServerKnowsIt) {
  test::CaseExecutionProtocol p = finished();
  p.ProtocolNr = 77;
  p.UserName = "Mallory";
  // A year back, far enough that a date kept from the post would fall below "before" by more than
  // any rounding to seconds.
  p.ExecutionDate = platform::timeutil::Time::Now().Add(-domain::duration::Hour.Nanoseconds() * 24 * 365);
  p.PreconditionResults[0].Result = "Firefox";
  const auto before = platform::timeutil::Time::Now();
  const auto out = save(protocolJSON(p));
  ASSERT_EQ(out.answer.status, 303) << out.answer.body << out.log;
  ASSERT_EQ(stored().size(), 1u);
  // The case's page, told which protocol was stored.
  EXPECT_EQ(out.answer.headers.Get("Location").value_or(""),
            "/olivia/Shop/testcases/Login/?fragment=true&saved=" + std::to_string(stored()[0].ProtocolNr));

  // The store numbers the run, whatever was posted.
  const test::CaseExecutionProtocol got = stored()[0];
  EXPECT_NE(got.ProtocolNr, 77);
  EXPECT_GE(got.ProtocolNr, 1);
  EXPECT_GE(got.ExecutionDate.Unix(), before.Unix());
  // The expected run is the posted one with just the three server-made fields exchanged. Number
  // and date are copied from the stored run because they cannot be known beforehand; they are
  // checked on their own above.
  test::CaseExecutionProtocol want = p;
  want.ProtocolNr = got.ProtocolNr;
  want.UserName = "Display theo";
  want.ExecutionDate = got.ExecutionDate;
  EXPECT_EQ(platform::jsonform::Write(got), platform::jsonform::Write(want));

  // The post carries no runID, so the same protocol sent again counts as a new run and gets the
  // next number.
  ASSERT_EQ(save(protocolJSON(p)).answer.status, 303);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[1].ProtocolNr, got.ProtocolNr + 1);
}

// Each row changes one thing in a run that is otherwise accepted, so the status and the message
// can be traced to that change. A refusal must also leave the number of stored runs as it was.
TEST_F(Execution, SaveRefusesWhatTheRouteDoesNotAllow) {
  struct Case {
    std::string name;
    std::string user;
    std::function<void(test::CaseExecutionProtocol&)> change;
    int status;
    std::string title, message;
  };
  const std::string refused = "Unauthorized";
  const std::string refusedText = "Unauthorized Access. You do not have the correct access rights.";
  const std::string badVersion = "Invalid testcase version.";
  const std::string badVersionText = errors::WithIssueTrackerLink(
      "Your client tried to access an invalid version of a testcase. If you believe this is a bug please contact us "
      "via our ");
  const std::string bad = "Invalid execution data.";
  const std::string run = "The record of the test case run";
  // One text exactly at the limit and one a single byte over it. The message below spells out
  // 65537 and 65536, so it has to change together with kMaxMarkdownBytes.
  const std::string atTheCap(util::kMaxMarkdownBytes, 'a'), longer(util::kMaxMarkdownBytes + 1, 'a');
  const std::string tooLong = "Text too long";
  const auto beyondTheCap = [](const std::string& what) {
    return what + " is too long: it holds 65537 bytes, and a text may hold at most 65536 (64 KiB). Please shorten it.";
  };
  const auto otherTest = [](std::string project, std::string name, bool isCase, int nr) {
    // Captures by copy because the returned function runs after otherTest has returned and its
    // parameters are gone.
    return [=](test::CaseExecutionProtocol& p) {
      p.TestVersion = TestVersionID(TestID(ProjectID(ActorID("olivia"), project), name, isCase), nr);
    };
  };
  // The rows about the test and its version end in three different answers: another test is a 403,
  // even for the owner; a version that Login lacks (0 or 3) is a 400 about the version; and
  // version 1, which exists, is a 400 about the record, since no "version" is posted and the
  // newest, 2, therefore counts as the one run.
  for (const auto& c : std::vector<Case>{
           {"valid", "theo", [](auto&) {}, 303, "", ""},
           {"valid, by the owner", "olivia", [](auto&) {}, 303, "", ""},
           {"another case", "theo", otherTest("Shop", "Empty", true, 1), 403, refused, refusedText},
           {"another project", "theo", otherTest("Depot", "Login", true, 2), 403, refused, refusedText},
           {"a sequence", "olivia", otherTest("Shop", "Login", false, 2), 403, refused, refusedText},
           {"unknown precondition", "theo", [](auto& p) { p.PreconditionResults[0].Precondition.Id = 99999; }, 403,
            refused, refusedText},
           {"precondition of the older version", "theo",
            [&](auto& p) { p.PreconditionResults[0].Precondition = login_.TestCaseVersions[1].Preconditions[0]; }, 403,
            refused, refusedText},
           {"a version the case lacks", "theo", [](auto& p) { p.TestVersion = TestVersionID(p.TestVersion, 3); }, 400,
            badVersion, badVersionText},
           {"version 0", "olivia", [](auto& p) { p.TestVersion = TestVersionID(p.TestVersion, 0); }, 400, badVersion,
            badVersionText},
           {"a version other than the one run", "theo", [](auto& p) { p.TestVersion = TestVersionID(p.TestVersion, 1); },
            400, bad, unusable(run, "it records version 1 of the test case, but version 2 was executed")},
           {"step result out of range", "theo",
            [](auto& p) { p.StepProtocols[1].Result = static_cast<test::Result>(5); }, 400, bad,
            unusable(run, "the result of step 2 is none of the five results")},
           {"negative run result", "theo", [](auto& p) { p.Result = static_cast<test::Result>(-1); }, 400, bad,
            unusable(run, "the result of the whole run is none of the five results")},
           {"too many steps", "theo", [](auto& p) { p.StepProtocols.push_back({}); }, 400, bad,
            unusable(run, "it holds results of 3 steps, but the version has 2 steps")},
           {"a SUT version the version does not list", "theo", [](auto& p) { p.SUTVersion = "2.0"; }, 400, bad,
            unusable(run, "it names a SUT version that the version executed does not list")},
           {"a variant its SUT version does not list", "theo", [](auto& p) { p.SUTVariant = "macOS"; }, 400, bad,
            unusable(run, "it names a variant that its SUT version does not list in the version executed")},
           {"a variant of no SUT version", "theo", [](auto& p) { p.SUTVersion = ""; }, 400, bad,
            unusable(run, "it names a variant of no SUT version")},
           {"no SUT version named", "theo",
            [](auto& p) {
              // Both have to be cleared: a variant left without its SUT version is refused, as the
              // row above shows.
              p.SUTVersion = "";
              p.SUTVariant = "";
            },
            303, "", ""},
           {"a SUT version named without its variant", "theo", [](auto& p) { p.SUTVariant = ""; }, 303, "", ""},
           {"the other variant", "theo", [](auto& p) { p.SUTVariant = "Windows"; }, 303, "", ""},
           {"texts at the cap", "theo",
            [&](auto& p) { p.Comment = p.StepProtocols[0].ObservedBehavior = p.StepProtocols[1].Comment = atTheCap; },
            303, "", ""},
           {"a comment on the run beyond the cap", "theo", [&](auto& p) { p.Comment = longer; }, 413, tooLong,
            beyondTheCap("The comment on the run")},
           {"an observed behaviour beyond the cap", "theo",
            [&](auto& p) { p.StepProtocols[1].ObservedBehavior = longer; }, 413, tooLong,
            beyondTheCap("The observed behaviour of step 2")},
           {"a comment on a step beyond the cap", "theo", [&](auto& p) { p.StepProtocols[0].Comment = longer; }, 413,
            tooLong, beyondTheCap("The comment on step 1")},
       }) {
    SCOPED_TRACE(c.name);
    // Counted anew for each row, since accepted rows leave their runs in the store for the rows
    // after them.
    const std::size_t before = stored().size();
    test::CaseExecutionProtocol p = finished();
    c.change(p);
    const auto out = save(protocolJSON(p), c.user);
    ASSERT_EQ(out.answer.status, c.status) << out.answer.body;
    EXPECT_EQ(stored().size(), before + (c.status == 303 ? 1 : 0));
    if (c.status == 303) continue;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, c.title);
    EXPECT_EQ(page->message, c.message);
  }
  // Only the empty text is reported as missing. The others are broken JSON, an array instead of an
  // object, and fields of the wrong type, and all share the message that the record could not be
  // read.
  for (const std::string text : {"", "{", "[]", R"({"StepProtocols": 3})", R"({"TestVersion": {"Owner": "olivia"}})"}) {
    SCOPED_TRACE(text);
    const auto out = save(text);
    EXPECT_EQ(out.answer.status, 400);
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, bad);
    EXPECT_EQ(page->message, unusable(run, text.empty() ? "it is missing" : "it could not be read"));
  }
  // The six rows that expect a 303 stored one run each; the unreadable texts added none.
  EXPECT_EQ(stored().size(), 6u);
}

// The summary shows what the run noted so far, so it takes no more than the save.
TEST_F(Execution, TheSummaryRefusesTextsBeyondTheCap) {
  test::CaseExecutionProtocol p = finished();
  // One byte over the cap, in a step that the summary would show; posting step 2 asks for that
  // page and not for the save.
  p.StepProtocols[1].ObservedBehavior = std::string(util::kMaxMarkdownBytes + 1, 'a');
  const auto out = post("theo", {{"step", "2"}, {"duration", "{}"}, {"caseProtocol", protocolJSON(p)}});
  EXPECT_EQ(out.answer.status, 413);
  EXPECT_EQ(handlertest::PageTitle(out.answer), "Text too long");
  EXPECT_TRUE(stored().empty());
}

// A run may be saved with fewer step results than the version has steps. The one result posted
// here is stored first and an empty one fills the place of step 2, so the stored list has one
// entry per step.
TEST_F(Execution, StepsLeftOutAndTimesLeftOutAreStoredEmpty) {
  test::CaseExecutionProtocol p = finished();
  p.StepProtocols.resize(1);
  std::string json = protocolJSON(p);
  // No needed time for the step: it counts as none.
  const std::string time = R"("NeededTime":{"Duration":65000000000},)";
  // The text to cut out must match what the writer produces, with 65 s given as 65000000000
  // nanoseconds. If it were not found, erase would be called with npos and throw.
  ASSERT_NE(json.find(time), std::string::npos) << json;
  json.erase(json.find(time), time.size());
  ASSERT_EQ(save(json).answer.status, 303);
  ASSERT_EQ(stored().size(), 1u);
  const auto steps = stored()[0].StepProtocols;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], (test::StepExecutionProtocol{{}, "As expected", test::Pass, "", true}));
  EXPECT_EQ(steps[1], test::StepExecutionProtocol{});
}

// Membership counts and not visibility: nora gets a 403 in the public Shop as well as in Depot. A
// visitor is refused the start page with a 403, but a post without a signed-in user ends in a 500
// with an empty body.
TEST_F(Execution, WhoMayRunACase) {
  struct Case {
    std::string user;
    std::string project;
    int start, post, upload;  // the start page, a save, an upload that does not decode
  };
  for (const auto& c : std::vector<Case>{
           {"theo", "Shop", 200, 303, 400},
           {"olivia", "Shop", 200, 303, 400},
           {"nora", "Shop", 403, 403, 403},
           {"", "Shop", 403, 500, 500},
           {"theo", "Depot", 200, 303, 400},
           {"nora", "Depot", 403, 403, 403},
       }) {
    SCOPED_TRACE(c.user + " in " + c.project);
    const std::string base = "/olivia/" + c.project + "/testcases/Login/execute";
    const Headers headers = c.user.empty() ? handlertest::Form() : sessions_[c.user];
    EXPECT_EQ(site_.Serve("GET", base, headers).answer.status, c.start);

    // finished() comes from theo's start page in Shop, so the protocol is pointed at the row's
    // project. Its preconditions are those of Shop's Login and would be refused for Depot's; an
    // empty list is accepted.
    test::CaseExecutionProtocol p = finished();
    p.TestVersion = TestVersionID(TestID(ProjectID(ActorID("olivia"), c.project), "Login", true), 2);
    p.PreconditionResults.clear();
    // Asks for the row's own test, because stored() looks only at Login in Shop.
    const std::size_t before = site_.Stores().protocols.GetCaseExecutionProtocols(p.TestVersion).size();
    // No duration is sent, and the permitted users still get their 303: the save does without it.
    const auto out = site_.Serve("POST", base, headers, form({{"caseProtocol", protocolJSON(p)}, {"step", "3"}}));
    EXPECT_EQ(out.answer.status, c.post) << out.answer.body;
    if (c.post == 500) {
      EXPECT_EQ(out.answer.body, "");
    }
    EXPECT_EQ(site_.Stores().protocols.GetCaseExecutionProtocols(p.TestVersion).size(), before + (c.post == 303 ? 1 : 0));

    // Who may upload is asked before the source is read: this one does not decode.
    const auto up = site_.Serve("POST", base + "/upload", headers, form({{"uploadSrc", "no data"}, {"uploadName", "a.txt"}}));
    // A 400 means that the user was let through and only the source was refused; 403 and 500 come
    // before the source is looked at.
    EXPECT_EQ(up.answer.status, c.upload);
  }
}

// Each task that must stay open differs from the closed one in a single respect: Depot's Login in
// the project, Empty in the case, and olivia's task in the tester.
TEST_F(Execution, SaveClosesTheTestersTasksOfTheCaseInItsProjectOnly) {
  const TestID depotLogin(ProjectID(ActorID("olivia"), "Depot"), "Login", true);
  const TestID empty(ProjectID(ActorID("olivia"), "Shop"), "Empty", true);
  site_.Assign("theo", "olivia", loginID());
  site_.Assign("theo", "olivia", depotLogin);
  site_.Assign("theo", "olivia", empty);
  site_.Assign("olivia", "olivia", loginID());
  // A posted sequence flag makes no sequence run on the case's own route.
  const auto out = save(protocolJSON(finished()), "theo", {{"isInSequenceExecution", "true"}, {"seqProtocol", "{}"}});
  ASSERT_EQ(out.answer.status, 303) << out.answer.body;

  std::map<std::string, bool> done;
  const auto tasks = site_.Stores().tasks;
  // Keyed by project and test name, so the comparison depends neither on the order of the tasks
  // nor on their number alone.
  for (const auto& item : tasks.Get("theo").Tasks) done[item.ProjectID.Project() + "/" + item.Reference.ID] = item.Done;
  EXPECT_EQ(done, (std::map<std::string, bool>{{"Shop/Login", true}, {"Depot/Login", false}, {"Shop/Empty", false}}));
  EXPECT_FALSE(tasks.Get("olivia").Tasks.at(0).Done);
}

TEST_F(Execution, RunsSavedAtOnceGetTheirOwnNumbers) {
  // Built once before the threads start, as finished() fetches a page and may add to sessions_.
  // All eight posts are identical and carry no runID, so each has to be stored as a run of its
  // own.
  const std::string body = form({{"caseProtocol", protocolJSON(finished())}, {"step", "3"}});
  // Each thread writes its own int, which needs no lock; elements of a vector<bool> could share a
  // byte.
  std::vector<int> status(8);
  std::vector<std::thread> testers;
  for (std::size_t i = 0; i < status.size(); ++i) {
    testers.emplace_back([&, i] {
      const std::string user = i % 2 == 0 ? "theo" : "olivia";
      // at() only reads the map, whereas operator[] may insert and would be a data race between
      // the threads.
      status[i] = site_.Call("POST", kShop, sessions_.at(user), body).status;
    });
  }
  for (auto& t : testers) t.join();
  EXPECT_THAT(status, ::testing::Each(303));
  std::set<int> numbers;
  for (const auto& p : stored()) numbers.insert(p.ProtocolNr);
  // The set drops duplicates, so eight entries mean that no number was given twice.
  ASSERT_EQ(numbers.size(), status.size());
  // Eight different numbers whose highest and lowest lie 7 apart must be consecutive.
  EXPECT_EQ(*numbers.rbegin() - *numbers.begin(), static_cast<int>(status.size()) - 1);  // none skipped
}

// Uploads land in the folder the process works in, as in the server.
class Uploads : public Execution {
 protected:
  // The working folder changes only after the site is set up and the users are signed in; the old
  // one is noted first so that TearDown can return to it.
  void SetUp() override {
    Execution::SetUp();
    before_ = fs::current_path();
    fs::current_path(dir_.Path());
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time dir_ goes away. GoogleTest calls it even when an ASSERT ends the test early.
  void TearDown() override { fs::current_path(before_); }

  platform::testutil::TempDir dir_;
  fs::path before_;
};

// All rows upload into the same folder, and the number in front of each name counts up from row to
// row, so moving a row changes the expected paths. Of a name with folders only the last segment is
// kept, and an empty name becomes "upload".
TEST_F(Uploads, StoreTheFileInTheProjectsFolderAndAnswerItsAddress) {
  struct Case {
    std::string name;
    std::string source;
    int status;
    std::string path;  // the answered JSON string
  };
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  for (const auto& c : std::vector<Case>{
           {"shot.png", png, 200, "\"/data/projects/olivia/Shop/uploads/1_shot.png\""},
           {"../../../etc/passwd", "data:text/plain;base64,cm9vdA==", 200, "\"/data/projects/olivia/Shop/uploads/2_passwd\""},
           {"", png, 200, "\"/data/projects/olivia/Shop/uploads/3_upload\""},
           {"shot #2?.png", png, 200, "\"/data/projects/olivia/Shop/uploads/4_shot%20%232%3F.png\""},
           {"100%.png", png, 200, "\"/data/projects/olivia/Shop/uploads/5_100%25.png\""},
           {"bad.png", "data:image/png;base64,!!!", 400, ""},
           {"bad.png", "no data URL", 400, ""},
       }) {
    SCOPED_TRACE(c.name + " " + c.source);
    const auto out = site_.Serve("POST", std::string(kShop) + "/upload", sessions_["theo"],
                                 form({{"uploadSrc", c.source}, {"uploadName", c.name}}));
    ASSERT_EQ(out.answer.status, c.status) << out.answer.body;
    if (c.status != 200) continue;
    EXPECT_EQ(out.answer.body, c.path);
    // Takes off the two quotes of the JSON string; that is enough here because the expected
    // addresses hold no JSON escapes.
    const std::string address = c.path.substr(1, c.path.size() - 2);
    // The file on disk has the plain name while the address is percent-encoded:
    // "4_shot%20%232%3F.png" is stored as "4_shot #2?.png".
    const std::string file = platform::http::Unescape(address).value_or("");
    // The leading '/' is cut off because joining an absolute path with operator/ would drop the
    // temporary folder in front of it.
    EXPECT_TRUE(fs::exists(dir_.Path() / file.substr(1))) << address;
    // Fetches the encoded address just as it was answered, which shows that a page can use it
    // unchanged even with a '#', '?' or '%' in the name.
    const Result served = site_.Serve("GET", address, sessions_["theo"]).answer;
    EXPECT_EQ(served.status, 200);
  }
  std::ifstream passwd(dir_.Path() / "data/projects/olivia/Shop/uploads/2_passwd");
  // The source was base64, so finding the plain text proves that the data was decoded before it
  // was written.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(passwd), {}), "root");
}

}  // namespace
}  // namespace vrn::web::handler::execution
