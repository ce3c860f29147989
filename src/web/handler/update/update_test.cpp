// Case and sequence edits through the real route table and templates over
// a real database.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "domain/test/test.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::update {
namespace {

using handlertest::writes::kLoginData;
namespace test = domain::test;
using platform::http::Result;
using handlertest::writes::WritesSite;

// kLoginData with texts replaced, as a user changes fields.
std::string loginData(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  std::string data = kLoginData;
  // The changes apply in order, each to the first match in the text left by the one before. The
  // quotes matter: "Login" with both quotes finds the name but not the description "Login 2".
  for (const auto& [from, to] : changes) {
    const auto at = data.find(from);
    // A text that is not found fails the test; otherwise the row would send unchanged data and
    // check something other than it says.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) data.replace(at, from.size(), to);
  }
  return data;
}
// Shorthand for a single change.
std::string loginData(const std::string& from, const std::string& to) { return loginData({{from, to}}); }

// The shown version of a test page: its data-version.
std::string shownVersion(const std::string& body) {
  // Matches within one tag, since [^>]* cannot pass its end. Without a match the result is "",
  // which equals no version number, so a page lacking the attribute fails the comparison.
  static const std::regex version(R"re(data-page="test(?:case|sequence)-show"[^>]*data-version="(\d+)")re");
  std::smatch m;
  return std::regex_search(body, m, version) ? m[1].str() : "";
}

// Each row edits Login, which starts with two versions, in a project of its own. Three versions
// afterwards mean that the edit made one, two that it did not.
TEST(CaseEdit, AChangeMakesANewVersionOnlyWhenTheContentDiffers) {
  struct Row {
    std::string what;
    std::string body;
    int status;
    std::string title;     // of the error page
    std::string name;      // the case's name afterwards
    std::size_t versions;  // afterwards
    bool minor = false;    // of the newest version, when a new one was made
  };
  // Wraps the case data in a minor edit. The blanks around the message are there to be trimmed,
  // and extra goes in after the data, as in ,"BaseVersion":1.
  auto edit = [](const std::string& data, const std::string& extra = "") {
    return R"({"IsMinor":true,"InputCommitMessage":" Why ","Data":)" + data + extra + "}";
  };
  WritesSite site;
  int round = 0;
  // Step numbers, labels and the order of variants do not count as content, but the way a duration
  // is split does: 1 hour 30 and 0 hours 90 are both 90 minutes, yet the row expects version 3.
  // The refused renames expect the old name, which shows that a refusal stores neither the name
  // nor the content.
  for (const Row& row : std::vector<Row>{
           {"nothing changed", edit(loginData()), 201, "", "Login", 2},
           {"nothing changed, from the newest version", edit(loginData(), R"(,"BaseVersion":2)"), 201, "", "Login", 2},
           {"a minor text change", edit(loginData("\"Login 2\"", "\"Login 2, fixed\"")), 201, "", "Login", 3, true},
           {"a major one", R"({"Data":)" + loginData("\"Login 2\"", "\"Other\"") + "}", 201, "", "Login", 3, false},
           {"a new step",
            edit(loginData("\"Signed in\"}", "\"Signed in\"},{\"ID\":3,\"Actual\":\"Leave\",\"Expected\":\"Gone\"}")),
            201, "", "Login", 3, true},
           {"swapped steps",
            edit(loginData(R"("Actual":"Open","Expected":"Opens"},{"ID":2,"Actual":"Sign in","Expected":"Signed in")",
                           R"("Actual":"Sign in","Expected":"Signed in"},{"ID":2,"Actual":"Open","Expected":"Opens")")),
            201, "", "Login", 3, true},
           {"other step numbers only", edit(loginData(R"("ID":2)", R"("ID":7)")), 201, "", "Login", 2},
           {"a changed duration", edit(loginData(R"("InputHours":1)", R"("InputHours":2)")), 201, "", "Login", 3, true},
           {"the same duration in minutes", edit(loginData(R"("InputHours":1,"InputMinutes":30)",
                                                           R"("InputHours":0,"InputMinutes":90)")),
            201, "", "Login", 3, true},
           // The store keeps variants in the project's order, whatever order they came in.
           {"variants in another order", edit(loginData(R"({"Name":"x"},{"Name":"y"})", R"({"Name":"y"},{"Name":"x"})")),
            201, "", "Login", 2},
           {"a variant fewer", edit(loginData(R"({"Name":"x"},{"Name":"y"})", R"({"Name":"y"})")), 201, "", "Login", 3,
            true},
           {"one variant for another", edit(loginData(R"("v1","Variants":[{"Name":"x"},{"Name":"y"}])",
                                                      R"("v1","Variants":[{"Name":"y"},{"Name":"y"}])")),
            201, "", "Login", 3, true},
           {"another precondition", edit(loginData("\"An account\"", "\"Two accounts\"")), 201, "", "Login", 3, true},
           {"other labels only", edit(loginData(R"("InputTestCaseLabels":[])", R"("InputTestCaseLabels":[{"Name":"ui"}])")),
            201, "", "Login", 2},
           {"a rename only", edit(loginData("\"Login\"", "\"Sign in\"")), 201, "", "Sign in", 2},
           {"blanks around the name", edit(loginData("\"Login\"", "\" Login \"")), 201, "", "Login", 2},
           {"a rename with new content", edit(loginData({{"\"Login\"", "\" Sign in\""}, {"Login 2", "Other"}})), 201,
            "", "Sign in", 3, true},
           {"a rename to a taken name", edit(loginData("\"Login\"", "\"Logout\"")), 400, "Invalid name", "Login", 2},
           {"a rename to a reserved name", edit(loginData("\"Login\"", "\"json\"")), 400, "Invalid name", "Login", 2},
           {"a rename to a short name", edit(loginData("\"Login\"", "\"Log\"")), 400, "Invalid name", "Login", 2},
           {"a rename with negative hours",
            edit(loginData({{"\"Login\"", "\"Sign in\""}, {R"("InputHours":1)", R"("InputHours":-1)"}})), 400,
            "Invalid Test Duration", "Login", 2},
           {"an older version", edit(loginData("\"Login 2\"", "\"Other\""), R"(,"BaseVersion":1)"), 409,
            "The test has a newer version", "Login", 2},
           {"a null SUT version", edit(loginData(R"({"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":"y"}]}})",
                                                 R"({"v1":null})")),
            400, "Unable to read test case from request.", "Login", 2},
           {"a SUT version the project lacks", edit(loginData(R"({"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":"y"}]}})",
                                                              R"({"v9":{"Name":"v9","Variants":[]}})")),
            400, "Unknown SUT version", "Login", 2},
           {"a minor flag as a text", R"({"IsMinor":"yes","Data":)" + loginData() + "}", 400,
            "Unable to read test case from request.", "Login", 2},
           {"no JSON", "{\"Data\":", 400, "Unable to read test case from request.", "Login", 2},
       }) {
    SCOPED_TRACE(row.what);
    // A fresh project for each row, Row1, Row2 and so on, so that no row sees the edits of an
    // earlier one.
    const std::string project = "Row" + std::to_string(++round);
    site.addProject(project);
    const auto out = site.json("mia", "PUT", "/olivia/" + project + "/testcases/Login/update?fragment=true", row.body);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (!row.title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), row.title);
    }
    // Looked up by the name expected afterwards; for a refused rename that is still "Login".
    const auto c = site.storedCase(project, row.name);
    // Fatal, because c is dereferenced below; a failure here ends the remaining rows too.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->TestCaseVersions.size(), row.versions);
    // A rename must move the case, not leave a second one under the old name.
    if (row.name != "Login") {
      EXPECT_FALSE(site.storedCase(project, "Login"));
    }
    // The checks below concern the page of a successful edit, so refused rows stop here.
    if (row.status != 201) {
      EXPECT_FALSE(out.answer.headers.Get("newName"));
      continue;
    }
    // The header is URL-encoded, so the blank in "Sign in" comes back as %20. The other successful
    // rows keep "Login", which needs no encoding.
    EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), row.name == "Sign in" ? "Sign%20in" : row.name);
    EXPECT_EQ(out.answer.headers.Get("Content-Type").value_or(""), "text/html; charset=utf-8");
    // Versions are numbered from 1 without gaps, so the count is also the number of the newest:
    // with three versions the page must show 3.
    EXPECT_EQ(shownVersion(out.answer.body), std::to_string(row.versions));
    // Only rows that made a version have three; the newest is at the front.
    if (row.versions == 3) {
      const test::CaseVersion& v = c->TestCaseVersions.front();
      EXPECT_EQ(v.VersionNr, 3);
      EXPECT_EQ(v.IsMinor, row.minor);
      // Rows built with edit() are minor and send " Why ", stored trimmed. The major row sends
      // neither flag nor message, so it gets false and "".
      EXPECT_EQ(v.Message, row.minor ? "Why" : "");
      // The former newest version has moved from index 0 to index 1 with its text intact.
      EXPECT_EQ(c->TestCaseVersions[1].Description, "Login 2");  // older versions stay
    }
    // The sent labels are ignored by an edit: the data carries an empty list, one row even sends
    // "ui", and the case keeps "smoke" all the same.
    ASSERT_EQ(c->Labels.size(), 1u);
    EXPECT_EQ(c->Labels.front().Name, "smoke");
  }
}

