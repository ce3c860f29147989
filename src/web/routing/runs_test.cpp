// Runs as a browser sends them, through the real route table on a real
// database: a save sent twice stores the run once, protocol numbers count
// on per case whatever names it had, and a run goes on to its case or
// sequence when that is renamed during the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/jsonform/jsonform.h"
#include "web/handler/execution/run_testing.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::routing {
namespace {

namespace test = domain::test;
namespace runtest = handler::execution::runtest;
using runtest::attribute;
using runtest::Start;
using runtest::startOf;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::ProtocolID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;
using runtest::form;
using ::testing::HasSubstr;

using Fields = std::map<std::string, std::string>;

const ProjectID kShop{ActorID("alice"), "Shop"};
constexpr char kSmoke[] = "/alice/Shop/testsequences/Smoke/execute";

TestID caseID(const std::string& name) { return TestID(kShop, name, true); }
TestID sequenceID(const std::string& name) { return TestID(kShop, name, false); }
std::string caseRun(const std::string& name) { return "/alice/Shop/testcases/" + name + "/execute"; }

// alice owns the public project Shop, where bob is a tester. Login and
// Cart have one step each and the sequence Smoke runs both; Lone is in no
// sequence.
class Runs : public testing::Test {
 protected:
  void SetUp() override {
    handlertest::PageBasePath();
    site_.AddUser("alice", "pw");
    site_.AddUser("bob", "pw");
    auto p = domain::project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
    p.AddMember(ActorID("alice"), domain::project::RoleName("Owner"));
    p.AddMember(ActorID("bob"), domain::project::RoleName("Tester"));
    site_.AddProject(p);
    const test::Case login = addCase("Login");
    const test::Case cart = addCase("Cart");
    addCase("Lone");
    test::Sequence smoke = test::NewTestSequence("Smoke", "Both", {}, {}, {login, cart}, kShop);
    site_.AddSequence(smoke);
    alice_ = handlertest::Form(site_.SignIn("alice", "pw").Get("Cookie").value_or(""));
    bob_ = handlertest::Form(site_.SignIn("bob", "pw").Get("Cookie").value_or(""));
  }

  test::Case addCase(const std::string& name) {
    test::Case c;
    c.Name = name;
    c.Project = kShop;
    c.TestCaseVersions.push_back(runtest::version(1, c, {"Open " + name}));
    site_.AddCase(c);
    return *site_.Stores().cases.Get(c.ID());
  }

  handlertest::Outcome serve(const std::string& method, const std::string& target, const Fields& fields = {}) {
    return site_.Serve(method, target, alice_, form(fields));
  }
  handlertest::Outcome serveBob(const std::string& method, const std::string& target, const Fields& fields = {}) {
    return site_.Serve(method, target, bob_, form(fields));
  }

  Start startCase(const std::string& name) {
    const auto page = serve("GET", caseRun(name));
    EXPECT_EQ(page.answer.status, 200) << page.log;
    return startOf(page.answer.body);
  }
  Start bobStartsCase(const std::string& name) {
    const auto page = serveBob("GET", caseRun(name));
    EXPECT_EQ(page.answer.status, 200) << page.log;
    return startOf(page.answer.body);
  }

  // The save of a lone run of a one-step case, as its summary posts it.
  Fields caseSave(const Start& s) {
    return {{"caseProtocol", s.caseProtocol}, {"step", "2"}, {"duration", "{}"}, {"runID", s.runID},
            {"caseRow", s.caseRow}, {"fragment", "true"}};
  }

  // The sequence run up to the start page of its first case.
  Start startSequence() {
    const auto page = serve("GET", kSmoke);
    EXPECT_EQ(page.answer.status, 200) << page.log;
    const Start seq = startOf(page.answer.body);
    const auto first = serve("POST", kSmoke, sequencePost(seq, 0, 0));
    EXPECT_EQ(first.answer.status, 200) << first.answer.body << first.log;
    return startOf(first.answer.body);
  }

