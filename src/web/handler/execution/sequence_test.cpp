// A sequence run through the real route table over a real database, with
// the repository's template files: its pages case by case, the hand-over
// between cases, the summary and the PUT that stores the sequence protocol,
// and what each of them refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/request.h"
#include "platform/jsonform/jsonform.h"
#include "web/errors/errors.h"
#include "web/handler/execution/run_testing.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::execution {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;
using runtest::form;
using runtest::scriptJSON;
using runtest::shownOf;
using runtest::unusable;
using ::testing::HasSubstr;

constexpr char kPassword[] = "a password";
constexpr char kCheckout[] = "/olivia/Shop/testsequences/Checkout/execute";
const ProjectID kShop(ActorID("olivia"), "Shop");
const ProjectID kDepot(ActorID("olivia"), "Depot");

using Fields = std::map<std::string, std::string>;

// olivia owns Shop (public) and Depot (private), with theo as tester in
// both; nora is no member. In Shop, Login has two versions (one step, then
// two) and Cart one of three steps; the sequence Checkout runs Login in its
// version 1 and Login and Cart in its version 2, and Nothing runs no case.
// Depot has a Login and a Checkout of its own. Every case version runs on
// 1.0, Linux or Windows.
class SequenceRun : public testing::Test {
 protected:
  static void SetUpTestSuite() { handlertest::PageBasePath(); }

  void SetUp() override {
    for (const std::string name : {"olivia", "theo", "nora"}) {
      site_.AddUser(domain::user::New("Display " + name, name, name + "@example.org", false), kPassword);
    }
    for (const auto& [id, vis] : {std::pair{kShop, domain::visibility::Public}, std::pair{kDepot, domain::visibility::Private}}) {
      auto p = domain::project::NewProject(id.Project(), ActorID("olivia"), "A project", vis);
      p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
      p.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
      p.EditVersions() = runtest::onLinuxAndWindows();
      site_.AddProject(p);
    }
    const test::Case login = addCase(kShop, "Login", {{"Open the page"}, {"Open the page", "Sign in"}});
    const test::Case cart = addCase(kShop, "Cart", {{"Add a book", "Open the cart", "Pay"}});
    addSequence(kShop, "Checkout", {{login}, {login, cart}});
    addSequence(kShop, "Nothing", {{}});
    addSequence(kDepot, "Checkout", {{addCase(kDepot, "Login", {{"Open the depot"}})}});
    for (const std::string name : {"olivia", "theo", "nora"}) {
      sessions_[name] = handlertest::Form(site_.SignIn(name, kPassword).Get("Cookie").value_or(""));
    }
  }

  test::Case addCase(const ProjectID& project, const std::string& name,
                     const std::vector<std::vector<std::string>>& versions) {
    test::Case c;
    c.Name = name;
    c.Project = project;
    for (int nr = static_cast<int>(versions.size()); nr >= 1; --nr) {
      c.TestCaseVersions.push_back(
          runtest::version(nr, c, versions[static_cast<std::size_t>(nr - 1)], runtest::onLinuxAndWindows()));
    }
    site_.AddCase(c);
    return *site_.Stores().cases.Get(c.ID());
  }

  void addSequence(const ProjectID& project, const std::string& name, const std::vector<std::vector<test::Case>>& versions) {
    test::Sequence s = test::NewTestSequence(name, "Buying", {{0, 0, "Stock filled"}}, {}, versions[0], project);
    for (std::size_t nr = 2; nr <= versions.size(); ++nr) {
      s.SequenceVersions.insert(s.SequenceVersions.begin(),
                                test::NewTestSequenceVersion(static_cast<int>(nr), false, "more", "Buying",
                                                             {{0, 0, "Stock filled"}}, versions[nr - 1], s.ID()));
    }
    site_.AddSequence(s);
  }

  static TestID caseID(const std::string& name, const ProjectID& project = kShop) { return TestID(project, name, true); }
  static TestID checkoutID(const ProjectID& project = kShop) { return TestID(project, "Checkout", false); }

  handlertest::Outcome call(const std::string& method, const std::string& user, const Fields& fields,
                            const std::string& target = kCheckout) {
    return site_.Serve(method, target, user.empty() ? handlertest::Form() : sessions_[user], form(fields));
  }

  // The sequence protocol the start page of the version hands to its script.
  test::SequenceExecutionProtocol prepared(int version = 2) {
    const auto page = site_.Serve("GET", std::string(kCheckout) + "?version=" + std::to_string(version), sessions_["theo"]);
    EXPECT_EQ(page.answer.status, 200) << page.log;
    return platform::jsonform::Read<test::SequenceExecutionProtocol>(
        scriptJSON(page.answer.body, "execution-sequence-protocol"));
  }