// Checkout starts with one version holding the case Login, so two versions afterwards mean that
// the edit made one.
TEST(SequenceEdit, AChangeMakesANewVersionOnlyWhenTheContentDiffers) {
  struct Row {
    std::string what;
    std::string fields;
    int status;
    std::string title;
    std::string name;
    std::vector<std::string> cases;  // of the newest version afterwards
    std::size_t versions;
  };
  // The description Checkout already has and an empty label list, [] in encoded form. Appended to
  // a row, it leaves only the fields written in that row to differ. The labels cannot be dropped:
  // a form without them is refused.
  const std::string same = "&inputTestSequenceDescription=Buy&inputTestSequenceLabels=%5B%5D";
  WritesSite site;
  int round = 0;
  // The minor flag is required only with new content: the rows that change nothing or only the
  // name send none and still get 201. "true", "True", "1" and "0" are read as flags, while "yes",
  // an empty text and a missing field are refused. The rename with a bad flag keeps the name
  // Checkout, because nothing is saved before the new version is complete.
  for (const Row& row : std::vector<Row>{
           {"nothing changed", "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login" + same, 201, "",
            "Checkout", {"Login"}, 1},
           {"a trailing slash", "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login%2F" + same, 201, "",
            "Checkout", {"Login"}, 1},
           {"one more case", "inputTestSequenceName=Checkout&isMinor=true&inputTestSequenceTestCase=Login%2FLogout" + same,
            201, "", "Checkout", {"Login", "Logout"}, 2},
           {"no cases", "inputTestSequenceName=Checkout&isMinor=0&inputTestSequenceTestCase=" + same, 201, "",
            "Checkout", {}, 2},
           {"a new description", "inputTestSequenceName=Checkout&isMinor=True&inputTestSequenceTestCase=Login"
                                 "&inputTestSequenceDescription=Buy+more&inputTestSequenceLabels=%5B%5D",
            201, "", "Checkout", {"Login"}, 2},
           {"a precondition", "inputTestSequenceName=Checkout&isMinor=1&inputTestSequenceTestCase=Login"
                              "&inputTestSequencePreconditions=%5B%22A+cart%22%5D" + same,
            201, "", "Checkout", {"Login"}, 2},
           {"a rename only", "inputTestSequenceName=+Buying+&inputTestSequenceTestCase=Login" + same, 201, "", "Buying",
            {"Login"}, 1},
           {"new content without a minor flag",
            "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login%2FLogout" + same, 400,
            "Can&#39;t determine if edit is minor.", "Checkout", {"Login"}, 1},
           {"a minor flag of yes",
            "inputTestSequenceName=Checkout&isMinor=yes&inputTestSequenceTestCase=Login%2FLogout" + same, 400,
            "Can&#39;t determine if edit is minor.", "Checkout", {"Login"}, 1},
           {"an unknown case", "inputTestSequenceName=Checkout&isMinor=true&inputTestSequenceTestCase=Login%2FGhost" + same,
            400, "Unknown test case", "Checkout", {"Login"}, 1},
           {"a rename to a taken name", "inputTestSequenceName=Other&inputTestSequenceTestCase=Login" + same, 400,
            "Invalid name", "Checkout", {"Login"}, 1},
           {"a rename with a bad minor flag", "inputTestSequenceName=Buying&isMinor=&inputTestSequenceTestCase=" + same,
            400, "Can&#39;t determine if edit is minor.", "Checkout", {"Login"}, 1},
           {"no labels", "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy",
            400, "Unable to read labels from request.", "Checkout", {"Login"}, 1},
           {"an older version", "inputTestSequenceName=Checkout&isMinor=true&baseVersion=0&inputTestSequenceTestCase=" + same,
            409, "The test has a newer version", "Checkout", {"Login"}, 1},
           {"from the newest version", "inputTestSequenceName=Checkout&isMinor=true&baseVersion=1&inputTestSequenceTestCase=" + same,
            201, "", "Checkout", {}, 2},
           // The answer shows the newest version, whichever the request names.
           {"naming version 1", "inputTestSequenceName=Checkout&isMinor=true&version=1&inputTestSequenceTestCase=" + same,
            201, "", "Checkout", {}, 2},
           {"naming no version there is",
            "inputTestSequenceName=Checkout&isMinor=true&version=abc&inputTestSequenceTestCase=" + same, 201, "",
            "Checkout", {}, 2},
           {"naming a version and changing nothing",
            "inputTestSequenceName=Checkout&version=0&inputTestSequenceTestCase=Login" + same, 201, "", "Checkout",
            {"Login"}, 1},
       }) {
    SCOPED_TRACE(row.what);
    const std::string project = "Row" + std::to_string(++round);
    site.addProject(project);
    const auto out = site.form("mia", "PUT", "/olivia/" + project + "/testsequences/Checkout/update?fragment=true", row.fields);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (!row.title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), row.title);
    }
    // As with the cases, a refused rename is looked up under the old name.
    const auto s = site.storedSequence(project, row.name);
    ASSERT_TRUE(s);
    // Fatal, since front() below needs at least one version.
    ASSERT_EQ(s->SequenceVersions.size(), row.versions);
    // Compared as a list, so the order of the cases counts as well as their names.
    std::vector<std::string> names;
    for (const auto& c : s->SequenceVersions.front().Cases) names.push_back(c.Name);
    EXPECT_EQ(names, row.cases);
    if (row.name != "Checkout") {
      EXPECT_FALSE(site.storedSequence(project, "Checkout"));
    }
    // Refused rows have been checked in full by now: title, name, cases and number of versions.
    if (row.status != 201) continue;
    // Compared without encoding, as neither "Checkout" nor "Buying" holds a character that would
    // change. The blanks sent around "Buying" are gone.
    EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), row.name);
    EXPECT_EQ(out.answer.headers.Get("Content-Type").value_or(""), "text/html; charset=utf-8");
    // Holds for the rows that name a version too: with version=1 and two versions stored, the page
    // shows 2.
    EXPECT_EQ(shownVersion(out.answer.body), std::to_string(row.versions));
  }
}

