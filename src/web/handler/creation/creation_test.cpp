// Case and sequence creation through the real route table and templates
// over a real database.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/test/test.h"
#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::creation {
namespace {

namespace test = domain::test;
using platform::http::Result;
using handlertest::writes::WritesSite;

// Flattens each step to its number, action and expected result, as in "1 Open → Opens", so that
// one comparison of lists covers the numbering, the order and both texts.
std::vector<std::string> stepTexts(const test::CaseVersion& v) {
  std::vector<std::string> out;
  for (const auto& s : v.Steps) out.push_back(std::to_string(s.Index) + " " + s.Action + " → " + s.ExpectedResult);
  return out;
}

// Each row posts one body to a project of its own and checks the status, the headers and the
// number of stored cases, so a refusal that still stored something fails as well as a wrong status
// does.
TEST(CaseCreation, ABodyIsStoredOrRefusedWhole) {
  struct Row {
    std::string what;
    std::string contentType;
    std::string body;
    int status;
    std::string title;     // of the error page
    std::string newName;   // the header of a success
    std::string stored;    // the name the case is stored under; "" nothing new
  };
  const std::string json = "application/json";
  WritesSite site;
  int round = 0;
  // The two large hour values fail at different stages: 2147483647 still fits a signed 32-bit
  // integer, so the body is read and the duration is refused, while 4294967296 is 2 to the power
  // 32 and already fails the reading, hence the other title. The \t in the control byte row is a
  // JSON escape inside a raw string, so the name holds a tab only once the body is parsed.
  for (const Row& row : std::vector<Row>{
           {"blanks around the name", json, R"({"InputTestCaseName":"  Pay now  "})", 303, "", "Pay%20now", "Pay now"},
           {"keys in another case", json, R"({"inputtestcasename":"Pay now","INPUTHOURS":2})", 303, "", "Pay%20now",
            "Pay now"},
           {"no name", json, "{}", 400, "Invalid name", "", ""},
           {"a name of blanks", json, R"({"InputTestCaseName":"     "})", 400, "Invalid name", "", ""},
           {"a reserved name", json, R"({"InputTestCaseName":"json"})", 400, "Invalid name", "", ""},
           {"a forbidden character", json, R"({"InputTestCaseName":"Pay/now"})", 400, "Invalid name", "", ""},
           {"a control byte", json, R"({"InputTestCaseName":"Pay\tnow"})", 400, "Invalid name", "", ""},
           {"a taken name", json, R"({"InputTestCaseName":"Login"})", 400, "Invalid name", "", ""},
           {"a taken name with blanks", json, R"({"InputTestCaseName":" Login "})", 400, "Invalid name", "", ""},
           {"negative hours", json, R"({"InputTestCaseName":"Pay now","InputHours":-1})", 400,
            "Invalid Test Duration", "", ""},
           {"an over-long duration", json, R"({"InputTestCaseName":"Pay now","InputHours":2147483647})", 400,
            "Invalid Test Duration", "", ""},
           {"hours beyond 32 bits", json, R"({"InputTestCaseName":"Pay now","InputHours":4294967296})", 400,
            "Unable to read test case from request.", "", ""},
           {"hours as a text", json, R"({"InputTestCaseName":"Pay now","InputHours":"1"})", 400,
            "Unable to read test case from request.", "", ""},
           {"steps as an object", json, R"({"InputTestCaseName":"Pay now","InputSteps":{}})", 400,
            "Unable to read test case from request.", "", ""},
           {"a null SUT version", json, R"({"InputTestCaseName":"Pay now","InputTestCaseSUTVersions":{"v1":null}})",
            400, "Unable to read test case from request.", "", ""},
           {"a SUT version the project lacks", json,
            R"({"InputTestCaseName":"Pay now","InputTestCaseSUTVersions":{"v9":{"Name":"v9","Variants":[]}}})", 400,
            "Unknown SUT version", "", ""},
           {"a list for a body", json, "[]", 400, "Unable to read test case from request.", "", ""},
           {"no JSON", json, "Pay now", 400, "Unable to read test case from request.", "", ""},
           {"an empty body", json, "", 400, "Unable to read test case from request.", "", ""},
           {"a form body", "application/x-www-form-urlencoded", R"({"InputTestCaseName":"Pay now"})", 415, "", "", ""},
       }) {
    SCOPED_TRACE(row.what);
    // The counter gives every row a fresh project, Row1, Row2 and so on, so that "Pay now" can be
    // created again and the count of cases starts from the same two each time.
    const std::string project = "Row" + std::to_string(++round);
    site.addProject(project);
    const platform::http::Headers h = site.headers("mia", row.contentType);
    const auto out = site.site().Serve("POST", "/olivia/" + project + "/testcases/save", h, row.body);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    // An empty title means that the page title is not compared, as for the redirects and the 415.
    if (!row.title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), row.title);
    }
    // A missing header reads as empty, so the rows of refusals also prove that no new name was
    // announced.
    EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), row.newName);
    const auto cases = site.site().Stores().cases.List(handlertest::writes::projectID(project));
    // A new project already holds two cases, so a success makes three and a refusal must leave
    // two.
    EXPECT_EQ(cases.size(), row.stored.empty() ? 2u : 3u);
    if (row.status == 303) {
      EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), "/olivia/" + project + "/testcases?fragment=true");
      // The lookup uses the trimmed name: "  Pay now  " has to be found as "Pay now".
      EXPECT_TRUE(site.storedCase(project, row.stored));
    }
  }
}

