// What the error pages of input that does not decode show, for every
// handler that reads a body or a field as JSON (or as a data URL, a number,
// a truth value): through the real route table over a real database, with
// the repository's templates. The page shows a title and a message of
// ours; the parser's message, the fields of our records and the source
// position go to the log only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"
#include "web/slugs/slugs.h"

namespace vrn::web::routing {
namespace {

namespace test = domain::test;
using domain::id::ActorID;
using domain::id::ProjectID;
using ::testing::HasSubstr;
using ::testing::Not;

// SetUp registers both accounts with this password, and the profile form below posts it again as
// userPassword, so the three uses have to stay the same.
constexpr char kPassword[] = "a password";

// What no error page may show: the JSON parser's own texts, our records as
// the logs print them, source positions and the log's own lines, and the
// markup that a request sent (the names posted below are "<b>...</b>").
const std::vector<std::string>& internals() {
  // Built on the first call and shared by the rows after it. The check is a plain, case-sensitive
  // substring search over the whole body, so a text added here must not occur in the templates or
  // in a title. The tag is listed raw and escaped because a page that echoes the input fails
  // either way, even when the escaping works.
  static const std::vector<std::string> texts{
      "json.exception", "parse_error", "invalid JSON", "expected a", "found a", "is no integer", "syntax error",
      "{ActorID:", "{ProjectID:", "{TestID:", "{TestVersionID:", "isCase:", ".cpp", ".h:", "src/", "Created at",
      "Caused by", "Request was", "<b>", "&lt;b&gt;",
  };
  return texts;
}

// Builds a form body from the fields. The map sorts them by name, so {"step", "2"}, {"case", "0"}
// becomes "case=0&step=2" whatever order the row lists them in, and a name given twice keeps its
// first value. Only the values are encoded; the names go out as written and must need no encoding.
std::string form(const std::map<std::string, std::string>& fields) {
  std::string body;
  // The separator depends on whether the body is still empty, so the first field gets no leading
  // "&" and no trailing one has to be cut off.
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + slugs::URLEncode(v);
  return body;
}

// olivia owns the public project Shop with the case Login (one step) and
// the sequence Checkout of Login; root is an administrator.
class ErrorPages : public testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so nothing that one test posts reaches the other.
  // The accounts come first and the sign-ins last, since SignIn needs an account with its
  // password.
  void SetUp() override {
    site_.AddUser(domain::user::New("Olivia", "olivia", "olivia@example.org", false), kPassword);
    site_.AddUser(domain::user::New("Root", "root", "root@example.org", true), kPassword);
    auto p = domain::project::NewProject("Shop", ActorID("olivia"), "A project", domain::visibility::Public);
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    site_.AddProject(p);
    test::Case login = test::NewTestCase("Login", "Signing in", {}, {}, {}, domain::duration::Duration(), p.ID());
    // The step is set before login is passed to AddCase and to the sequence, so both are given the
    // case with its step.
    login.TestCaseVersions.front().Steps = {test::Step{"Open the page", "It opens", 1}};
    site_.AddCase(login);
    // The sequence is built from the login object above, so the case has to be complete by this
    // point.
    test::Sequence checkout = test::NewTestSequence("Checkout", "Buying", {}, {}, {login}, p.ID());
    site_.AddSequence(checkout);
    for (const std::string name : {"olivia", "root"}) {
      // A sign-in that yields no Cookie header leaves an empty string here. This loop reports
      // nothing then; it shows later as an unexpected status in a row of that user.
      cookies_[name] = site_.SignIn(name, kPassword).Get("Cookie").value_or("");
    }
  }

  // Sends one request through the whole site and returns the answer together with what was logged
  // meanwhile, so a test can compare the two. An empty user sends no Cookie header and so asks as
  // a visitor.
  handlertest::Outcome send(const std::string& user, const std::string& method, const std::string& target,
                            const std::string& contentType, const std::string& body) {
    platform::http::Headers h{{"Host", "vrn.test"}, {"Content-Type", contentType}};
    // at() throws for a name that SetUp did not sign in, so a misspelt user in a row fails the
    // test instead of quietly asking as a visitor.
    if (!user.empty()) h.Add("Cookie", cookies_.at(user));
    return site_.Serve(method, target, h, body);
  }

