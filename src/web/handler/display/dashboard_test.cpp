// The dashboard through the real route table over a real database
// (web/handlertest/results), and over a fake store that fails on demand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "web/handler/display/display.h"
#include "web/handlertest/results/results.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler::display {
namespace {

using namespace handlertest::results;  // NOLINT: the fixture's names
using ::testing::HasSubstr;

// Per variant and kind, each row as "name: cell cell ...", a cell as its
// result number and, after "@", its link.
std::map<std::string, std::vector<std::string>> tablesOf(const std::string& body) {
  std::map<std::string, std::vector<std::string>> out;
  // The lazy [\s\S]*? ends a view at its first closing tag and, unlike a dot, also crosses line
  // breaks. A pending view matches this pattern too, but its body is empty, so it adds no table to
  // the result.
  const std::regex view(R"re(<section class="vrn-dashboard-view" data-variant="([^"]*)"[^>]*>([\s\S]*?)</section>)re");
  const std::regex table(R"re(<table[^>]*data-kind="([^"]*)">([\s\S]*?)</table>)re");
  const std::regex row(R"re(<tr><th scope="row"><a href="[^"]*"[^>]*>([^<]*)</a></th>([\s\S]*?)</tr>)re");
  // The link is an optional group right behind the cell's opening tag: a cell without a run still
  // matches and leaves group 2 unmatched. The result is a single digit, which is enough for the
  // numbers 0 to 4.
  const std::regex cell(R"re(<td class="vrn-result-cell" data-result="(\d)">(?:<a href="([^"]*)")?)re");
  for (auto v = std::sregex_iterator(body.begin(), body.end(), view); v != std::sregex_iterator(); ++v) {
    // The inner iterators keep pointing into the string they search, so each captured part is
    // first copied into a named string that outlives its loop.
    const std::string viewBody = (*v)[2];
    for (auto t = std::sregex_iterator(viewBody.begin(), viewBody.end(), table); t != std::sregex_iterator(); ++t) {
      // Indexing creates the entry even when the table turns out to have no rows, so an empty
      // table shows up as a key with an empty list and not as a missing key. A key reads like "x
      // testcases".
      auto& rows = out[(*v)[1].str() + " " + (*t)[1].str()];
      const std::string tableBody = (*t)[2];
      for (auto r = std::sregex_iterator(tableBody.begin(), tableBody.end(), row); r != std::sregex_iterator(); ++r) {
        std::string line = (*r)[1].str() + ":";
        const std::string cells = (*r)[2];
        for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c) {
          // Without the test of matched, a cell that has no link would still get the "@". The row
          // of a test that passed on v1, has no run on v2 and does not apply to v3 becomes "Login:
          // 1@../protocols/testcases/Login/2 0 4".
          line += " " + (*c)[1].str() + ((*c)[2].matched ? "@" + (*c)[2].str() : "");
        }
        rows.push_back(line);
      }
    }
  }
  return out;
}

// The variants whose views a page leaves for its script to fetch.
std::vector<std::string> pendingOf(const std::string& body) {
  std::vector<std::string> out;
  // This pattern is strict on purpose of the count: the attributes must come in this order and the
  // section must be empty. A view that is hidden but already carries rows is not pending.
  const std::regex pending(R"re(<section class="vrn-dashboard-view" data-variant="([^"]*)" hidden data-pending></section>)re");
  for (auto p = std::sregex_iterator(body.begin(), body.end(), pending); p != std::sregex_iterator(); ++p) {
    out.push_back((*p)[1]);
  }
  return out;
}

// The Results base supplies the stored projects and runs, the requests through Get and the
// database engine; this class only adds the reading of several pages as one.
class DashboardPage : public testing::Test, public Results {
 protected:
  // The tables of every variant: the page's own and those of the pages that
  // its script fetches for its pending views.
  std::map<std::string, std::vector<std::string>> allTables(const std::string& user, const std::string& path) const {
    // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and so
    // cannot stand in a function that returns one.
    const auto out = Get(user, path);
    EXPECT_EQ(out.answer.status, 200) << out.log;
    auto tables = tablesOf(out.answer.body);
    for (const std::string& variant : pendingOf(out.answer.body)) {
      // The variant goes into the address unescaped, which works for plain names such as x and y;
      // a name with a space or an ampersand would need escaping first.
      const auto other = Get(user, path + "?variant=" + variant);
      EXPECT_EQ(other.answer.status, 200) << other.log;
      // merge keeps an entry that is already there. The keys begin with the variant's name, so
      // pages of different variants do not collide; if a fetched page wrongly showed the first
      // variant again, its tables would be dropped and the expected ones would be missing.
      tables.merge(tablesOf(other.answer.body));
    }
    return tables;
  }
};

TEST_F(DashboardPage, EveryCellShowsTheNewestResultAndLinksToItsRun) {
  const auto out = Get("theo", "/olivia/Internal/dashboard/");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  // Results: 0 not assessed, 1 pass, 2 partially successful, 3 fail, 4 not applicable.
  EXPECT_EQ(allTables("theo", "/olivia/Internal/dashboard/"),
            (std::map<std::string, std::vector<std::string>>{
                {"x testcases", {"Login: 1@../protocols/testcases/Login/2 0 4", "Logout: 4 4 4"}},
                {"x testsequences", {"Checkout: 4 4 4", "Hollow: 4 4 4"}},
                {"y testcases", {"Login: 2@../protocols/testcases/Login/3 4 4", "Logout: 3@../protocols/testcases/Logout/1 4 4"}},
                {"y testsequences", {"Checkout: 0 4 4", "Hollow: 4 4 4"}},
            }));
  // The headers pin the column order that the row strings rely on: the handler sorts the SUT
  // versions by name, so the first cell of a row is v1 and the last v3.
  EXPECT_THAT(out.answer.body, HasSubstr("<th scope=\"col\">v1</th><th scope=\"col\">v2</th><th scope=\"col\">v3</th>"));
  EXPECT_THAT(out.answer.body, HasSubstr("<option value=\"x\" selected>x</option>"));
  EXPECT_THAT(out.answer.body, HasSubstr("<option value=\"y\">y</option>"));
}

// A page holds the tables of one variant: the first, or the one its address
// names; each other variant's view waits, empty, for the script.
TEST_F(DashboardPage, APageHoldsTheTablesOfTheChosenVariant) {
  struct Case {
    std::string query, shown, pending;
  };
  // The last case names a variant the project lacks. The handler then shows the first one, so
  // "?variant=z" gives the same page as no query at all: x shown, y pending.
  for (const auto& [query, shown, pending] : std::vector<Case>{
           {"", "x", "y"}, {"?variant=y", "y", "x"}, {"?variant=x", "x", "y"}, {"?variant=z", "x", "y"}}) {
    SCOPED_TRACE(query);
    const auto out = Get("theo", "/olivia/Internal/dashboard/" + query);
    ASSERT_EQ(out.answer.status, 200) << out.log;
    std::vector<std::string> kinds;
    // tablesOf returns an ordered map, so the kinds arrive sorted, with "testcases" before
    // "testsequences", wherever the tables stand on the page.
    for (const auto& [kind, rows] : tablesOf(out.answer.body)) kinds.push_back(kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{shown + " testcases", shown + " testsequences"}));
    EXPECT_EQ(pendingOf(out.answer.body), std::vector<std::string>{pending});
    EXPECT_THAT(out.answer.body, HasSubstr("<option value=\"" + shown + "\" selected>"));
  }
}

TEST_F(DashboardPage, ASequenceRunLinksToItsProtocol) {
  // Logout's newest version now applies to v1/x as well, so Checkout does.
  test::Case logout = *store::CasesSQL(engine()).Get(TestID(ProjectID(ActorID("olivia"), "Public"), "Logout", true));
  // Versions are kept newest first, so the copy of the front version becomes version 2 and has to
  // be inserted at the front again to count as the newest.
  test::CaseVersion next = logout.TestCaseVersions.front();
  next.VersionNr = 2;
  next.Versions = {{"v1", Sut("v1", {"x", "y"})}};
  logout.TestCaseVersions.insert(logout.TestCaseVersions.begin(), next);
  store::CasesSQL(engine()).Add(logout);

  const auto tables = tablesOf(Get("", "/olivia/Public/dashboard/").answer.body);
  // Before the change Checkout had no cell for v1 with x, as Logout did not list that variant. Now
  // the column applies and the stored run 1 gives it a pass.
  EXPECT_EQ(tables.at("x testsequences"),
            (std::vector<std::string>{"Checkout: 1@../protocols/testsequences/Checkout/1 4 4", "Hollow: 4 4 4"}));
}

// A sequence run that lost one of its case runs (a database damaged by
// hand) cannot be shown: its cell falls back to the newest run that can.
TEST_F(DashboardPage, ASequenceRunThatIsNotWholeLeavesTheTable) {
  const ProjectID shop(ActorID("olivia"), "Public");
  test::Case login = *store::CasesSQL(engine()).Get(TestID(shop, "Login", true));
  test::Case logout = *store::CasesSQL(engine()).Get(TestID(shop, "Logout", true));
  test::CaseVersion next = logout.TestCaseVersions.front();
  next.VersionNr = 2;
  next.Versions = {{"v1", Sut("v1", {"x", "y"})}};
  logout.TestCaseVersions.insert(logout.TestCaseVersions.begin(), next);
  store::CasesSQL(engine()).Add(logout);

  // Checkout 2: whole, a day before Checkout 1, failed.
  const auto protocols = site.Stores().protocols;
  // This run has the higher number but the earlier date. It tells apart a table that picks the
  // newest run by date from one that picks it by number.
  test::SequenceExecutionProtocol failed;
  failed.TestVersion = TestVersionID(TestID(shop, "Checkout", false), 1);
  failed.ProtocolNr = 2;
  failed.Result = test::Fail;
  failed.SUTVersion = "v1";
  failed.SUTVariant = "x";
  failed.ExecutionDate = Day(5);
  failed.UserName = "Display olivia";
  // Each tuple is a case, the version it ran in and the number of its run. The case runs are
  // stored before the sequence run that lists their IDs, so the sequence run is whole when it is
  // added.
  for (const auto& [c, version, nr] : std::vector<std::tuple<test::Case, int, int>>{{login, 3, 5}, {logout, 2, 3}}) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(c.ID(), version);
    p.ProtocolNr = nr;
    p.SUTVersion = "v1";
    p.SUTVariant = "x";
    p.ExecutionDate = Day(5);
    p.Result = test::Fail;
    protocols.AddCaseProtocol(p, {});
    failed.CaseExecutionProtocols.push_back(p.ID());
  }
  protocols.AddSequenceProtocol(failed, {});
  const auto whole = tablesOf(Get("", "/olivia/Public/dashboard/").answer.body);
  // The older failure changes nothing yet: the cell still shows the pass of run 1, although run 2
  // was added later.
  EXPECT_EQ(whole.at("x testsequences"),
            (std::vector<std::string>{"Checkout: 1@../protocols/testsequences/Checkout/1 4 4", "Hollow: 4 4 4"}));

  // Checkout 1, the newest, loses its run of Logout.
  engine().Exec(
      "DELETE FROM test_case_protocols WHERE protocol_nr = 2 AND test_case = "
      "(SELECT c.id FROM test_cases c JOIN projects p ON p.id = c.project_id WHERE c.name = 'Logout' AND p.name = ?)",
      {shop.Project()});
  const auto out = Get("", "/olivia/Public/dashboard/");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  // With run 1 no longer whole, the cell turns from a pass to the failure of run 2, and its link
  // moves along with the result.
  EXPECT_EQ(tablesOf(out.answer.body).at("x testsequences"),
            (std::vector<std::string>{"Checkout: 3@../protocols/testsequences/Checkout/2 4 4", "Hollow: 4 4 4"}));
  // The run's own page agrees with the table: the broken run answers 404, while the one the cell
  // now links to opens.
  EXPECT_EQ(Get("", "/olivia/Public/protocols/testsequences/Checkout/1").answer.status, 404);
  EXPECT_EQ(Get("", "/olivia/Public/protocols/testsequences/Checkout/2").answer.status, 200);
}

TEST_F(DashboardPage, AFragmentIsTheTableAlone) {
  const auto out = Get("olivia", "/olivia/Public/dashboard/?fragment=true");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  EXPECT_THAT(out.answer.body, ::testing::Not(HasSubstr("id=\"project-tabs\"")));
  const auto kinds = [](const std::string& body) {
    std::vector<std::string> out;
    for (const auto& [kind, rows] : tablesOf(body)) out.push_back(kind);
    return out;
  };
  EXPECT_EQ(kinds(out.answer.body), (std::vector<std::string>{"x testcases", "x testsequences"}));
  EXPECT_EQ(kinds(Get("olivia", "/olivia/Public/dashboard/?fragment=true&variant=y").answer.body),
            (std::vector<std::string>{"y testcases", "y testsequences"}));
}

// What the dashboard reads, failing where told.
class FakeDashboard : public DashboardStore {
 public:
  std::optional<domain::project::Project> GetProject(const ProjectID&) const override {
    // The failure is tested before the missing project, so a store set to both throws and does not
    // report the project as gone.
    check("project");
    if (gone) return std::nullopt;
    auto p = domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public);
    // The handler reads tests and runs only for the variant it shows. With no variant here, none
    // of the four list reads would happen and their failures could not be provoked.
    p.EditVersions() = {{"v1", Sut("v1", {"x"})}};
    return p;
  }
  std::vector<domain::dashboard::VariantHead> CaseHeads(const ProjectID&, const std::string&) const override {
    check("cases");
    return {};
  }
  std::vector<domain::dashboard::VariantHead> SequenceHeads(const ProjectID&, const std::string&) const override {
    check("sequences");
    return {};
  }
  std::vector<domain::dashboard::NewestRun> NewestCaseRuns(const ProjectID&, const std::string&) const override {
    check("case runs");
    return {};
  }
  std::vector<domain::dashboard::NewestRun> NewestSequenceRuns(const ProjectID&, const std::string&) const override {
    check("sequence runs");
    return {};
  }

  // Holds the name of the read that throws, spelled as in the calls to check. Empty matches none
  // of them, so all reads succeed.
  std::string failing;
  bool gone = false;

 private:
  void check(const std::string& read) const {
    if (read == failing) throw std::runtime_error("database is locked");
  }
};

handlertest::Outcome serveDashboard(const std::shared_ptr<FakeDashboard>& store) {
  // The handler takes only the ID from this project and reads the project again through the store.
  // That second read is what the fake can fail or answer with nothing.
  auto p = std::make_shared<domain::project::Project>(
      domain::project::NewProject("Shop", ActorID("alice"), "", domain::visibility::Public));
  const platform::http::Handler page = DashboardGet(store);
  handlertest::PageBasePath();
  return handlertest::Serve(
      [&](platform::http::Answer& w, platform::http::Request& r) {
        // This stands in for the middleware that loads the project, so it must run before the page
        // handler, which expects the project in the request's context.
        middleware::AddToContext(r, middleware::ProjectKey(), p);
        page(w, r);
      },
      "GET", "/alice/Shop/dashboard/");
}

TEST(DashboardReads, AFailingReadIsNeverAnEmptyTable) {
  struct Case {
    std::string failing;
    bool gone;
    int status;
    std::string title;
  };
  // A read that throws and a project that is absent are different answers: 500 for the first, 404
  // for the second. An empty title stands for a page that is no error page, and the apostrophe is
  // compared in its HTML-escaped form.
  for (const auto& [failing, gone, status, title] : std::vector<Case>{
           {"", false, 200, ""},
           {"project", false, 500, "Not yet recognized error!"},
           {"case runs", false, 500, "Not yet recognized error!"},
           {"sequence runs", false, 500, "Not yet recognized error!"},
           {"cases", false, 500, "Not yet recognized error!"},
           {"sequences", false, 500, "Not yet recognized error!"},
           {"", true, 404, "The project you requested doesn&#39;t exist."},
       }) {
    SCOPED_TRACE(failing + (gone ? "gone" : ""));
    const auto store = std::make_shared<FakeDashboard>();
    store->failing = failing;
    store->gone = gone;
    const auto out = serveDashboard(store);
    EXPECT_EQ(out.answer.status, status);
    EXPECT_EQ(handlertest::PageTitle(out.answer), title);
  }
}

}  // namespace
}  // namespace vrn::web::handler::display