// Sends every field of the case form at once and reads the case back from the store, so a field
// lost or changed between the JSON body and the database shows up here.
TEST(CaseCreation, StoresTheFormsContentAsVersionOne) {
  WritesSite site;
  // The step IDs 5, 5 and -1 are duplicate and negative on purpose: they must affect neither the
  // order nor the numbers of the stored steps.
  const auto out = site.json(
      "mia", "POST", "/olivia/Public/testcases/save",
      R"({"InputTestCaseName":"Pay now","InputTestCaseDescription":" Paying. ","InputTestCasePreconditions":["A cart","Money"],)"
      R"("InputTestCaseLabels":[{"Name":"smoke"},{"Name":"ghost"}],"InputHours":0,"InputMinutes":90,)"
      R"("InputTestCaseSUTVersions":{"v1":{"Name":"v1","Variants":[{"Name":"y"}]}},)"
      R"("InputSteps":[{"ID":5,"Actual":"Open","Expected":"Opens"},{"ID":5,"Actual":"Pay","Expected":"Paid"},)"
      R"({"ID":-1,"Actual":"Leave","Expected":"Gone"}]})");
  // The checks below need the stored case, so the test stops here if the creation was refused,
  // with the answer's body as the message.
  ASSERT_EQ(out.answer.status, 303) << out.answer.body;
  const auto c = site.storedCase("Public", "Pay now");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->TestCaseVersions.size(), 1u);
  const test::CaseVersion& v = c->TestCaseVersions.front();
  EXPECT_EQ(v.VersionNr, 1);
  EXPECT_EQ(v.Message, "Initial test case created");
  EXPECT_FALSE(v.IsMinor);
  EXPECT_EQ(v.Description, "Paying.");
  ASSERT_EQ(v.Preconditions.size(), 2u);
  EXPECT_EQ(v.Preconditions[1].Content, "Money");
  // The form sent 0 hours and 90 minutes, which compares equal to 1 hour 30 minutes.
  EXPECT_EQ(v.Duration, domain::duration::NewDuration(1, 30, 0));
  EXPECT_EQ(v.Versions, (test::SUTVersions{{"v1", handlertest::writes::sut("v1", {"y"})}}));
  // Numbered as they stand, whatever numbers the form sent.
  EXPECT_EQ(stepTexts(v), (std::vector<std::string>{"1 Open → Opens", "2 Pay → Paid", "3 Leave → Gone"}));
  // Two labels were sent and one is kept: "ghost" is dropped without the whole case being refused.
  ASSERT_EQ(c->Labels.size(), 1u);
  EXPECT_EQ(c->Labels.front().Name, "smoke");
}