  // A run of the case as the tester stored it: its newest version, the
  // SUT of the sequence run, theo's name.
  test::CaseExecutionProtocol stored(const TestID& c, int protocolNr, test::Result result,
                                     const std::string& tester = "Display theo", const std::string& sut = "1.0") {
    const test::Case stored = *site_.Stores().cases.Get(c);
    test::CaseExecutionProtocol p;
    p.TestVersion = stored.TestCaseVersions.front().ID();
    p.ProtocolNr = protocolNr;
    p.SUTVersion = sut;
    p.SUTVariant = "Linux";
    p.UserName = tester;
    p.Result = result;
    p.StepProtocols.resize(stored.TestCaseVersions.front().Steps.size());
    site_.Stores().protocols.AddCaseProtocol(p, {});
    return p;
  }

  // The sequence protocol of a run of version 2 on 1.0 Linux by theo that
  // lists the case runs.
  test::SequenceExecutionProtocol runListing(std::vector<ProtocolID> listed) {
    test::SequenceExecutionProtocol seq = prepared();
    seq.SUTVersion = "1.0";
    seq.SUTVariant = "Linux";
    seq.CaseExecutionProtocols = std::move(listed);
    return seq;
  }

  std::vector<test::SequenceExecutionProtocol> sequenceRuns() {
    return site_.Stores().protocols.GetSequenceExecutionProtocols(checkoutID());
  }
  std::size_t caseRuns() {
    return site_.Stores().protocols.GetCaseExecutionProtocolsForProject(kShop).size() +
           site_.Stores().protocols.GetCaseExecutionProtocolsForProject(kDepot).size();
  }
  bool taskDone(const std::string& user, const std::string& test) {
    for (const auto& item : site_.Stores().tasks.Get(user).Tasks) {
      if (item.Reference.ID == test) return item.Done;
    }
    ADD_FAILURE() << user << " has no task " << test;
    return false;
  }

  handlertest::Site site_;
  std::map<std::string, Headers> sessions_;
};

std::string json(const auto& record) { return platform::jsonform::Write(record); }

