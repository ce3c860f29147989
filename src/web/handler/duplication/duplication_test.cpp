// Duplicating test cases and sequences through the real route table and
// templates over a real database.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::duplication {
namespace {

namespace test = domain::test;
using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

// Payment in three versions, each with a precondition of its own.
void addPayment(WritesSite& site, const std::string& project) {
  // Name and Project are set before the loop, because each version is given c.ID() and has to
  // refer to the finished identity.
  test::Case c;
  c.Name = "Payment";
  c.Project = projectID(project);
  c.Labels = {{"ui", "", ""}};
  // Counts down because version lists hold the newest first: index 0 is version 3, index 2 is
  // version 1. Nearly every field depends on the number (version 2 alone is minor and says "change
  // 2"), so a copy that mixed up versions would not compare equal.
  for (int nr = 3; nr >= 1; --nr) {
    test::CaseVersion v = test::NewTestCaseVersion(
        nr, nr == 2, "change " + std::to_string(nr), "Pay " + std::to_string(nr), {{0, 0, "A card " + std::to_string(nr)}},
        {{"v1", handlertest::writes::sut("v1", {"x"})}}, domain::duration::NewDuration(0, 10 * nr, 0), c.ID());
    v.Steps = {{"Pay", "Paid " + std::to_string(nr), 1}};
    c.TestCaseVersions.push_back(v);
  }
  site.site().AddCase(c);
}

// The version's content as the page and the store show it, without row ids.
std::string content(const test::CaseVersion& v) {
  // Joins the fields into one string, so that a failed comparison prints both versions in full.
  // Payment's version 2 starts "2|change 2|1|Pay 2|" and ends "|pre:A card 2|step:Pay>Paid
  // 2|sut:v1,x". The case a version belongs to is left out, since a copy's versions name the copy.
  // The creation date is in it, so a copy has to keep the original's.
  std::string s = std::to_string(v.VersionNr) + "|" + v.Message + "|" + std::to_string(v.IsMinor) + "|" +
                  v.Description + "|" + std::to_string(v.Duration.Nanoseconds()) + "|" +
                  std::to_string(v.CreationDate.Unix());
  for (const auto& p : v.Preconditions) s += "|pre:" + p.Content;
  for (const auto& step : v.Steps) s += "|step:" + step.Action + ">" + step.ExpectedResult;
  for (const auto& [name, sut] : v.Versions) {
    s += "|sut:" + name;
    // Variants are joined in list order, so a changed order counts as a difference.
    for (const auto& variant : sut.Variants) s += "," + variant.Name;
  }
  return s;
}

// Gathers the ids over all versions of the case, so a copy's row can be checked against every row
// of the original and not just its counterpart.
std::set<int64_t> preconditionIDs(const test::Case& c) {
  std::set<int64_t> ids;
  for (const auto& v : c.TestCaseVersions) {
    for (const auto& p : v.Preconditions) ids.insert(p.Id);
  }
  return ids;
}

// The comment and the assignment are made before copying, so that there is something which could
// wrongly come along.
TEST(Duplicate, ACopyUpToVersionTwoOfThree) {
  WritesSite site;
  addPayment(site, "Public");
  site.site().AddComment(caseID("Public", "Payment"), "theo", "Stays with the original");
  site.site().Assign("theo", "mia", caseID("Public", "Payment"));

  // The form's plus signs decode to blanks, so the name arrives as " Pay by card " and is trimmed
  // before it is checked and stored. The header then shows it URL-encoded, with "%20" for each
  // blank.
  const auto out = site.form("mia", "POST", "/olivia/Public/testcases/Payment/duplicate?fragment=true",
                             "inputTestCaseName=+Pay+by+card+&version=2");
  ASSERT_EQ(out.answer.status, 201) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), "Pay%20by%20card");
  EXPECT_EQ(out.answer.headers.Get("Content-Type").value_or(""), "text/html; charset=utf-8");
  // The searched text stops after the blank behind the name, which leaves open how the page title
  // goes on.
  EXPECT_NE(out.answer.body.find(R"(data-page="testcase-show" data-page-title="Pay by card )"), std::string::npos);
  EXPECT_NE(out.answer.body.find(R"(data-test="Pay by card" data-kind="testcases")"), std::string::npos);
  EXPECT_NE(out.answer.body.find(R"(data-version="2")"), std::string::npos);
  EXPECT_EQ(out.answer.body.find("Stays with the original"), std::string::npos);
  EXPECT_EQ(out.answer.body.find("<html"), std::string::npos);  // the fragment

  // Both cases are read back from the store, so the checks below cover what was written and not
  // just what the answer showed.
  const auto original = site.storedCase("Public", "Payment");
  const auto copy = site.storedCase("Public", "Pay by card");
  ASSERT_TRUE(original);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->Id, original->Id);
  ASSERT_EQ(original->TestCaseVersions.size(), 3u);
  ASSERT_EQ(copy->TestCaseVersions.size(), 2u);
  // The original holds versions 3, 2, 1 and the copy 2, 1, so the copy's index i matches the
  // original's i + 1.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(content(copy->TestCaseVersions[i]), content(original->TestCaseVersions[i + 1]));
  }
  ASSERT_EQ(copy->Labels.size(), 1u);
  EXPECT_EQ(copy->Labels[0].Name, "ui");
  const std::set<int64_t> originals = preconditionIDs(*original);
  // An id of 0 would mean a precondition without a row, and an id of the original a row that both
  // cases share. The content check above already ensures that the copy has preconditions, so this
  // loop does not pass for lack of any.
  for (const int64_t id : preconditionIDs(*copy)) {
    EXPECT_NE(id, 0);
    EXPECT_FALSE(originals.contains(id)) << id;
  }
  // Nothing else of the original came along.
  const auto tasks = site.site().Stores().tasks.Get("theo").Tasks;
  // Theo was assigned to Payment only; a copy that took the testers along would give him a second
  // task.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Reference.ID, "Payment");
}