  handlertest::Site site_;
  // The Cookie header value of each signed-in user by name, filled by SetUp and read by send.
  std::map<std::string, std::string> cookies_;
};

// The rows run one after another against the same site. Each expects a refusal, 400 or 403, so no
// row is meant to change what the next one finds; a row that succeeded could break that.
TEST_F(ErrorPages, ShowNoInternalsOfInputThatDoesNotDecode) {
  constexpr char json[] = "application/json";
  constexpr char urlencoded[] = "application/x-www-form-urlencoded";
  // Spelled this way because "case" is a reserved word.
  const std::string kase = "/olivia/Shop/testcases/Login";
  const std::string sequence = "/olivia/Shop/testsequences/Checkout";
  // Well-formed JSON with the expected fields; only the test's name carries markup. Its row
  // therefore expects 403 and not 400: the protocol decodes, and the request is refused for what
  // it names.
  const std::string markupRun =
      R"({"TestVersion":{"Owner":"olivia","Project":"Shop","Test":"<b>Login</b>","isCase":"true","TestVersion":"1"}})";
  // The counterpart for a sequence run: isCase is "false" and the name is a marked-up Checkout.
  const std::string markupSequenceRun =
      R"({"TestVersion":{"Owner":"olivia","Project":"Shop","Test":"<b>Checkout</b>","isCase":"false","TestVersion":"1"}})";
  // The rows fill these members by position. Nearly all of them are strings, so two values swapped
  // in a row still compile and show only as a failing check.
  struct Case {
    std::string name, user, method, target, contentType, body;
    int status;
    // Compared as it stands in the HTML, so an apostrophe is written as "&#39;", as in
    // "Couldn&#39;t save labels."
    std::string title;
    std::string logged;  // what the log shows of the fault and the page does not; "" for a log kept short
  };
  // Some rows break the JSON itself, such as "[<b>"; others are valid JSON of the wrong shape. For
  // the latter the logged text is often the path to the value: {"Cases": [{"Name": 5}]} has to be
  // logged as "Cases[0].Name". The upload row posts "<b>shot</b>", which has no comma to end a
  // data URL's header, and the log must mention the comma. The label filter sits in the query, so
  // its row encodes the value itself instead of calling form.
  for (const auto& c : std::vector<Case>{
           {"a case run's protocol, no JSON", "olivia", "POST", kase + "/execute", urlencoded,
            form({{"step", "2"}, {"duration", "{}"}, {"caseProtocol", "{\"Result\": <b>1</b>}"}}), 400,
            "Invalid execution data.", "json.exception.parse_error"},
           {"a case run's protocol, a result of the wrong type", "olivia", "POST", kase + "/execute", urlencoded,
            form({{"step", "2"}, {"duration", "{}"}, {"caseProtocol", R"({"StepProtocols": [{"Result": "<b>"}]})"}}),
            400, "Invalid execution data.", "StepProtocols[0].Result"},
           {"a case run's protocol of a test named in markup", "olivia", "POST", kase + "/execute", urlencoded,
            form({{"step", "2"}, {"duration", "{}"}, {"caseProtocol", markupRun}}), 403, "Unauthorized", ""},
           {"a case run's summary of a protocol that does not read", "olivia", "POST", kase + "/execute", urlencoded,
            form({{"step", "1"}, {"duration", "{}"}, {"caseProtocol", R"({"Comment": 7})"}}), 400,
            "Invalid execution data.", "Comment"},
           {"a case run's time of the wrong type", "olivia", "POST", kase + "/execute", urlencoded,
            form({{"step", "0"}, {"duration", R"({"hours": "<b>1</b>"})"}}), 400, "Invalid execution data.",
            "hours"},
           {"an upload that is no data URL", "olivia", "POST", kase + "/execute/upload", urlencoded,
            form({{"uploadSrc", "<b>shot</b>"}, {"uploadName", "shot.png"}}), 400, "Invalid execution data.",
            "comma"},
           {"a sequence run's protocol of the wrong type", "olivia", "POST", sequence + "/execute", urlencoded,
            form({{"case", "0"}, {"step", "0"}, {"duration", "{}"}, {"seqProtocol", R"({"CaseExecutionProtocols": 3})"}}),
            400, "Invalid execution data.", "CaseExecutionProtocols"},
           {"a sequence run's protocol of a test named in markup", "olivia", "POST", sequence + "/execute", urlencoded,
            form({{"case", "0"}, {"step", "0"}, {"duration", "{}"}, {"seqProtocol", markupSequenceRun}}), 403,
            "Unauthorized", ""},
           {"a sequence run's listed case run of a test named in markup", "olivia", "POST", sequence + "/execute",
            urlencoded,
            form({{"case", "0"},
                  {"step", "0"},
                  {"duration", "{}"},
                  {"seqProtocol", R"({"TestVersion":{"Owner":"olivia","Project":"Shop","Test":"Checkout",)"
                                  R"("isCase":"false","TestVersion":"1"},"CaseExecutionProtocols":[{"Owner":"olivia",)"
                                  R"("Project":"Shop","Test":"<b>Login</b>","isCase":"true","TestVersion":"1",)"
                                  R"("Protocol":"1"}]})"}}),
            400, "Invalid execution data.", "<b>Login</b>"},
           {"a sequence protocol to store, no JSON", "olivia", "PUT", sequence + "/execute", urlencoded,
            form({{"version", "1"}, {"seqProtocol", "[<b>"}}), 400, "Invalid execution data.", "json.exception"},
           {"an imported project file", "olivia", "POST", "/projects/save", urlencoded,
            form({{"inputProjectName", "Imported"},
                  {"inputProjectDesc", ""},
                  {"optionsProjectVisibility", "public"},
                  {"inputImport", R"({"Cases": [{"Name": 5}]})"}}),
            400, "Unable to import the project.", "Cases[0].Name"},
           {"project labels", "olivia", "POST", "/olivia/Shop/labels", json, R"([{"Name": ["<b>"]}])", 400,
            "Couldn&#39;t save labels.", "[0].Name"},
           {"a label rename", "olivia", "PUT", "/olivia/Shop/labels", json, "{<b>", 400, "Couldn&#39;t save labels.",
            "json.exception"},
           {"a case's labels", "olivia", "POST", kase + "/labels", json, R"({"Name": "<b>"})", 400,
            "Couldn&#39;t save labels.", "expected an array"},
           {"a sequence's labels", "olivia", "POST", sequence + "/labels", json, R"([{"Color": 1}])", 400,
            "Couldn&#39;t save labels.", "[0].Color"},
           {"SUT versions", "olivia", "POST", "/olivia/Shop/versions", json, R"({"1.0": {"Variants": "<b>"}})", 400,
            "Couldn&#39;t save variants.", "Variants"},
           {"a CI report", "", "POST", "/olivia/Shop/ci", json, R"({"Version": ["<b>"], "Token": 1})", 400,
            "The report could not be read.", ""},
           {"a new test case", "olivia", "POST", "/olivia/Shop/testcases/save", json,
            R"({"InputTestCaseName": "New case", "InputSteps": [{"ID": "<b>"}]})", 400,
            "Unable to read test case from request.", "InputSteps[0].ID"},
           {"a test case edit", "olivia", "PUT", kase + "/update", json, R"({"Data": {"InputHours": "<b>"}})", 400,
            "Unable to read test case from request.", "InputHours"},
           {"a new test sequence's labels", "olivia", "POST", "/olivia/Shop/testsequences/save", urlencoded,
            form({{"inputTestSequenceName", "New sequence"}, {"inputTestSequenceLabels", "[<b>"}}), 400,
            "Unable to read labels from request.", "json.exception"},
           {"a test sequence edit's preconditions", "olivia", "PUT", sequence + "/update", urlencoded,
            form({{"inputTestSequenceName", "Checkout"},
                  {"inputTestSequenceLabels", "[]"},
                  {"inputTestSequencePreconditions", R"([{"<b>": 1}])"}}),
            400, "Unable to read preconditions from request", "[0]"},
           {"roles", "olivia", "PUT", "/olivia/Shop/settings/permission/roles", json, R"({"Names": [["<b>"]]})", 400,
            "Couldn&#39;t save roles.", "Names[0]"},
           {"a role to delete", "olivia", "DELETE", "/olivia/Shop/settings/permission/roles/delete", json,
            R"({"<b>": 1})", 400, "Couldn&#39;t delete role.", "expected the name of a role"},
           {"members to add", "olivia", "PUT", "/olivia/Shop/members/add", urlencoded,
            form({{"members", "[<b>"}, {"roles", "[]"}}), 400, "failed membership", "json.exception"},
           {"members to remove", "olivia", "DELETE", "/olivia/Shop/members/remove", urlencoded,
            form({{"members", R"({"<b>": 1})"}}), 400, "failed membership", "expected an array"},
           {"a member's new role", "olivia", "PATCH", "/olivia/Shop/members/update", urlencoded,
            form({{"member", "[\"<b>\"]"}, {"role", "\"Tester\""}}), 400, "failed membership", "expected a string"},
           {"testers to assign", "olivia", "PUT", kase + "/tester", urlencoded, form({{"newtesters", "[[\"<b>\"]]"}}),
            400, "assignment failed", "[0]"},
           {"a task to close", "olivia", "PUT", "/dashboard/tasks/opened", json, "\"<b>\"", 400,
            "Could not update asks", "expected"},
           {"a comment to change", "olivia", "PUT", "/olivia/Shop/comment", urlencoded,
            form({{"commentId", "<b>1</b>"}, {"commentText", "Changed"}}), 400, "Invalid comment", "<b>1</b>"},
           {"a label filter", "olivia", "GET", "/olivia/Shop/testcases/?filter=" + slugs::URLEncode("[[\"<b>\"]]"),
            urlencoded, "", 400, "Invalid label filter.", "[0]"},
       }) {
    // All rows fail on the same lines below, so the name is what tells which row a failure belongs
    // to.
    SCOPED_TRACE(c.name);
    const auto out = send(c.user, c.method, c.target, c.contentType, c.body);
    // An ASSERT leaves the whole test, so the rows after a wrong status do not run. The body and
    // the log are printed because the status alone rarely shows the cause.
    ASSERT_EQ(out.answer.status, c.status) << out.answer.body << out.log;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    // Guards the dereferences below: a body that does not read as an error page gives no value.
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, c.title);
    // The wording of the message is left open, unlike the title, so a message can be reworded
    // without a change here.
    EXPECT_FALSE(page->message.empty());
    // Searches the whole body and not just the title and message, so a leak elsewhere in the page
    // is found too.
    for (const std::string& internal : internals()) EXPECT_THAT(out.answer.body, Not(HasSubstr(internal)));
    // Has to come before the next two checks: an empty string is a substring of every text, so the
    // first of them would fail for the three rows that log nothing particular.
    if (c.logged.empty()) continue;
    // The text must therefore be one that the page's own markup and wording do not contain, even
    // when it is as short as "[0]" or "hours".
    EXPECT_THAT(out.answer.body, Not(HasSubstr(c.logged)));
    // The other half of the rule: the detail kept off the page must not be lost, or nobody could
    // find the cause of the refusal.
    EXPECT_THAT(out.log, HasSubstr(c.logged));
  }
}