// The walk through version 2 (Login of two steps, Cart of three) as the
// pages post it: every page shows its place among the 12 work units and
// hands the sequence protocol on, listing the case runs stored so far.
TEST_F(SequenceRun, WalksThroughEveryCaseOfTheVersion) {
  site_.Assign("theo", "olivia", checkoutID());
  site_.Assign("theo", "olivia", caseID("Login"));
  struct Step {
    std::string method;
    int c, s;        // the posted case and step; c -1 for the start page's GET
    test::Result result;  // recorded for the case when its summary posts the save
    std::string page;     // the page that follows, with its data-step
    std::string step;
    std::string progress;
    std::string percent;
    std::size_t listed;   // case runs the page's sequence protocol lists
  };
  const std::vector<Step> walk{
      {"GET", -1, 0, {}, "execution-sequence-start", "0", "1/12", "8%", 0},
      {"POST", 0, 0, {}, "execution-start", "0", "2/12", "16%", 0},
      {"POST", 1, 0, {}, "execution-step", "1", "3/12", "25%", 0},
      {"POST", 1, 1, {}, "execution-step", "2", "4/12", "33%", 0},
      {"POST", 1, 2, {}, "execution-summary", "3", "5/12", "41%", 0},
      {"POST", 1, 3, test::Pass, "execution-start", "0", "6/12", "50%", 1},
      {"POST", 2, 0, {}, "execution-step", "1", "7/12", "58%", 1},
      {"POST", 2, 1, {}, "execution-step", "2", "8/12", "66%", 1},
      {"POST", 2, 2, {}, "execution-step", "3", "9/12", "75%", 1},
      {"POST", 2, 3, {}, "execution-summary", "4", "10/12", "83%", 1},
      {"POST", 2, 4, test::Fail, "execution-sequence-summary", "1", "11/12", "91%", 2},
  };
  std::string seq, caseProtocol, last;
  int seconds = 0;
  for (const Step& st : walk) {
    SCOPED_TRACE(st.method + " case " + std::to_string(st.c) + " step " + std::to_string(st.s));
    seconds += 5;
    handlertest::Outcome out;
    if (st.method == "GET") {
      out = site_.Serve("GET", std::string(kCheckout) + "?version=2&fragment=true", sessions_["theo"]);
    } else {
      if (st.result != test::NotAssessed) {
        auto p = platform::jsonform::Read<test::CaseExecutionProtocol>(caseProtocol);
        p.Result = st.result;
        p.Comment = "Run " + std::to_string(st.c);
        caseProtocol = json(p);
      }
      out = call("POST", "theo",
                 {{"case", std::to_string(st.c)}, {"step", std::to_string(st.s)}, {"version", "2"},
                  {"isInSequenceExecution", "true"}, {"fragment", "true"}, {"seqProtocol", seq},
                  {"caseProtocol", caseProtocol}, {"duration", R"({"seconds": )" + std::to_string(seconds) + "}"}});
    }
    ASSERT_EQ(out.answer.status, 200) << out.answer.body << out.log;
    const std::string& body = out.answer.body;
    const auto shown = shownOf(body);
    EXPECT_EQ(shown.page, st.page);
    EXPECT_EQ(shown.step, st.step);
    EXPECT_EQ(shown.progress, st.progress);
    EXPECT_THAT(body, HasSubstr(">" + st.percent + "</span>"));
    if (st.method == "POST") {
      EXPECT_THAT(body, HasSubstr(fmt::format(">00:00:{:02}</output>", seconds)));  // the clock goes on
    }
    if (const std::string page = scriptJSON(body, "execution-sequence-protocol"); !page.empty()) {
      seq = page;
      auto carried = platform::jsonform::Read<test::SequenceExecutionProtocol>(seq);
      EXPECT_EQ(carried.CaseExecutionProtocols.size(), st.listed);
      if (st.c == -1) {  // the tester's choices on the sequence's start page
        carried.SUTVersion = "1.0";
        carried.SUTVariant = "Linux";
        carried.PreconditionResults.at(0).Result = "Shelves full";
        seq = json(carried);
      } else {
        EXPECT_EQ(carried.SUTVersion, "1.0");
        if (shown.page == "execution-start") {
          EXPECT_THAT(body, HasSubstr(R"(data-chosen="1.0")"));
        }
      }
    }
    if (const std::string page = scriptJSON(body, "execution-protocol"); !page.empty()) {
      auto p = platform::jsonform::Read<test::CaseExecutionProtocol>(page);
      EXPECT_EQ(p.TestVersion, (st.listed == 0 ? TestVersionID(caseID("Login"), 2) : TestVersionID(caseID("Cart"), 1)));
      p.SUTVersion = "1.0";
      p.SUTVariant = "Linux";
      caseProtocol = json(p);
    }
    last = body;
  }
  // The sequence's summary: a row per case run.
  EXPECT_THAT(last, HasSubstr("data-cell=\"case\" data-label=\"Test case\">Login</td>"));
  EXPECT_THAT(last, HasSubstr("<p class=\"m-0\">Run 2</p>"));
  EXPECT_THAT(last, HasSubstr("text-bg-danger\">Fail</span>"));
  EXPECT_TRUE(sequenceRuns().empty());
  EXPECT_FALSE(taskDone("theo", "Checkout"));  // only the stored sequence protocol closes it

  const auto put = call("PUT", "theo", {{"version", "2"}, {"seqProtocol", seq}, {"duration", "{}"}});
  ASSERT_EQ(put.answer.status, 200) << put.answer.body << put.log;
  EXPECT_EQ(put.answer.body, "");
  EXPECT_EQ(put.answer.headers.Get("savedProtocol").value_or(""), "1");  // for the page the script goes on to
  ASSERT_EQ(sequenceRuns().size(), 1u);
  const test::SequenceExecutionProtocol got = sequenceRuns()[0];
  EXPECT_EQ(got.TestVersion, TestVersionID(checkoutID(), 2));
  EXPECT_EQ(got.ProtocolNr, 1);
  EXPECT_EQ(got.Result, test::Fail);
  EXPECT_EQ(got.UserName, "Display theo");
  EXPECT_EQ(got.SUTVariant, "Linux");
  EXPECT_EQ(got.PreconditionResults.at(0).Result, "Shelves full");
  ASSERT_EQ(got.CaseExecutionProtocols.size(), 2u);
  EXPECT_EQ(got.CaseExecutionProtocols[0], ProtocolID(TestVersionID(caseID("Login"), 2), 1));
  EXPECT_EQ(got.CaseExecutionProtocols[1], ProtocolID(TestVersionID(caseID("Cart"), 1), 1));
  const auto cart = site_.Stores().protocols.GetCaseExecutionProtocol(got.CaseExecutionProtocols[1]);
  EXPECT_EQ(cart.Result, test::Fail);
  EXPECT_EQ(cart.Comment, "Run 2");
  EXPECT_TRUE(taskDone("theo", "Checkout"));
  EXPECT_FALSE(taskDone("theo", "Login"));  // a case run inside the sequence leaves the case's own task

  const auto done = call("POST", "theo", {{"case", "0"}, {"step", "1"}, {"version", "2"}});
  EXPECT_EQ(done.answer.status, 303);
  EXPECT_EQ(done.answer.headers.Get("Location").value_or(""), "/olivia/Shop/testsequences/Checkout?fragment=true");
}