// The counterpart of the case table for form bodies. It also compares the list of cases in the
// stored version, with its order and repetitions.
TEST(SequenceCreation, FieldsAreStoredOrRefusedWhole) {
  struct Row {
    std::string what;
    std::string body;
    int status;
    std::string title;
    std::string stored;                // the name stored under; "" nothing new
    std::vector<std::string> cases;    // of the stored version
  };
  // Valid endings for the rows that test something else: %5B%5D is the empty JSON list of labels,
  // and the preconditions are left empty, which is accepted too.
  const std::string ok = "&inputTestSequenceLabels=%5B%5D&inputTestSequencePreconditions=";
  WritesSite site;
  int round = 0;
  // %2F is the slash between case names and + is a blank, so the first row sends " Buying " with
  // "Login/Logout/", and the last slash must not add a third, empty name. A sequence may be called
  // Login although a case is, since each kind has its own names. Labels of null pass but a missing
  // labels field does not. The last row sends [1], a list with a number where texts are expected.
  for (const Row& row : std::vector<Row>{
           {"two cases with a trailing slash", "inputTestSequenceName=+Buying+&inputTestSequenceTestCase=Login%2FLogout%2F" + ok,
            303, "", "Buying", {"Login", "Logout"}},
           {"a case twice", "inputTestSequenceName=Buying&inputTestSequenceTestCase=Login%2FLogin" + ok, 303, "", "Buying",
            {"Login", "Login"}},
           {"no cases", "inputTestSequenceName=Buying&inputTestSequenceTestCase=" + ok, 303, "", "Buying", {}},
           {"the name of a case", "inputTestSequenceName=Login&inputTestSequenceTestCase=Login" + ok, 303, "", "Login",
            {"Login"}},
           {"labels of null", "inputTestSequenceName=Buying&inputTestSequenceLabels=null", 303, "", "Buying", {}},
           {"an unknown case", "inputTestSequenceName=Buying&inputTestSequenceTestCase=Login%2FGhost" + ok, 400,
            "Unknown test case", "", {}},
           {"a taken name", "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login" + ok, 400, "Invalid name",
            "", {}},
           {"a short name", "inputTestSequenceName=Buy&inputTestSequenceTestCase=Login" + ok, 400, "Invalid name", "", {}},
           {"a reserved name", "inputTestSequenceName=info" + ok, 400, "Invalid name", "", {}},
           {"no labels field", "inputTestSequenceName=Buying", 400, "Unable to read labels from request.", "", {}},
           {"labels not JSON", "inputTestSequenceName=Buying&inputTestSequenceLabels=smoke", 400,
            "Unable to read labels from request.", "", {}},
           {"preconditions not JSON",
            "inputTestSequenceName=Buying&inputTestSequenceLabels=%5B%5D&inputTestSequencePreconditions=%5B1%5D", 400,
            "Unable to read preconditions from request", "", {}},
       }) {
    SCOPED_TRACE(row.what);
    const std::string project = "Row" + std::to_string(++round);
    site.addProject(project);
    const auto out = site.form("mia", "POST", "/olivia/" + project + "/testsequences/save", row.body);
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    if (!row.title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(out.answer), row.title);
    }
    const auto sequences = site.site().Stores().sequences.List(handlertest::writes::projectID(project));
    // As with the cases, a new project starts with two sequences, so only a stored one brings the
    // count to three.
    EXPECT_EQ(sequences.size(), row.stored.empty() ? 2u : 3u);
    // A refused row has no stored sequence to look up, so the remaining checks are for successes
    // only.
    if (row.status != 303) continue;
    EXPECT_EQ(out.answer.headers.Get("Location").value_or(""), "/olivia/" + project + "/testsequences?fragment=true");
    // The header is URL-encoded, but the names stored here hold only letters, so it equals the
    // stored name.
    EXPECT_EQ(out.answer.headers.Get("newName").value_or(""), row.stored);
    const auto s = site.storedSequence(project, row.stored);
    // Ends the whole test, not just this row, because the lines below dereference the result.
    ASSERT_TRUE(s);
    std::vector<std::string> names;
    for (const auto& c : s->SequenceVersions.front().Cases) names.push_back(c.Name);
    // Compares whole lists, so "Login" sent twice must come back twice, and cases sent in one
    // order must not come back in another.
    EXPECT_EQ(names, row.cases);
  }
}

TEST(SequenceCreation, StoresPreconditionsAndLabelsInOrder) {
  WritesSite site;
  // Decoded, the preconditions are ["A cart","Money"], the labels [{"Name":"ui"}] and the cases
  // Logout/Login, which is the reverse of alphabetical order, so that sorting the cases would be
  // noticed.
  const auto out = site.form("mia", "POST", "/olivia/Public/testsequences/save",
                             "inputTestSequenceName=Buying&inputTestSequenceDescription=+Buy.+"
                             "&inputTestSequencePreconditions=%5B%22A+cart%22%2C%22Money%22%5D"
                             "&inputTestSequenceLabels=%5B%7B%22Name%22%3A%22ui%22%7D%5D"
                             "&inputTestSequenceTestCase=Logout%2FLogin");
  ASSERT_EQ(out.answer.status, 303) << out.answer.body;
  const auto s = site.storedSequence("Public", "Buying");
  ASSERT_TRUE(s);
  const test::SequenceVersion& v = s->SequenceVersions.front();
  EXPECT_EQ(v.Message, "Initial test sequence created");
  // The form sent the description as " Buy. "; the blanks around it are gone when it is stored.
  EXPECT_EQ(v.Description, "Buy.");
  ASSERT_EQ(v.Preconditions.size(), 2u);
  EXPECT_EQ(v.Preconditions[0].Content, "A cart");
  EXPECT_EQ(v.Preconditions[1].Content, "Money");
  ASSERT_EQ(v.Cases.size(), 2u);
  EXPECT_EQ(v.Cases[0].Name, "Logout");
  ASSERT_EQ(s->Labels.size(), 1u);
  EXPECT_EQ(s->Labels.front().Name, "ui");
}