// The cases are listed by reference to the same Login, while the precondition has to become a new
// row with the same text.
TEST(Duplicate, ASequenceKeepsItsCasesAndGetsPreconditionsOfItsOwn) {
  WritesSite site;
  test::Sequence s = test::NewTestSequence("Buying", "", {{0, 0, "A cart"}}, {}, {*site.storedCase("Public", "Login")},
                                           projectID("Public"));
  site.site().AddSequence(s);
  // Sent as olivia, the owner, because mia's role may duplicate cases but not sequences.
  const auto out = site.form("olivia", "POST", "/olivia/Public/testsequences/Buying/duplicate",
                             "inputTestSequenceName=Buying+again&version=1");
  ASSERT_EQ(out.answer.status, 201) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), "Buying%20again");
  const auto original = site.storedSequence("Public", "Buying");
  const auto copy = site.storedSequence("Public", "Buying again");
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->SequenceVersions.size(), 1u);
  const test::SequenceVersion& v = copy->SequenceVersions[0];
  ASSERT_EQ(v.Cases.size(), 1u);
  EXPECT_EQ(v.Cases[0].Name, "Login");
  ASSERT_EQ(v.Preconditions.size(), 1u);
  EXPECT_EQ(v.Preconditions[0].Content, "A cart");
  EXPECT_NE(v.Preconditions[0].Id, original->SequenceVersions[0].Preconditions[0].Id);
}