// The name uses two encodings: the form writes the blank as + and the ampersand as %26, while the
// header writes the blank as %20.
TEST(SequenceEdit, NewNameIsEncoded) {
  WritesSite site;
  const auto out = site.form("mia", "PUT", "/olivia/Public/testsequences/Checkout/update",
                             "inputTestSequenceName=Buy+it%26go&inputTestSequenceTestCase=Login"
                             "&inputTestSequenceDescription=Buy&inputTestSequenceLabels=%5B%5D");
  ASSERT_EQ(out.answer.status, 201) << out.answer.body;
  EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), "Buy%20it%26go");
  // The store holds the decoded name; encoding is applied only to the answer.
  EXPECT_TRUE(site.storedSequence("Public", "Buy it&go"));
}

// Each edit route by role and visibility: those who may edit get the page
// with 201, everyone else 403, and nothing is stored for them.
TEST(Edit, PermissionsByRoleAndVisibility) {
  // One site serves all users, so versions pile up from one allowed edit to the next. That is why
  // the counts below are read before each request and compared with it, not with fixed numbers.
  WritesSite site;
  // Whether a user may edit does not depend on the project: the same answer is expected in each
  // one, even where the user could read it.
  const std::map<std::string, bool> edits = {{"olivia", true}, {"mia", true}, {"theo", false},
                                             {"nora", false},  {"root", false}, {"", false}};
  for (const auto& [user, allowed] : edits) {
    for (const char* project : handlertest::writes::kProjects) {
      SCOPED_TRACE(user + " in " + project);
      const std::string base = std::string("/olivia/") + project;
      const std::size_t caseVersions = site.storedCase(project, "Login")->TestCaseVersions.size();
      // The user's name goes into the description so that each edit differs from the one stored
      // before it. With the same text for everyone, the second allowed user would get 201 but no
      // new version, and the count would not rise.
      const auto c = site.json(user, "PUT", base + "/testcases/Login/update",
                               R"({"Data":)" + loginData("\"Login 2\"", "\"By " + user + "\"") + "}");
      EXPECT_EQ(c.answer.status, allowed ? 201 : 403) << c.answer.body;
      // One more version for an allowed user, the same number for a refused one.
      EXPECT_EQ(site.storedCase(project, "Login")->TestCaseVersions.size(), caseVersions + (allowed ? 1 : 0));

      // The same check for the sequence route, again with a description that differs by user. The
      // minor flag is sent because the edit changes content.
      const std::size_t sequenceVersions = site.storedSequence(project, "Checkout")->SequenceVersions.size();
      const auto s = site.form(user, "PUT", base + "/testsequences/Checkout/update",
                               "inputTestSequenceName=Checkout&isMinor=true&inputTestSequenceLabels=%5B%5D"
                               "&inputTestSequenceDescription=By+" + user);
      EXPECT_EQ(s.answer.status, allowed ? 201 : 403) << s.answer.body;
      EXPECT_EQ(site.storedSequence(project, "Checkout")->SequenceVersions.size(),
                sequenceVersions + (allowed ? 1 : 0));
    }
  }
}