// The two account forms answer invalid fields with a bare list of them in
// plain text, each named as the form calls it, and nothing else.
TEST_F(ErrorPages, AccountFormsListTheInvalidFieldsOnly) {
  // Holds no method, content type or status, since both rows are a PUT of a form that has to end
  // in 400.
  struct Case {
    std::string name, user, target, body, want;
  };
  // Each row has one field that is no boolean beside others that are, so a list naming a valid
  // field fails. The two forms differ in layout: the profile's answer has a heading and ends in
  // two line breaks, while the settings' answer is the single line without any. The settings go
  // out as root, the administrator.
  for (const auto& c : std::vector<Case>{
           {"profile", "olivia", "/users/olivia/settings",
            form({{"user", "olivia"},
                  {"userPassword", kPassword},
                  {"email", "olivia@example.org"},
                  {"isShownPublic", "<b>yes</b>"},
                  {"isEmailPublic", "false"}}),
            "Invalid Fields:\n - IsShownPublic is not a boolean\n\n"},
           {"system settings", "root", "/settings",
            form({{"isDisplayMessage", "false"},
                  {"isGlobalMessageExpirationDate", "false"},
                  {"isAccessAllowed", "true"},
                  {"isRegistrationAllowed", "<b>1</b>"},
                  {"isEmailVerification", "false"}}),
            " - RegistrationAllowed is not a boolean"},
       }) {
    SCOPED_TRACE(c.name);
    const auto out = send(c.user, "PUT", c.target, "application/x-www-form-urlencoded", c.body);
    // Unlike the test above, a wrong status does not stop here, so the body is still compared and
    // the second row still runs.
    EXPECT_EQ(out.answer.status, 400) << out.log;
    // Compares the whole body, so a page around the list or an echo of the posted "<b>" fails
    // without a search for either.
    EXPECT_EQ(out.answer.body, c.want);
  }
}

}  // namespace
}  // namespace vrn::web::routing