TEST_F(SequenceRun, PostedCaseAndStepChooseThePage) {
  const std::string seq = json(prepared());
  struct Case {
    std::string target, version, c, s;  // "absent": not sent
    int status;
    std::string page;
  };
  const std::string nothing = "/olivia/Shop/testsequences/Nothing/execute";
  for (const auto& row : std::vector<Case>{
           {kCheckout, "2", "0", "0", 200, "execution-start"},
           {kCheckout, "2", "3", "0", 303, ""},
           {kCheckout, "2", "4", "0", 404, ""},
           {kCheckout, "2", "0", "2", 404, ""},
           {kCheckout, "2", "-1", "0", 404, ""},
           {kCheckout, "2", "absent", "0", 404, ""},
           {kCheckout, "2", "one", "0", 404, ""},
           {kCheckout, "2", "0", "1", 303, ""},
           {kCheckout, "3", "0", "0", 400, ""},
           {kCheckout, "x", "0", "0", 400, ""},
           {nothing, "1", "0", "0", 404, ""},
           {nothing, "1", "1", "0", 303, ""},
       }) {
    SCOPED_TRACE(row.target + " version " + row.version + " case " + row.c + " step " + row.s);
    Fields fields{{"version", row.version}, {"seqProtocol", row.target == kCheckout ? seq : ""}, {"duration", "{}"}};
    if (row.c != "absent") fields["case"] = row.c;
    fields["step"] = row.s;
    const auto out = call("POST", "theo", fields, row.target);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (row.status == 200) {
      EXPECT_EQ(shownOf(out.answer.body).page, row.page);
    }
    if (row.status == 303) {  // the sequence's page, without the "execute"
      const std::string page = row.target.substr(0, row.target.size() - std::string("/execute").size());
      EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), page + "?fragment=true");
    }
    if (row.status == 404) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "Couldn&#39;t get requested page!");
    }
  }
}

// "version" names the sequence's version: its cases run in their newest
// versions, also where the sequence's number is one that a case lacks.
TEST_F(SequenceRun, CasesRunInTheirNewestVersion) {
  const auto start = call("POST", "theo", {{"case", "0"}, {"step", "0"}, {"version", "1"}, {"duration", "{}"},
                                           {"seqProtocol", json(prepared(1))}});
  ASSERT_EQ(start.answer.status, 200) << start.answer.body;
  EXPECT_THAT(start.answer.body, HasSubstr(R"(data-version="2" data-steps="2")"));
  EXPECT_EQ(shownOf(start.answer.body).progress, "2/7");  // one case of two steps: 2 + 2 + 3 units

  const auto p = platform::jsonform::Read<test::CaseExecutionProtocol>(scriptJSON(start.answer.body, "execution-protocol"));
  const auto cart = call("POST", "theo",
                         {{"case", "2"}, {"step", "0"}, {"version", "2"}, {"duration", "{}"}, {"seqProtocol", json(prepared())}});
  ASSERT_EQ(cart.answer.status, 200) << cart.answer.body;
  EXPECT_THAT(cart.answer.body, HasSubstr("Add a book"));
  EXPECT_EQ(p.TestVersion, TestVersionID(caseID("Login"), 2));
}