// The body is valid JSON but goes out with the form's content type, so it is the type alone that
// earns the 415.
TEST(Edit, ACaseEditSendsItsBodyAsJSON) {
  WritesSite site;
  const auto out = site.form("mia", "PUT", "/olivia/Public/testcases/Login/update", R"({"Data":{}})");
  EXPECT_EQ(out.answer.status, 415);
  // Login still has the two versions it started with.
  EXPECT_EQ(site.storedCase("Public", "Login")->TestCaseVersions.size(), 2u);
}

// Two edits of one version at once: one is stored, the other is refused
// with 409 whether its request found the old or the new version; neither
// content is lost silently.
TEST(Edit, OfTwoEditsOfOneVersionOneIsStoredTheOtherRefused) {
  WritesSite site;
  // Built before the threads start, so that each thread does nothing but send its request.
  const std::vector<platform::http::Headers> headers = {site.headers("mia", "application/json"),
                                                        site.headers("olivia", "application/json")};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // Each round stores exactly one edit in the same case, so the newest version is 2 in round 0,
    // 3 in round 1 and 6 in round 4. Both edits name it as their base.
    const int base = 2 + round;
    // Sized beforehand: each thread writes only its own element, so no lock is needed.
    std::vector<Result> answers(2);
    handlertest::writes::AtOnce(2, [&](int i) {
      // The description names round and thread, such as "Edit 3.1", so that the stored text shows
      // whose edit it was and never equals an earlier one.
      const std::string body = R"({"BaseVersion":)" + std::to_string(base) + R"(,"Data":)" +
                               loginData("\"Login 2\"", "\"Edit " + std::to_string(round) + "." + std::to_string(i) +
                                                            "\"") + "}";
      answers[i] = site.site().Call("PUT", "/olivia/Public/testcases/Login/update", headers[i], body);
    });
    // Either thread may win. If neither got 201, index 1 is taken and the next check fails; if
    // both did, index 0 is taken and the check for 409 fails.
    const int winner = answers[0].status == 201 ? 0 : 1;
    EXPECT_EQ(answers[winner].status, 201);
    EXPECT_EQ(answers[1 - winner].status, 409);
    const auto c = site.storedCase("Public", "Login");
    ASSERT_TRUE(c);
    // One version more than the base: the refused edit added none.
    EXPECT_EQ(c->TestCaseVersions.size(), static_cast<std::size_t>(base + 1));
    // The newest text must be that of the request answered with 201, so answer and store agree on
    // the winner.
    EXPECT_EQ(c->TestCaseVersions.front().Description,
              "Edit " + std::to_string(round) + "." + std::to_string(winner));
  }
}

}  // namespace
}  // namespace vrn::web::handler::update
