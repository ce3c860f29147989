// The print views and who may open them, through the real route table over a
// real database (the protocol pages' fixture of the display package).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "web/handlertest/handlertest.h"
#include "web/handlertest/results/results.h"

namespace vrn::web::handler::printing {
namespace {

using namespace handlertest::results;  // NOLINT: the fixture's names
using ::testing::HasSubstr;
using ::testing::Not;

// Results supplies site and Get, whose first argument is the user's name, empty for a visitor.
class PrintViews : public testing::Test, public Results {
 protected:
  // A GET with cookies of the page's own, as the browser sends them.
  handlertest::Outcome GetWithCookies(const std::string& target, const std::string& cookies) const {
    // No user is named in this request, so a target reached through it has to be open to visitors,
    // as olivia's Public project is.
    return site.Serve("GET", target, {{"Host", "vrn.test"}, {"Cookie", cookies}});
  }
};

// The text of the element with the id, tags stripped and blanks joined.
std::string text(const std::string& body, const std::string& id) {
  // The id goes into the pattern unescaped, so it must hold no regex characters. The lazy group
  // ends at the first closing tag of the listed kinds, which need not be the element's own: a span
  // inside a p would cut the text short at </span>.
  std::smatch m;
  if (!std::regex_search(body, m, std::regex("id=\"" + id + "\"[^>]*>([\\s\\S]*?)</(?:dd|h1|h2|span|p|div)>"))) {
    // A marker instead of "" keeps a missing element apart from an empty one; the cookie test
    // expects "" from an element that is there.
    return "(none)";
  }
  // Each tag becomes a blank rather than nothing, so that words parted only by markup do not run
  // together. Joining the blanks next leaves at most one at either end, which is all the last step
  // has to strip.
  std::string t = std::regex_replace(m[1].str(), std::regex("<[^>]*>"), " ");
  t = std::regex_replace(t, std::regex("\\s+"), " ");
  return std::regex_replace(t, std::regex("^ | $"), "");
}

// Gives the attribute's values in page order, still HTML-escaped. A row counts only if the
// attribute comes first in its tr, one blank after the name.
std::vector<std::string> rowsOf(const std::string& body, const std::string& attribute) {
  std::vector<std::string> out;
  // The iterator keeps a pointer to the regex, so the regex needs a name and has to outlive the
  // loop.
  const std::regex row("<tr " + attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Paths below a project. Login and Checkout must exist in every project they are tried on, or a
// 404 would hide the answer under test.
const std::vector<std::string> kPrintPaths = {
    "/testcases/print",        "/testcases/Login/print",        "/testsequences/print",
    "/testsequences/Checkout/print", "/protocols/print",      "/protocols/testcases/print",
    "/protocols/testsequences/print",
};

TEST_F(PrintViews, PermissionsByRoleAndVisibility) {
  // Each row of the shared table is crossed with all the paths, which holds every print view to
  // the same access rule as reading the project.
  for (const auto& [user, project, status] : handlertest::ProjectReadAccess()) {
    for (const std::string& path : kPrintPaths) {
      const std::string target = "/olivia/" + project + path;
      SCOPED_TRACE((user.empty() ? "a visitor" : user) + " " + target);
      const auto out = Get(user, target);
      EXPECT_EQ(out.answer.status, status) << out.log;
      if (status == 403) {
        EXPECT_EQ(handlertest::PageTitle(out.answer), "Unauthorized");
      }
    }
  }
}

TEST_F(PrintViews, TheTestViewsPrintInThePrintFrameAndTheProtocolViewsInTheProjectFrame) {
  const std::string token = site.Stores().projects.Get(ProjectID(ActorID("olivia"), "Public"))->Token;
  // An empty token would be found in every page and fail the search below for the wrong reason.
  ASSERT_EQ(token.size(), 32u);
  for (const std::string& path : kPrintPaths) {
    SCOPED_TRACE(path);
    const auto full = Get("olivia", "/olivia/Public" + path);
    ASSERT_EQ(full.answer.status, 200) << full.log;
    // The closing slash belongs to the prefix; "/protocols/print" matches it too, so three of the
    // paths count as protocol views.
    const bool protocols = path.starts_with("/protocols/");
    // Comparing the search result with a bool checks both directions: each page has its own frame
    // and lacks the other one.
    EXPECT_EQ(full.answer.body.find("class=\"print-page\"") != std::string::npos, !protocols);
    EXPECT_EQ(full.answer.body.find("id=\"project-tabs\"") != std::string::npos, protocols);
    EXPECT_THAT(full.answer.body, HasSubstr("<!DOCTYPE html>"));
    EXPECT_THAT(full.answer.body, Not(HasSubstr(token)));

    // As a fragment, a view comes without either frame, whichever it has as a full page.
    const auto fragment = Get("olivia", "/olivia/Public" + path + "?fragment=true");
    ASSERT_EQ(fragment.answer.status, 200) << fragment.log;
    EXPECT_THAT(fragment.answer.body, Not(HasSubstr("<!DOCTYPE html>")));
    EXPECT_THAT(fragment.answer.body, Not(HasSubstr("id=\"project-tabs\"")));
    EXPECT_THAT(fragment.answer.body, Not(HasSubstr("print-page")));
  }
}

TEST_F(PrintViews, ListsShowCasesWithAVersionAndEverySequence) {
  const auto cases = Get("theo", "/olivia/Private/testcases/print");
  ASSERT_EQ(cases.answer.status, 200) << cases.log;
  // The comparison is exact: an additional row, such as a case without a version, fails it just as
  // a wrong order does.
  EXPECT_EQ(rowsOf(cases.answer.body, "data-test"), (std::vector<std::string>{"Login", "Logout"}));
  const auto sequences = Get("theo", "/olivia/Private/testsequences/print");
  ASSERT_EQ(sequences.answer.status, 200) << sequences.log;
  // Hollow has no version, and is listed all the same.
  EXPECT_EQ(rowsOf(sequences.answer.body, "data-test"), (std::vector<std::string>{"Checkout", "Hollow"}));
}

TEST_F(PrintViews, ACaseShowsTheSelectedVersion) {
  struct Case {
    std::string query;
    int status;
    std::string version;
    int steps;
  };
  // Without a query the newest version, 3, is shown. Version n of Login has n + 1 steps, so the
  // step count proves that the steps belong to the version named. 0 and 4 lie just outside the
  // stored 1 to 3, and x is no number.
  for (const auto& [query, status, version, steps] : std::vector<Case>{
           {"", 200, "3", 4}, {"?version=1", 200, "1", 2}, {"?version=2", 200, "2", 3},
           {"?version=0", 400, "", 0}, {"?version=4", 400, "", 0}, {"?version=x", 400, "", 0}}) {
    SCOPED_TRACE(query);
    const auto out = Get("olivia", "/olivia/Public/testcases/Login/print" + query);
    EXPECT_EQ(out.answer.status, status);
    // A refusal is known by its title; its page has none of the elements read below.
    if (status != 200) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), "Invalid testcase version.");
      continue;
    }
    EXPECT_EQ(text(out.answer.body, "print-version"), version);
    EXPECT_EQ(text(out.answer.body, "print-description"), "Login version " + version);
    const std::regex step("<tr data-step>");
    // The distance between the first match and the end iterator is the number of step rows.
    EXPECT_EQ(std::distance(std::sregex_iterator(out.answer.body.begin(), out.answer.body.end(), step),
                            std::sregex_iterator()),
              steps);
  }
  EXPECT_EQ(handlertest::PageTitle(Get("olivia", "/olivia/Public/testsequences/Checkout/print?version=2").answer),
            "Invalid test sequence version.");
}

TEST_F(PrintViews, TheEstimatedDurationIsSplitIntoHoursMinutesAndSeconds) {
  // Hours are not carried over into days: 26 h 5 min 7 s is 93907 s, which gives 26 whole hours,
  // then 5 minutes of the remaining 307 s, then 7 s.
  const ProjectID project(ActorID("olivia"), "Public");
  test::Case long_;
  long_.Name = "Marathon";
  long_.Project = project;
  long_.TestCaseVersions.push_back(test::NewTestCaseVersion(1, false, "first", "Long", {}, {},
                                                            NewDuration(26, 5, 7), long_.ID()));
  // The case goes straight into the store, so the page has to read it back from there.
  site.Stores().cases.Add(long_);
  const auto out = Get("olivia", "/olivia/Public/testcases/Marathon/print");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  EXPECT_EQ(text(out.answer.body, "print-duration"), "26 h 5 min 7 s");
}

TEST_F(PrintViews, ASequenceShowsItsCasesWithTheirSteps) {
  const auto out = Get("mia", "/olivia/Internal/testsequences/Checkout/print");
  ASSERT_EQ(out.answer.status, 200) << out.log;
  const std::string& body = out.answer.body;
  EXPECT_THAT(body, HasSubstr("data-case=\"Login\""));
  EXPECT_THAT(body, HasSubstr("data-case=\"Logout\""));
  // The two checks above are needed for this one: a missing Logout gives npos, the largest
  // position, and would pass here.
  EXPECT_LT(body.find("data-case=\"Login\""), body.find("data-case=\"Logout\""));
  // Only version 3 of Login has a fourth step, so this text shows which version the sequence
  // prints.
  EXPECT_THAT(body, HasSubstr("Action 4 of 3"));  // Login's newest version
  // An estimate of whole minutes below an hour prints without its zero hours and seconds.
  EXPECT_EQ(text(body, "print-duration"), "20 min");
}

TEST_F(PrintViews, TheProtocolViewsFollowTheSelectionCookies) {
  struct Case {
    std::string cookies;
    std::string type, selected;
  };
  // A selection counts only when both cookies are there and the type is a known one; otherwise the
  // page falls back to test cases with nothing selected. The value is percent-decoded and then
  // HTML-escaped: Log%20in%26out becomes "Log in&out" and stands in the page as "Log in&amp;out".
  for (const auto& [cookies, type, selected] : std::vector<Case>{
           {"", "testcases", ""},
           {"type=testsequences; selected=Checkout", "testsequences", "Checkout"},
           {"type=testcases; selected=Log%20in%26out", "testcases", "Log in&amp;out"},
           {"type=other; selected=Login", "testcases", ""},
           {"type=testsequences", "testcases", ""},
           {"selected=Login", "testcases", ""},
       }) {
    SCOPED_TRACE(cookies);
    const auto list = GetWithCookies("/olivia/Public/protocols/print", cookies);
    ASSERT_EQ(list.answer.status, 200) << list.log;
    EXPECT_THAT(list.answer.body, HasSubstr("data-type=\"" + type + "\" data-selected=\"" + selected + "\""));
    // Here the kind comes from the path and not from the type cookie: with Checkout selected as a
    // sequence, the testcases view names Checkout as well.
    for (const std::string kind : {"testcases", "testsequences"}) {
      const auto view = GetWithCookies("/olivia/Public/protocols/" + kind + "/print", cookies);
      ASSERT_EQ(view.answer.status, 200) << view.log;
      EXPECT_THAT(view.answer.body, HasSubstr("data-kind=\"" + kind + "\" data-selected=\"" + selected + "\""));
      // text leaves entities as they are, so the escaped name serves for both comparisons.
      EXPECT_EQ(text(view.answer.body, "print-test"), selected);
    }
  }
}

}  // namespace
}  // namespace vrn::web::handler::printing