// Each creation route by role and visibility: those who may create get the
// redirect, everyone else 403 before anything is read.
TEST(Creation, PermissionsByRoleAndVisibility) {
  WritesSite site;
  // Whether a user may create depends on the user alone here: the same expectation holds in each
  // of the projects looped over below.
  const std::map<std::string, bool> creates = {{"olivia", true}, {"mia", true}, {"theo", false},
                                               {"nora", false},  {"root", false}, {"", false}};
  int n = 0;
  for (const auto& [user, allowed] : creates) {
    for (const char* project : handlertest::writes::kProjects) {
      SCOPED_TRACE(user + " in " + project);
      // All combinations share one site, so the running number keeps an earlier creation from
      // turning a later one into a refusal for a taken name.
      const std::string name = "New test " + std::to_string(++n);
      const std::string base = std::string("/olivia/") + project;
      const auto c = site.json(user, "POST", base + "/testcases/save", R"({"InputTestCaseName":")" + name + R"("})");
      EXPECT_EQ(c.answer.status, allowed ? 303 : 403) << c.answer.body;
      // The store is asked as well as the status, so a 403 that came after the write would fail.
      EXPECT_EQ(site.storedCase(project, name).has_value(), allowed);
      // Reuses the name of the case just posted, which works because the names of cases and of
      // sequences are checked apart.
      const auto s = site.form(user, "POST", base + "/testsequences/save",
                               "inputTestSequenceName=" + name + "&inputTestSequenceLabels=%5B%5D");
      EXPECT_EQ(s.answer.status, allowed ? 303 : 403) << s.answer.body;
      EXPECT_EQ(site.storedSequence(project, name).has_value(), allowed);
    }
  }
}

// Two creations of one name at once, both past their checks before either
// writes: one is stored whole, the other is the 409 of a name taken
// meanwhile.
TEST(Creation, OfTwoCreationsOfOneNameOneIsStoredWhole) {
  WritesSite site;
  // Made before the threads start, one set for each user; both users may create cases in Public,
  // so only the name can decide between them.
  const std::vector<platform::http::Headers> headers = {site.headers("mia", "application/json"),
                                                        site.headers("olivia", "application/json")};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "Race " + std::to_string(round);
    // Sized in advance, so that each thread writes its own element and the vector never grows
    // while both run.
    std::vector<Result> answers(2);
    handlertest::writes::Meeting meeting(2);
    // The hook holds a reference to this round's meeting, so it has to be set again in every round
    // before the next creation runs.
    site.site().BeforeNameWrites([&] { meeting.Arrive(); });
    handlertest::writes::AtOnce(2, [&](int i) {
      // The two bodies share the name but differ in description and label: request 0 sends "by 0"
      // with smoke, request 1 sends "by 1" with ui. That tells later whose content was stored.
      const std::string body = R"({"InputTestCaseName":")" + name + R"(","InputTestCaseDescription":"by )" +
                               std::to_string(i) + R"(","InputTestCaseLabels":[{"Name":")" +
                               (i == 0 ? "smoke" : "ui") + R"("}]})";
      answers[i] = site.site().Call("POST", "/olivia/Public/testcases/save", headers[i], body);
    });
    // Either request may win. If both succeeded, the 409 check below fails; if neither did, the
    // winner is taken to be 1 and the 303 check fails.
    const int winner = answers[0].status == 303 ? 0 : 1;
    EXPECT_EQ(answers[winner].status, 303);
    EXPECT_EQ(answers[1 - winner].status, 409);
    EXPECT_EQ(handlertest::PageTitle(answers[1 - winner]), "The name is taken");
    // Counts straight in the table, as a lookup by name could hide a second row. No project is
    // given, which is fine because the names "Race 0" to "Race 4" are used nowhere else on this
    // site.
    const auto rows =
        site.site().Database().Engine().Query("SELECT COUNT(*) AS n FROM test_cases WHERE name = ?", {name});
    EXPECT_EQ(rows[0].Int("n"), 1);
    const auto c = site.storedCase("Public", name);
    ASSERT_TRUE(c);
    // Description and label must both come from the winner; a mix, such as "by 0" with the label
    // ui, would mean that the loser had written part of its case.
    EXPECT_EQ(c->TestCaseVersions.front().Description, "by " + std::to_string(winner));
    ASSERT_EQ(c->Labels.size(), 1u);
    EXPECT_EQ(c->Labels.front().Name, winner == 0 ? "smoke" : "ui");
  }
}

}  // namespace
}  // namespace vrn::web::handler::creation