// What a sequence protocol may list: case runs of this project, of the
// case at their position, stored by the tester in this run and in no other
// sequence run, one per case. The PUT refuses anything else and stores
// nothing.
TEST_F(SequenceRun, PutStoresOnlyARunOfThisVersionWithItsOwnCaseRuns) {
  const auto login = stored(caseID("Login"), 1, test::Pass);
  const auto cart = stored(caseID("Cart"), 1, test::PartiallySuccessful);
  const auto earlier = stored(caseID("Login"), 2, test::Pass);  // with tied, the run stored before
  const auto tied = stored(caseID("Cart"), 2, test::Pass);
  const auto olivias = stored(caseID("Cart"), 3, test::Pass, "Display olivia");
  const auto otherSUT = stored(caseID("Cart"), 4, test::Pass, "Display theo", "2.0");
  const auto depot = stored(caseID("Login", kDepot), 1, test::Pass);
  ASSERT_EQ(call("PUT", "theo", {{"version", "2"}, {"seqProtocol", json(runListing({earlier.ID(), tied.ID()}))}}).answer.status, 200);
  const std::size_t runsBefore = sequenceRuns().size();

  struct Case {
    std::string name;
    std::function<void(test::SequenceExecutionProtocol&, Fields&)> change;
    int status;
  };
  const ProtocolID missing(TestVersionID(caseID("Cart"), 1), 99);
  for (const auto& row : std::vector<Case>{
           {"another project's run", [&](auto& s, auto&) { s.CaseExecutionProtocols[1] = depot.ID(); }, 403},
           {"a run of another sequence run", [&](auto& s, auto&) { s.CaseExecutionProtocols[1] = tied.ID(); }, 409},
           {"another tester's run", [&](auto& s, auto&) { s.CaseExecutionProtocols[1] = olivias.ID(); }, 400},
           {"a run on another SUT version", [&](auto& s, auto&) { s.CaseExecutionProtocols[1] = otherSUT.ID(); }, 400},
           {"a run that is not stored", [&](auto& s, auto&) { s.CaseExecutionProtocols[1] = missing; }, 400},
           {"a short list", [&](auto& s, auto&) { s.CaseExecutionProtocols.pop_back(); }, 400},
           {"a list of one too many", [&](auto& s, auto&) { s.CaseExecutionProtocols.push_back(cart.ID()); }, 400},
           {"the cases swapped", [&](auto& s, auto&) { std::swap(s.CaseExecutionProtocols[0], s.CaseExecutionProtocols[1]); }, 400},
           {"a run of version 1", [&](auto& s, auto&) { s.TestVersion = TestVersionID(checkoutID(), 1); }, 400},
           {"a run of version 3", [&](auto& s, auto&) { s.TestVersion = TestVersionID(checkoutID(), 3); }, 400},
           {"another sequence", [&](auto& s, auto&) { s.TestVersion = TestVersionID(TestID(kShop, "Nothing", false), 2); }, 403},
           {"a case", [&](auto& s, auto&) { s.TestVersion = TestVersionID(caseID("Login"), 2); }, 403},
           {"a precondition of another version", [&](auto& s, auto&) { s.PreconditionResults[0].Precondition.Id += 1; }, 403},
           {"no version posted", [&](auto&, auto& f) { f.erase("version"); }, 400},
           {"a version the sequence lacks", [&](auto&, auto& f) { f["version"] = "3"; }, 400},
           {"an empty seqProtocol", [&](auto&, auto& f) { f["seqProtocol"] = ""; }, 400},
           {"an unreadable seqProtocol", [&](auto&, auto& f) { f["seqProtocol"] = "{"; }, 400},
           {"a visitor", [&](auto&, auto& f) { f["user"] = ""; }, 500},
           {"no member", [&](auto&, auto& f) { f["user"] = "nora"; }, 403},
           {"the run as it was", [&](auto&, auto&) {}, 200},
       }) {
    SCOPED_TRACE(row.name);
    test::SequenceExecutionProtocol seq = runListing({login.ID(), cart.ID()});
    Fields fields{{"version", "2"}, {"user", "theo"}};
    row.change(seq, fields);
    fields.emplace("seqProtocol", json(seq));
    const std::string user = fields["user"];
    fields.erase("user");
    const auto out = call("PUT", user, fields);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    EXPECT_EQ(sequenceRuns().size(), runsBefore + (row.status == 200 ? 1 : 0));
  }
  const test::SequenceExecutionProtocol got = sequenceRuns().back();
  EXPECT_EQ(got.CaseExecutionProtocols, (std::vector<ProtocolID>{login.ID(), cart.ID()}));
  EXPECT_EQ(got.Result, test::PartiallySuccessful);
  EXPECT_TRUE(site_.Stores().protocols.BelongsToSequenceRun(cart.ID()));
  // The runs of the first sequence run stay with it.
  EXPECT_EQ(sequenceRuns().front().CaseExecutionProtocols, (std::vector<ProtocolID>{earlier.ID(), tied.ID()}));
}