  // A post of the sequence run from the page s: the case at position c, step st.
  static Fields sequencePost(const Start& s, int c, int st) {
    return {{"case", std::to_string(c)}, {"step", std::to_string(st)}, {"duration", "{}"},
            {"isInSequenceExecution", "true"}, {"seqProtocol", s.seqProtocol}, {"caseProtocol", s.caseProtocol},
            {"runID", s.runID}, {"caseRow", s.caseRow}, {"sequenceRow", s.sequenceRow}, {"fragment", "true"}};
  }

  std::size_t caseRuns() { return site_.Stores().protocols.GetCaseExecutionProtocolsForProject(kShop).size(); }
  std::size_t sequenceRuns() {
    return site_.Stores().protocols.GetSequenceExecutionProtocolsForProject(kShop).size();
  }
  std::size_t comments() {
    return static_cast<std::size_t>(site_.Database().Engine().Query("SELECT COUNT(*) AS n FROM comment")[0].Int("n"));
  }
  std::vector<int> numbersOf(const std::string& name) {
    std::vector<int> out;
    for (const auto& p : site_.Stores().protocols.GetCaseExecutionProtocols(caseID(name))) out.push_back(p.ProtocolNr);
    return out;
  }

  handlertest::Site site_;
  Headers alice_, bob_;
};

// What a double click sends: the same save twice, one after the other or at
// once. Each row's save is stored once, and both sends are answered alike.
// Without a run id every send is stored, as before pages named their runs.
TEST_F(Runs, ASaveSentTwiceStoresOnce) {
  struct Save {
    std::string method, target;
    Fields fields;
  };
  struct Case {
    std::string name;
    std::function<Save()> save;              // made fresh for each round
    std::function<std::size_t()> count;      // what the save stores
    std::function<std::string(const handlertest::Outcome&)> answered;  // what the page goes on with
    std::size_t stored;                      // by the two sends
  };
  const auto location = [](const handlertest::Outcome& o) { return o.answer.headers.Get("Location").value_or(""); };
  const auto carried = [](const handlertest::Outcome& o) {
    return runtest::scriptJSON(o.answer.body, "execution-sequence-protocol") + attribute(o.answer.body, "data-run-id");
  };
  const auto savedHeader = [](const handlertest::Outcome& o) {
    return o.answer.headers.Get("savedProtocol").value_or("");
  };
  const auto body = [](const handlertest::Outcome& o) { return o.answer.body; };
  const auto commentForm = [&](const std::string& runID) {
    const auto page = serve("GET", "/alice/Shop/testcases/Lone/");
    EXPECT_EQ(page.answer.status, 200) << page.log;
    EXPECT_THAT(page.answer.body, HasSubstr(R"(<input type="hidden" name="runID" value=")"));
    const std::string made = attribute(page.answer.body.substr(page.answer.body.find("name=\"runID\"")), "value");
    EXPECT_EQ(made.size(), 32u);
    return Save{"PUT", "/alice/Shop/testcases/Lone/?fragment=true",
                {{"commentText", "Looks fine"}, {"runID", runID == "page" ? made : runID}}};
  };
  for (const auto& row : std::vector<Case>{
           {"a lone case run", [&] { return Save{"POST", caseRun("Lone"), caseSave(startCase("Lone"))}; },
            [&] { return caseRuns(); }, location, 1},
           {"a lone case run without a run id",
            [&] {
              Fields f = caseSave(startCase("Lone"));
              f.erase("runID");
              return Save{"POST", caseRun("Lone"), f};
            },
            [&] { return caseRuns(); }, location, 2},
           {"a case run inside a sequence run",
            [&] { return Save{"POST", kSmoke, sequencePost(startSequence(), 1, 2)}; }, [&] { return caseRuns(); },
            carried, 1},
           {"the sequence run",
            [&] {
              const Start first = startSequence();
              const auto second = serve("POST", kSmoke, sequencePost(first, 1, 2));
              Start cart = startOf(second.answer.body);
              const auto summary = serve("POST", kSmoke, sequencePost(cart, 2, 2));
              EXPECT_EQ(summary.answer.status, 200) << summary.answer.body;
              const Start end = startOf(summary.answer.body);
              EXPECT_EQ(end.runID, first.runID);
              return Save{"PUT", kSmoke,
                          {{"version", "1"}, {"seqProtocol", end.seqProtocol}, {"runID", end.runID},
                           {"sequenceRow", end.sequenceRow}, {"duration", "{}"}}};
            },
            [&] { return sequenceRuns(); }, savedHeader, 1},
           {"a comment", [&] { return commentForm("page"); }, [&] { return comments(); }, body, 1},
           {"a comment without a run id", [&] { return commentForm(""); }, [&] { return comments(); }, body, 2},
       }) {
    for (const bool atOnce : {false, true}) {
      SCOPED_TRACE(row.name + (atOnce ? ", at once" : ", one after the other"));
      const Save save = row.save();
      const std::size_t before = row.count();
      std::vector<handlertest::Outcome> outs(2);
      if (atOnce) {
        std::vector<platform::http::Result> results(2);
        handlertest::writes::AtOnce(2, [&](int i) {
          results[i] = site_.Call(save.method, save.target, alice_, form(save.fields));
        });
        for (int i = 0; i < 2; ++i) outs[i].answer = results[i];
      } else {
        for (auto& out : outs) out = serve(save.method, save.target, save.fields);
      }
      for (const auto& out : outs) EXPECT_LT(out.answer.status, 400) << out.answer.body << out.log;
      EXPECT_EQ(outs[0].answer.status, outs[1].answer.status);
      EXPECT_FALSE(row.answered(outs[0]).empty());
      // A run stored once is answered alike; two stored runs are two answers.
      EXPECT_EQ(row.answered(outs[0]) == row.answered(outs[1]), row.stored == 1);
      EXPECT_EQ(row.count(), before + row.stored);
    }
  }
}

TEST_F(Runs, ARunIDThatNoPageMadeIsRefused) {
  for (const std::string& bad : std::vector<std::string>{"1", "ABCDEF0123456789ABCDEF0123456789", std::string(32, 'g')}) {
    SCOPED_TRACE(bad);
    Fields f = caseSave(startCase("Lone"));
    f["runID"] = bad;
    EXPECT_EQ(serve("POST", caseRun("Lone"), f).answer.status, 400);
    EXPECT_EQ(serve("PUT", "/alice/Shop/testcases/Lone/?fragment=true", {{"commentText", "x"}, {"runID", bad}})
                  .answer.status,
              400);
  }
  // A run's id of the form its pages make but signed by none, and of the
  // unsigned form they made before.
  for (const std::string& bad : std::vector<std::string>{std::string(64, 'a'), std::string(32, 'a')}) {
    SCOPED_TRACE(bad);
    Fields f = caseSave(startCase("Lone"));
    f["runID"] = bad;
    EXPECT_EQ(serve("POST", caseRun("Lone"), f).answer.status, 400);
  }
  EXPECT_EQ(caseRuns(), 0u);
  EXPECT_EQ(comments(), 0u);
}

// A run id serves the user and the test its page was made for. Another
// member who sends it, before its run is stored or after, is refused and
// stores nothing, and is never answered with the other's run; nor does a
// run id serve another case than its page's.
TEST_F(Runs, ARunIDServesOnlyItsUserAndItsTest) {
  const Start bobs = bobStartsCase("Lone");
  Fields taken = caseSave(startCase("Lone"));
  taken["runID"] = bobs.runID;
  const auto refusedFirst = serve("POST", caseRun("Lone"), taken);
  EXPECT_EQ(refusedFirst.answer.status, 400) << refusedFirst.answer.body;
  EXPECT_TRUE(numbersOf("Lone").empty());

  const auto bobSaves = serveBob("POST", caseRun("Lone"), caseSave(bobs));
  ASSERT_EQ(bobSaves.answer.status, 303) << bobSaves.answer.body << bobSaves.log;
  const auto refusedAfter = serve("POST", caseRun("Lone"), taken);
  EXPECT_EQ(refusedAfter.answer.status, 400) << refusedAfter.answer.body;
  EXPECT_EQ(refusedAfter.answer.headers.Get("Location"), std::nullopt);
  EXPECT_EQ(numbersOf("Lone"), std::vector<int>{1});

  // alice's own run id of another case's page.
  Fields elsewhere = caseSave(startCase("Lone"));
  elsewhere["runID"] = startCase("Cart").runID;
  EXPECT_EQ(serve("POST", caseRun("Lone"), elsewhere).answer.status, 400);

  // bob's sequence run.
  Start smoke = startSequence();
  const auto bobsSequence = serveBob("GET", kSmoke);
  smoke.runID = startOf(bobsSequence.answer.body).runID;
  EXPECT_EQ(serve("POST", kSmoke, sequencePost(smoke, 1, 2)).answer.status, 400);
  EXPECT_EQ(caseRuns(), 1u);
  EXPECT_EQ(sequenceRuns(), 0u);
}

// A save whose address and protocol name one test while the row it posts
// names another of the project contradicts itself: it is refused and
// stores nothing, with or without a run id, and with the run id of the
// other test's page too.
TEST_F(Runs, ASaveThatContradictsItselfIsRefused) {
  const Start cart = startCase("Cart");
  test::Sequence other = test::NewTestSequence("Other", "Lone alone", {}, {}, {*site_.Stores().cases.Get(caseID("Lone"))}, kShop);
  site_.AddSequence(other);
  const std::string otherRow = std::to_string(site_.Stores().sequences.Get(sequenceID("Other"))->Id);
  struct Case {
    std::string name;
    std::function<std::pair<std::string, Fields>()> post;  // target and fields
  };
  for (const auto& row : std::vector<Case>{
           {"a lone run, the row of another case",
            [&] {
              Fields f = caseSave(startCase("Lone"));
              f["caseRow"] = cart.caseRow;
              return std::pair{caseRun("Lone"), f};
            }},
           {"a lone run, the row of another case and no run id",
            [&] {
              Fields f = caseSave(startCase("Lone"));
              f["caseRow"] = cart.caseRow;
              f.erase("runID");
              return std::pair{caseRun("Lone"), f};
            }},
           {"a lone run, the row and run id of another case's page",
            [&] {
              Fields f = caseSave(startCase("Lone"));
              f["caseRow"] = cart.caseRow;
              f["runID"] = cart.runID;
              return std::pair{caseRun("Lone"), f};
            }},
           {"a case inside a sequence run, the row of another case",
            [&] {
              Fields f = sequencePost(startSequence(), 1, 2);
              f["caseRow"] = cart.caseRow;
              return std::pair{std::string(kSmoke), f};
            }},
           {"a sequence run, the row of another sequence",
            [&] {
              const Start first = startSequence();
              const auto second = serve("POST", kSmoke, sequencePost(first, 1, 2));
              const auto summary = serve("POST", kSmoke, sequencePost(startOf(second.answer.body), 2, 2));
              const Start end = startOf(summary.answer.body);
              return std::pair{std::string(kSmoke), Fields{{"version", "1"}, {"seqProtocol", end.seqProtocol},
                                                           {"runID", end.runID}, {"sequenceRow", otherRow},
                                                           {"duration", "{}"}}};
            }},
       }) {
    SCOPED_TRACE(row.name);
    const auto [target, fields] = row.post();
    const std::size_t cases = caseRuns(), sequences = sequenceRuns();
    const std::string method = fields.count("seqProtocol") && !fields.count("caseProtocol") ? "PUT" : "POST";
    const auto out = serve(method, target, fields);
    EXPECT_EQ(out.answer.status, 400) << out.answer.body << out.log;
    EXPECT_EQ(caseRuns(), cases);
    EXPECT_EQ(sequenceRuns(), sequences);
  }
  EXPECT_TRUE(numbersOf("Lone").empty());
}

// The next run of a case is numbered one above its highest stored number,
// whatever names the case had since: after a rename away and back, and
// when it takes the name of a case deleted meanwhile.
TEST_F(Runs, NumbersCountOnPerCaseThroughRenames) {
  const auto run = [&](const std::string& name) {
    const auto out = serve("POST", caseRun(name), caseSave(startCase(name)));
    EXPECT_EQ(out.answer.status, 303) << out.answer.body << out.log;
  };
  auto cases = site_.Stores().cases;
  struct Case {
    std::string name;
    std::function<std::string()> steps;  // the runs and renames; gives the case to read the numbers of
    std::vector<int> numbers;
  };
  for (const auto& row : std::vector<Case>{
           {"renamed away and back",
            [&] {
              addCase("Back");
              run("Back");
              cases.Rename(caseID("Back"), caseID("Away"));
              run("Away");
              cases.Rename(caseID("Away"), caseID("Back"));
              run("Back");
              return "Back";
            },
            {1, 2, 3}},
           {"the name of a case deleted meanwhile",
            [&] {
              addCase("Old");
              addCase("New");
              run("Old");
              run("New");
              run("New");
              cases.Delete(*cases.Get(caseID("Old")));
              cases.Rename(caseID("New"), caseID("Old"));
              run("Old");
              return "Old";
            },
            {1, 2, 3}},
       }) {
    SCOPED_TRACE(row.name);
    const std::string name = row.steps();
    EXPECT_EQ(numbersOf(name), row.numbers);
  }
}

// A case renamed while it runs: the run's posts still go to the address its
// pages were made with, and reach the case by its row id; the save lands on
// the case's page under its new name. Another case that takes the old name
// meanwhile gets nothing.
TEST_F(Runs, ALoneRunGoesOnToItsRenamedCase) {
  auto cases = site_.Stores().cases;
  const Start start = startCase("Lone");
  cases.Rename(caseID("Lone"), caseID("Lone run"));
  addCase("Lone");  // the old name, taken by another case

  Fields step = caseSave(start);
  step["step"] = "0";
  const auto stepPage = serve("POST", caseRun("Lone"), step);
  ASSERT_EQ(stepPage.answer.status, 200) << stepPage.answer.body << stepPage.log;
  EXPECT_EQ(attribute(stepPage.answer.body, "data-test"), "Lone run");

  const auto saved = serve("POST", caseRun("Lone"), caseSave(start));
  ASSERT_EQ(saved.answer.status, 303) << saved.answer.body << saved.log;
  EXPECT_EQ(saved.answer.headers.Get("Location").value_or(""),
            "/alice/Shop/testcases/Lone%20run/?fragment=true&saved=1");
  EXPECT_EQ(numbersOf("Lone run"), std::vector<int>{1});
  EXPECT_TRUE(numbersOf("Lone").empty());

  // A page that names no row reaches the case by its address alone.
  Fields unnamed = caseSave(startCase("Lone run"));
  unnamed.erase("caseRow");
  EXPECT_EQ(serve("POST", caseRun("Lone%20run"), unnamed).answer.status, 303);
  EXPECT_EQ(serve("POST", caseRun("Gone"), unnamed).answer.status, 404);
  EXPECT_EQ(numbersOf("Lone run"), (std::vector<int>{1, 2}));
}

// A test of the run renamed by another request after the save's checks and
// just before its write: the write finds the test by the row the run was
// made for, inside its own transaction, and stores the run there.
TEST_F(Runs, ASaveLandsOnItsTestRenamedJustBeforeTheWrite) {
  auto cases = site_.Stores().cases;
  auto sequences = site_.Stores().sequences;
  struct Save {
    std::string method, target;
    Fields fields;
  };
  // The save of the whole Smoke run, both case runs stored.
  const auto smokeSave = [&] {
    const auto cart = serve("POST", kSmoke, sequencePost(startSequence(), 1, 2));
    const auto summary = serve("POST", kSmoke, sequencePost(startOf(cart.answer.body), 2, 2));
    EXPECT_EQ(summary.answer.status, 200) << summary.answer.body;
    const Start end = startOf(summary.answer.body);
    return Save{"PUT", kSmoke,
                {{"version", "1"}, {"seqProtocol", end.seqProtocol}, {"runID", end.runID},
                 {"sequenceRow", end.sequenceRow}, {"duration", "{}"}}};
  };
  struct Case {
    std::string name;
    std::function<Save()> save;
    TestID from, to;  // the rename
    int status;
    std::function<std::size_t()> stored;  // the runs stored where the save should land, under the names after the rename
  };
  const auto rename = [&](const TestID& from, const TestID& to) {
    if (from.IsCase()) {
      cases.Rename(from, to);
    } else {
      sequences.Rename(from, to);
    }
  };
  const auto smokeRuns = [&](const std::string& name) {
    return [&, name] { return site_.Stores().protocols.GetSequenceExecutionProtocols(sequenceID(name)).size(); };
  };
  for (const auto& row : std::vector<Case>{
           {"a lone case run", [&] { return Save{"POST", caseRun("Lone"), caseSave(startCase("Lone"))}; },
            caseID("Lone"), caseID("Lone run"), 303, [&] { return numbersOf("Lone run").size(); }},
           {"a case run inside a sequence run",
            [&] { return Save{"POST", kSmoke, sequencePost(startSequence(), 1, 2)}; }, caseID("Login"),
            caseID("Sign in"), 200, [&] { return numbersOf("Sign in").size(); }},
           {"the sequence run", smokeSave, sequenceID("Smoke"), sequenceID("Smoke test"), 200,
            smokeRuns("Smoke test")},
           {"the sequence run, a case it ran renamed", smokeSave, caseID("Cart"), caseID("Basket"), 200,
            smokeRuns("Smoke")},
       }) {
    SCOPED_TRACE(row.name);
    const Save save = row.save();
    const std::size_t before = row.stored();
    bool renamed = false;
    site_.BeforeWrites([&] {
      if (!std::exchange(renamed, true)) rename(row.from, row.to);
    });
    const auto out = serve(save.method, save.target, save.fields);
    site_.BeforeWrites(nullptr);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body << out.log;
    EXPECT_EQ(row.stored(), before + 1);
    rename(row.to, row.from);
  }
}

// A case of a sequence run renamed after its run was stored, another while
// it runs, and the sequence itself before its save: the run is stored
// whole, under the names the tests have now.
TEST_F(Runs, ASequenceRunGoesOnThroughRenames) {
  auto cases = site_.Stores().cases;
  const Start login = startSequence();
  const auto cartPage = serve("POST", kSmoke, sequencePost(login, 1, 2));
  ASSERT_EQ(cartPage.answer.status, 200) << cartPage.answer.body;
  const Start cart = startOf(cartPage.answer.body);
  cases.Rename(caseID("Login"), caseID("Sign in"));  // stored already
  cases.Rename(caseID("Cart"), caseID("Basket"));    // under way

  const auto summary = serve("POST", kSmoke, sequencePost(cart, 2, 2));
  ASSERT_EQ(summary.answer.status, 200) << summary.answer.body << summary.log;
  const Start end = startOf(summary.answer.body);
  const auto listed = platform::jsonform::Read<test::SequenceExecutionProtocol>(end.seqProtocol);
  EXPECT_EQ(listed.CaseExecutionProtocols,
            (std::vector<ProtocolID>{ProtocolID(TestVersionID(caseID("Sign in"), 1), 1),
                                     ProtocolID(TestVersionID(caseID("Basket"), 1), 1)}));
  EXPECT_THAT(summary.answer.body, HasSubstr("data-cell=\"case\" data-label=\"Test case\">Basket</td>"));

  site_.Stores().sequences.Rename(sequenceID("Smoke"), sequenceID("Smoke test"));
  const auto put = serve("PUT", kSmoke,
                         {{"version", "1"}, {"seqProtocol", end.seqProtocol}, {"runID", end.runID},
                          {"sequenceRow", end.sequenceRow}, {"duration", "{}"}});
  ASSERT_EQ(put.answer.status, 200) << put.answer.body << put.log;
  const auto stored = site_.Stores().protocols.GetSequenceExecutionProtocols(sequenceID("Smoke test"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].CaseExecutionProtocols, listed.CaseExecutionProtocols);

  const auto done = serve("POST", kSmoke, {{"case", "0"}, {"step", "1"}, {"version", "1"}, {"sequenceRow", end.sequenceRow}});
  EXPECT_EQ(done.answer.status, 303);
  EXPECT_EQ(done.answer.headers.Get("Location").value_or(""), "/alice/Shop/testsequences/Smoke%20test?fragment=true");
}

}  // namespace
}  // namespace vrn::web::routing