// A copy keeps what the stored versions list, whatever the project dropped
// or renewed since: Payment, stored on v1 (x, y, w) and v3 (z), and the
// sequence Paying of it, copied after the project's SUT versions changed
// as each row says. The originals stay as they were.
TEST(Duplicate, ACopyKeepsTheSUTVersionsItsVersionsList) {
  using Versions = std::map<std::string, domain::project::Version>;
  using handlertest::writes::sut;
  struct Row {
    std::string what;
    // Each entry replaces the project's whole set of SUT versions. An empty list means no further
    // save, unlike a list with one empty map, which removes them all.
    std::vector<Versions> saves;  // the project's SUT versions, saved in turn once the case is stored
  };
  const Versions made = {{"v1", sut("v1", {"x", "y", "w"})}, {"v3", sut("v3", {"z"})}};
  int n = 0;
  // The row with another order needs two saves: the first drops "x", the second adds it again
  // behind the others, so the project ends with y, w, x while the stored case still lists x, y, w.
  for (const Row& row : std::vector<Row>{
           {"the project as the case was made", {}},
           {"a dropped SUT version", {{{"v1", sut("v1", {"x", "y", "w"})}}}},
           {"a dropped variant", {{{"v1", sut("v1", {"x", "y"})}, {"v3", sut("v3", {"z"})}}}},
           {"variants the project now has in another order",
            {{{"v1", sut("v1", {"y", "w"})}, {"v3", sut("v3", {"z"})}},
             {{"v1", sut("v1", {"y", "w", "x"})}, {"v3", sut("v3", {"z"})}}}},
           {"no SUT version left", {Versions{}}},
       }) {
    SCOPED_TRACE(row.what);
    WritesSite site;
    const std::string project = "Retired" + std::to_string(++n);
    site.addProject(project);
    auto p = *site.site().Stores().projects.Get(projectID(project));
    p.EditVersions() = made;
    site.site().AddProject(p);
    test::Case c;
    c.Name = "Payment";
    c.Project = p.ID();
    // Newest first again, and both versions list everything in "made", so each later change to the
    // project touches both.
    for (int nr = 2; nr >= 1; --nr) {
      c.TestCaseVersions.push_back(test::NewTestCaseVersion(nr, false, "change", "Pay " + std::to_string(nr), {}, made,
                                                            domain::duration::Duration(0), c.ID()));
    }
    site.site().AddCase(c);
    // The sequence is built from the case as stored, so the case has to be added first.
    test::Sequence paying = test::NewTestSequence("Paying", "", {}, {}, {*site.storedCase(project, "Payment")}, p.ID());
    site.site().AddSequence(paying);
    // Runs only after the case and the sequence are stored; saved earlier, the changes would not
    // make the project differ from what those two list.
    for (const Versions& versions : row.saves) {
      p.EditVersions() = versions;
      site.site().AddProject(p);
    }
    const auto original = site.storedCase(project, "Payment");
    const auto originalSequence = site.storedSequence(project, "Paying");
    ASSERT_TRUE(original && originalSequence);
    // Confirms the premise before anything is copied: the stored case kept its full list in the
    // old order. Otherwise the copy could match an original that had itself lost versions.
    ASSERT_EQ(original->TestCaseVersions[0].Versions,
              (test::SUTVersions{{"v1", sut("v1", {"x", "y", "w"})}, {"v3", sut("v3", {"z"})}}));

    const std::string base = "/olivia/" + project;
    const auto caseCopy =
        site.form("olivia", "POST", base + "/testcases/Payment/duplicate", "inputTestCaseName=Payment+again&version=2");
    ASSERT_EQ(caseCopy.answer.status, 201) << caseCopy.answer.body;
    const auto copy = site.storedCase(project, "Payment again");
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->TestCaseVersions.size(), 2u);
    // Version 2 is the newest here, so nothing is cut and the indexes match without a shift.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(content(copy->TestCaseVersions[i]), content(original->TestCaseVersions[i]));

    const auto sequenceCopy = site.form("olivia", "POST", base + "/testsequences/Paying/duplicate",
                                        "inputTestSequenceName=Paying+again&version=1");
    ASSERT_EQ(sequenceCopy.answer.status, 201) << sequenceCopy.answer.body;
    const auto copiedSequence = site.storedSequence(project, "Paying again");
    ASSERT_TRUE(copiedSequence);
    EXPECT_EQ(copiedSequence->SequenceVersions.at(0).SequenceInfo.Versions,
              originalSequence->SequenceVersions.at(0).SequenceInfo.Versions);
    // Read again after both copies were made, to show that copying left the original's newest
    // version alone.
    EXPECT_EQ(content(site.storedCase(project, "Payment")->TestCaseVersions[0]), content(original->TestCaseVersions[0]));
  }
}