// Where a sequence run cannot go on, page by page: the status, and the
// title and message of its error page. A null "duration" would lose the
// time of the run so far where a case start page carries it on, and is
// refused before the case run before it is stored; after the last case the
// summary takes it as no time.
TEST_F(SequenceRun, RefusalsSayWhatWasWrong) {
  const auto login = stored(caseID("Login"), 1, test::Pass);
  const auto run = [](const TestID& c, int version) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(c, version);
    p.SUTVersion = "1.0";
    p.SUTVariant = "Linux";
    return json(p);
  };
  test::SequenceExecutionProtocol otherSequence = runListing({});
  otherSequence.TestVersion = TestVersionID(TestID(kShop, "Nothing", false), 1);
  test::SequenceExecutionProtocol missingVersion = runListing({});
  missingVersion.TestVersion = TestVersionID(checkoutID(), 3);
  test::SequenceExecutionProtocol versionOne = runListing({});
  versionOne.TestVersion = TestVersionID(checkoutID(), 1);
  test::SequenceExecutionProtocol foreignPrecondition = runListing({});
  foreignPrecondition.PreconditionResults.at(0).Precondition.Id += 1;
  // Every case of the version runs on 1.0 alone, with Linux or Windows.
  const auto onSUT = [&](const std::string& version, const std::string& variant) {
    test::SequenceExecutionProtocol seq = runListing({});
    seq.SUTVersion = version;
    seq.SUTVariant = variant;
    return json(seq);
  };

  const std::string savingFailed = "Saving input failed";
  const std::string neededTimeLost =
      "We were unable to load the needed time so far from your cookie. This is our fault. We don't know how this "
      "happened and are terribly sorry :| (Maybe the cookie monster ate them)";
  const std::string refused = "Unauthorized";
  const std::string refusedText = "Unauthorized Access. You do not have the correct access rights.";
  const std::string bad = "Invalid execution data.";
  const std::string seqRun = "The record of the test sequence run";
  struct Case {
    std::string name, user, method;
    Fields fields;
    int status;
    std::string title, message;
    std::size_t stored;  // case runs stored by the request
  };
  const std::string started = json(runListing({}));
  for (const auto& c : std::vector<Case>{
           {"the first case's start page, no time so far", "theo", "POST",
            {{"case", "0"}, {"step", "0"}, {"duration", "null"}, {"seqProtocol", started}}, 400, savingFailed,
            neededTimeLost, 0},
           {"the first case's start page, a time that does not read", "theo", "POST",
            {{"case", "0"}, {"step", "0"}, {"duration", "an hour"}, {"seqProtocol", started}}, 400, bad,
            unusable("The time needed so far", "it could not be read"), 0},
           {"the save of the first case, no time so far", "theo", "POST",
            {{"case", "1"}, {"step", "3"}, {"duration", "null"}, {"seqProtocol", started},
             {"caseProtocol", run(caseID("Login"), 2)}},
            400, savingFailed, neededTimeLost, 0},
           {"the save of the last case, no time so far", "theo", "POST",
            {{"case", "2"}, {"step", "4"}, {"duration", "null"}, {"seqProtocol", json(runListing({login.ID()}))},
             {"caseProtocol", run(caseID("Cart"), 1)}},
            200, "", "", 1},
           {"a start page for no member", "nora", "POST",
            {{"case", "0"}, {"step", "0"}, {"duration", "{}"}, {"seqProtocol", started}}, 403, refused, refusedText, 0},
           {"the protocol of another sequence", "theo", "PUT", {{"seqProtocol", json(otherSequence)}}, 403, refused,
            refusedText, 0},
           {"a precondition of another version", "theo", "PUT", {{"seqProtocol", json(foreignPrecondition)}}, 403,
            refused, refusedText, 0},
           {"a version the sequence lacks", "theo", "PUT", {{"seqProtocol", json(missingVersion)}}, 400,
            "Invalid test sequence version.",
            errors::WithIssueTrackerLink("Your client tried to access an invalid version of a test sequence. If you "
                                         "believe this is a bug please contact us via our "),
            0},
           {"a version other than the one run", "theo", "PUT", {{"seqProtocol", json(versionOne)}}, 400, bad,
            unusable(seqRun, "it records version 1 of the test sequence, but version 2 is executed"), 0},
           {"a protocol that does not read", "theo", "PUT", {{"seqProtocol", "{\"TestVersion\": 2}"}}, 400, bad,
            unusable(seqRun, "it could not be read"), 0},
           {"a SUT version the cases do not list", "theo", "PUT", {{"seqProtocol", onSUT("2.0", "Linux")}}, 400, bad,
            unusable(seqRun, "it names a SUT version that the version executed does not list"), 0},
           {"a variant the cases do not list", "theo", "PUT", {{"seqProtocol", onSUT("1.0", "macOS")}}, 400, bad,
            unusable(seqRun, "it names a variant that its SUT version does not list in the version executed"), 0},
           {"the first case's start page of a run on a SUT version the cases do not list", "theo", "POST",
            {{"case", "0"}, {"step", "0"}, {"duration", "{}"}, {"seqProtocol", onSUT("2.0", "")}}, 400, bad,
            unusable(seqRun, "it names a SUT version that the version executed does not list"), 0},
       }) {
    SCOPED_TRACE(c.name);
    Fields fields = c.fields;
    fields.emplace("version", "2");
    const std::size_t before = caseRuns();
    const auto out = call(c.method, c.user, fields);
    ASSERT_EQ(out.answer.status, c.status) << out.answer.body << out.log;
    EXPECT_EQ(caseRuns(), before + c.stored);
    if (c.status == 200) continue;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, c.title);
    EXPECT_EQ(page->message, c.message);
  }
  EXPECT_TRUE(sequenceRuns().empty());
}

// Two saves of one run at once (a second tab, a save sent twice): one is
// stored, and the other is the conflict that tells the tester the run is
// saved, whether it finds the case runs tied by its checks or at its write.
TEST_F(SequenceRun, OfTwoSavesOfOneRunOneIsStoredTheOtherIsAConflict) {
  const Headers theo = sessions_.at("theo");
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const auto login = stored(caseID("Login"), 10 + round, test::Pass);
    const auto cart = stored(caseID("Cart"), 10 + round, test::Fail);
    const std::string body = form({{"version", "2"}, {"seqProtocol", json(runListing({login.ID(), cart.ID()}))}});
    const std::size_t before = sequenceRuns().size();
    std::vector<int> statuses(2);
    handlertest::writes::AtOnce(2, [&](int i) { statuses[i] = site_.Call("PUT", kCheckout, theo, body).status; });
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 409}));
    ASSERT_EQ(sequenceRuns().size(), before + 1);
    EXPECT_EQ(sequenceRuns().back().CaseExecutionProtocols, (std::vector<ProtocolID>{login.ID(), cart.ID()}));
  }
}