// Refusals store nothing: the case's project keeps its two cases.
TEST(Duplicate, RefusesTakenAndInvalidNamesAndVersions) {
  struct Row {
    std::string fields;
    std::string title;
    std::string message;
  };
  const std::string badVersion = "Invalid test case version";
  // All rows share one site. That works because none of them may store anything, so each starts
  // from the same two cases.
  WritesSite site;
  // The name is checked before the version, so the rows with a bad name send a version of 1 and
  // can fail for the name alone. A missing name counts as empty and fails on length. A missing or
  // empty version reads as 0 and "two" as -1, both below the lowest version 1, while 3 lies above
  // what Login has.
  for (const Row& row : std::vector<Row>{
           {"inputTestCaseName=Login&version=1", "Invalid name", "The given name already exists."},
           {"inputTestCaseName=+Login+&version=1", "Invalid name", "The given name already exists."},
           {"inputTestCaseName=Logout&version=1", "Invalid name", "The given name already exists."},
           {"inputTestCaseName=Log&version=1", "Invalid name", "The name should contain at least four characters."},
           {"version=1", "Invalid name", "The name should contain at least four characters."},
           {"inputTestCaseName=Log%2Fin&version=1", "Invalid name",
            "The given name contains the forbidden character '/'. Please remove or replace this character"},
           {"inputTestCaseName=Copy+of+Login", badVersion, "The test caseversion is invalid"},
           {"inputTestCaseName=Copy+of+Login&version=", badVersion, "The test caseversion is invalid"},
           {"inputTestCaseName=Copy+of+Login&version=0", badVersion, "The test caseversion is invalid"},
           {"inputTestCaseName=Copy+of+Login&version=3", badVersion, "The test caseversion is invalid"},
           {"inputTestCaseName=Copy+of+Login&version=-1", badVersion, "The test caseversion is invalid"},
           {"inputTestCaseName=Copy+of+Login&version=two", badVersion, "The test caseversion is invalid"},
       }) {
    SCOPED_TRACE(row.fields);
    const auto out = site.form("mia", "POST", "/olivia/Public/testcases/Login/duplicate", row.fields);
    EXPECT_EQ(out.answer.status, 400) << out.answer.body;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, row.title);
    EXPECT_EQ(page->message, row.message);
    EXPECT_FALSE(out.answer.headers.Get("newName"));
    // Checked after every row, so a refusal that stored a copy is reported with the fields that
    // caused it.
    EXPECT_EQ(site.site().Stores().cases.List(projectID("Public")).size(), 2u);
  }
}

// Each duplicate by role and visibility: the owner duplicates both kinds,
// the manager's role only cases; everyone else (a visitor too) gets 403.
TEST(Duplicate, PermissionsByRoleAndVisibility) {
  WritesSite site;
  struct May {
    bool cases, sequences;
  };
  // The empty name is the visitor. The administrator root has no role that lets him duplicate
  // here, so he is refused like the others.
  const std::map<std::string, May> duplicates = {{"olivia", {true, true}}, {"mia", {true, false}},
                                                 {"theo", {false, false}}, {"nora", {false, false}},
                                                 {"root", {false, false}}, {"", {false, false}}};
  for (const auto& [user, may] : duplicates) {
    for (const char* project : handlertest::writes::kProjects) {
      SCOPED_TRACE(user + " in " + project);
      const std::string base = std::string("/olivia/") + project;
      // The name contains the user because olivia and mia both copy Login within the same project;
      // a shared name would make the second copy fail as taken with 400. The visitor gets a word
      // of his own in place of the empty name.
      const std::string name = "Copy_" + (user.empty() ? std::string("visitor") : user);
      EXPECT_EQ(site.form(user, "POST", base + "/testcases/Login/duplicate", "inputTestCaseName=" + name + "&version=1")
                    .answer.status,
                may.cases ? 201 : 403);
      EXPECT_EQ(site.form(user, "POST", base + "/testsequences/Checkout/duplicate",
                          "inputTestSequenceName=" + name + "&version=1")
                    .answer.status,
                may.sequences ? 201 : 403);
      // The store has to agree with the status: a copy exists exactly where 201 was expected, and
      // a 403 left nothing behind.
      EXPECT_EQ(site.storedCase(project, name).has_value(), may.cases);
      EXPECT_EQ(site.storedSequence(project, name).has_value(), may.sequences);
    }
  }
}

}  // namespace
}  // namespace vrn::web::handler::duplication