// The store refuses a case run that another save tied between the checks
// and the write. A trigger plays that other save here: it ties every free
// case run to the first sequence run inside the write's own transaction.
TEST_F(SequenceRun, ARunTiedBetweenTheChecksAndTheWriteIsAConflictThatStoresNothing) {
  const auto first =
      runListing({stored(caseID("Login"), 1, test::Pass).ID(), stored(caseID("Cart"), 1, test::Pass).ID()});
  ASSERT_EQ(call("PUT", "theo", {{"version", "2"}, {"seqProtocol", json(first)}}).answer.status, 200);
  const auto login = stored(caseID("Login"), 2, test::Pass);
  const auto cart = stored(caseID("Cart"), 2, test::Pass);
  site_.Database().Engine().Exec(
      "CREATE TRIGGER tied_meanwhile AFTER INSERT ON test_sequence_protocols BEGIN "
      "UPDATE test_case_protocols SET test_sequence = (SELECT MIN(id) FROM test_sequence_protocols) "
      "WHERE test_sequence = 0; END");

  const auto out = call("PUT", "theo", {{"version", "2"}, {"seqProtocol", json(runListing({login.ID(), cart.ID()}))}});
  EXPECT_EQ(out.answer.status, 409) << out.answer.body;
  const auto page = handlertest::ReadErrorPage(out.answer.body);
  ASSERT_TRUE(page) << out.answer.body;
  EXPECT_EQ(page->title, "The run was saved already");
  EXPECT_THAT(page->message, HasSubstr("run the sequence again"));
  EXPECT_EQ(sequenceRuns().size(), 1u);
  EXPECT_FALSE(site_.Stores().protocols.BelongsToSequenceRun(login.ID()));
  EXPECT_FALSE(site_.Stores().protocols.BelongsToSequenceRun(cart.ID()));
}

// The save of a case inside the run reads and checks the sequence protocol
// first: a refused one leaves the case run unstored too.
TEST_F(SequenceRun, HandOverChecksTheRunBeforeTheCaseIsStored) {
  const auto login = stored(caseID("Login"), 1, test::Pass);
  const auto olivias = stored(caseID("Login"), 2, test::Pass, "Display olivia");
  const auto otherSUT = stored(caseID("Login"), 3, test::Pass, "Display theo", "2.0");
  const auto depot = stored(caseID("Login", kDepot), 1, test::Pass);
  const auto tied = stored(caseID("Login"), 4, test::Pass);
  ASSERT_EQ(call("PUT", "theo", {{"version", "1"}, {"seqProtocol", [&] {
                                   test::SequenceExecutionProtocol s = prepared(1);
                                   s.SUTVersion = "1.0";
                                   s.SUTVariant = "Linux";
                                   s.CaseExecutionProtocols = {tied.ID()};
                                   return json(s);
                                 }()}})
                .answer.status,
            200);
  // The last case, Cart, saved from its summary.
  test::CaseExecutionProtocol cart;
  cart.TestVersion = TestVersionID(caseID("Cart"), 1);
  cart.SUTVersion = "1.0";
  cart.SUTVariant = "Linux";
  cart.PreconditionResults = {};
  struct Case {
    std::string name;
    std::function<void(test::SequenceExecutionProtocol&, test::CaseExecutionProtocol&, Fields&)> change;
    int status;
  };
  for (const auto& row : std::vector<Case>{
           {"another project's run", [&](auto& s, auto&, auto&) { s.CaseExecutionProtocols = {depot.ID()}; }, 403},
           {"another tester's run", [&](auto& s, auto&, auto&) { s.CaseExecutionProtocols = {olivias.ID()}; }, 400},
           {"a run on another SUT version", [&](auto& s, auto&, auto&) { s.CaseExecutionProtocols = {otherSUT.ID()}; }, 400},
           {"a run of another sequence run", [&](auto& s, auto&, auto&) { s.CaseExecutionProtocols = {tied.ID()}; }, 409},
           {"a short list", [&](auto& s, auto&, auto&) { s.CaseExecutionProtocols.clear(); }, 400},
           {"a run of version 1", [&](auto& s, auto&, auto&) { s.TestVersion = TestVersionID(checkoutID(), 1); }, 400},
           {"the case on another SUT version", [&](auto&, auto& c, auto&) { c.SUTVersion = "2.0"; }, 400},
           {"the case anonymous, the run not", [&](auto&, auto& c, auto&) { c.IsAnonymous = true; }, 400},
           {"an unreadable seqProtocol", [&](auto&, auto&, auto& f) { f["seqProtocol"] = "{"; }, 400},
           {"no seqProtocol", [&](auto&, auto&, auto& f) { f["seqProtocol"] = ""; }, 400},
           {"no duration", [&](auto&, auto&, auto& f) { f.erase("duration"); }, 400},
           {"the run as it was", [&](auto&, auto&, auto&) {}, 200},
       }) {
    SCOPED_TRACE(row.name);
    test::SequenceExecutionProtocol seq = runListing({login.ID()});
    test::CaseExecutionProtocol c = cart;
    Fields fields{{"case", "2"}, {"step", "4"}, {"version", "2"}, {"duration", "{}"}};
    row.change(seq, c, fields);
    fields.emplace("seqProtocol", json(seq));
    fields.emplace("caseProtocol", json(c));
    const std::size_t before = caseRuns();
    const auto out = call("POST", "theo", fields);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    EXPECT_EQ(caseRuns(), before + (row.status == 200 ? 1 : 0));
    if (row.status == 200) {
      EXPECT_EQ(shownOf(out.answer.body).page, "execution-sequence-summary");
      const auto carried = platform::jsonform::Read<test::SequenceExecutionProtocol>(
          scriptJSON(out.answer.body, "execution-sequence-protocol"));
      EXPECT_EQ(carried.CaseExecutionProtocols.size(), 2u);
    }
  }
}

TEST_F(SequenceRun, WhoMayRunASequence) {
  struct Case {
    std::string user;
    ProjectID project;
    int start, post, put;  // the start page, the first case's start page, a PUT of a run without case runs
  };
  for (const auto& c : std::vector<Case>{
           {"theo", kShop, 200, 200, 200},
           {"olivia", kShop, 200, 200, 200},
           {"nora", kShop, 403, 403, 403},
           {"", kShop, 403, 500, 500},
           {"theo", kDepot, 200, 200, 200},
           {"nora", kDepot, 403, 403, 403},
           {"", kDepot, 403, 403, 403},  // a project hidden from the visitor refuses before the run is read
       }) {
    SCOPED_TRACE(c.user + " in " + c.project.Project());
    const std::string target = "/" + c.project.Owner() + "/" + c.project.Project() + "/testsequences/Checkout/execute";
    const Headers headers = c.user.empty() ? handlertest::Form() : sessions_[c.user];
    EXPECT_EQ(site_.Serve("GET", target, headers).answer.status, c.start);
    test::SequenceExecutionProtocol seq;
    seq.TestVersion = TestVersionID(checkoutID(c.project), 1);
    const Fields fields{{"case", "0"}, {"step", "0"}, {"version", "1"}, {"duration", "{}"}, {"seqProtocol", json(seq)}};
    EXPECT_EQ(call("POST", c.user, fields, target).answer.status, c.post);
    EXPECT_EQ(call("PUT", c.user, fields, target).answer.status, c.put);  // one case, none listed
  }
  EXPECT_EQ(sequenceRuns().size(), 2u);  // theo's and olivia's in Shop
}

// A run saved before its first case is stored as it was: without case runs
// and Not assessed, read whole by its page and its PDF. The tester's task
// for the sequence stays open: nothing of it was tested.
TEST_F(SequenceRun, PutOfARunWithoutCaseRunsStoresItNotAssessed) {
  site_.Assign("theo", "olivia", checkoutID());
  const auto out = call("PUT", "theo", {{"version", "2"}, {"seqProtocol", json(runListing({}))}});
  ASSERT_EQ(out.answer.status, 200) << out.answer.body;
  const auto runs = sequenceRuns();
  ASSERT_EQ(runs.size(), 1u);
  const std::string nr = std::to_string(runs[0].ProtocolNr);
  EXPECT_EQ(out.answer.headers.Get("savedProtocol").value_or(""), nr);
  EXPECT_EQ(runs[0].TestVersion, TestVersionID(checkoutID(), 2));
  EXPECT_EQ(runs[0].Result, test::NotAssessed);
  EXPECT_TRUE(runs[0].CaseExecutionProtocols.empty());
  EXPECT_EQ(runs[0].UserName, "Display theo");
  EXPECT_FALSE(taskDone("theo", "Checkout"));

  const std::string protocol = "/olivia/Shop/protocols/testsequences/Checkout/" + nr;
  const auto page = site_.Serve("GET", protocol, sessions_["theo"]);
  EXPECT_EQ(page.answer.status, 200) << page.log;
  EXPECT_THAT(page.answer.body, HasSubstr(R"(id="protocol-result">Not assessed</span>)"));
  const auto pdf = site_.Serve("POST", protocol + "/pdf", sessions_["theo"], "protocolNr=" + nr + "&testVersion=2");
  EXPECT_EQ(pdf.answer.status, 200) << pdf.log;
}

}  // namespace
}  // namespace vrn::web::handler::execution
