// The JSON routes through the real route table, on a real database.

#include "web/handler/json/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/spool.h"
#include "web/handler/json/checks.h"
#include "web/handler/json/records.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::json {
namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::duration::Duration;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;
using platform::http::Headers;
using platform::http::Result;
using platform::timeutil::Time;

// Owner and name together identify the project. The same pair appears in the request paths as
// /alice/Shop, so a change here has to be made there and in the golden texts too.
const ProjectID kShop{ActorID("alice"), "Shop"};

// The roles of the permission tables: the members alice (Owner), mia
// (Manager) and tom (Tester), nora (signed in, no member), a visitor, and
// root (an administrator, no member).
const std::vector<std::string> kCallers{"alice", "mia", "tom", "nora", "visitor", "root"};

// One fixed day for all records, so that the golden texts can spell out times: at(8, 3) reads back
// as 2026-03-14T08:03:00Z.
Time at(int hour, int minute = 0) { return Time::FromCivil(2026, 3, 14, hour, minute, 0); }

// With an empty list the version has no variants, and it equals what is stored for a version
// posted without a Variants key, which the check of version 9.0 further down relies on.
project::Version sut(const std::string& name, const std::vector<std::string>& variants) {
  project::Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(project::Variant{n});
  return v;
}

// The number shapes most of the version: for 3 the message is "change 3", the description "Sign
// in, take 3" and the creation time 08:03. Versions of one case thus stay distinguishable in the
// golden texts. As the number also serves as the minute, keep it below 60.
test::CaseVersion caseVersion(int nr, const TestID& id, Duration estimate, test::SUTVersions versions) {
  test::CaseVersion v;
  v.VersionNr = nr;
  v.Message = "change " + std::to_string(nr);
  // Just version 2 is minor, so Login's golden text shows both values of the flag.
  v.IsMinor = nr == 2;
  v.Description = "Sign in, take " + std::to_string(nr);
  v.Duration = estimate;
  v.Versions = std::move(versions);
  v.CreationDate = at(8, nr);
  v.Case = id;
  return v;
}

// alice's public project Shop: the labels gui, urgent and one named like a
// script; the SUT versions 1.0 (linux, mac) and 2.0 (arm); the case Login
// with three versions (the newest 90 minutes on 1.0 linux and mac and on
// 2.0), the case Logout (45 min 30 s on 1.0 mac) and the sequence Smoke of
// both; four protocols of Login (one recorded anonymously, two at 12:00) and
// one of Smoke.
class JSONRoutes : public testing::Test {
 protected:
  // Runs before the first test of a suite. The zone is an environment variable of the whole
  // process, and tzset makes the C library take it up, so the expected times do not hang on the
  // zone of the machine.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Builds the data in the order in which the parts refer to each other: users, the project with
  // its members, the cases, the sequence made from the stored cases, and last the protocols that
  // name versions of them. It runs anew for each test, so no test sees what another wrote.
  void SetUp() override {
    for (const std::string name : {"alice", "mia", "tom", "nora", "root"}) {
      domain::user::PasswordUser u;
      // New makes a plain user, which is assigned to the base part of the PasswordUser; the
      // password is a member of the derived type and is set separately. The comparison makes root
      // the one administrator. The shared password is the one that cookieOf sends.
      static_cast<domain::user::User&>(u) = domain::user::New(name, name, name + "@example.org", name == "root");
      u.Password = "pw";
      stores_.users.Add(u);
    }
    project::Project p = project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
    p.EditVersions() = versions();
    p.EditLabels() = labels();
    p.AddMember(ActorID("alice"), project::RoleName("Owner"));
    p.AddMember(ActorID("mia"), project::RoleName("Manager"));
    p.AddMember(ActorID("tom"), project::RoleName("Tester"));
    stores_.projects.Add(p);

    test::Case login;
    login.Name = "Login";
    login.Project = kShop;
    login.Labels = loginLabels();
    // Taken after Name and Project are set, as these are what the id names. The versions below and
    // the protocols further down refer to the case by it.
    const TestID loginID = login.ID();
    // The newest version comes first, so index 0 is version 3. The two lines after the list fill
    // in that version alone, which leaves the older ones with null preconditions and steps in the
    // golden text.
    login.TestCaseVersions = {
        caseVersion(3, loginID, Duration(90 * platform::timeutil::kMinute),
                    {{"1.0", sut("1.0", {"linux", "mac"})}, {"2.0", sut("2.0", {"arm"})}}),
        caseVersion(2, loginID, Duration(60 * platform::timeutil::kMinute), {{"1.0", sut("1.0", {"linux"})}}),
        caseVersion(1, loginID, Duration(30 * platform::timeutil::kMinute), {}),
    };
    // The two zeros are ids not given yet. Read back from the store, the same precondition has Id
    // 1 and TestVersion 3, as the golden text of Login shows.
    login.TestCaseVersions[0].Preconditions = {{0, 0, "signed out"}};
    login.TestCaseVersions[0].Steps = {{"Open <login>", "The form", 1}, {"Send", "The dashboard", 2}};
    stores_.cases.Add(login);

    test::Case logout;
    logout.Name = "Logout";
    logout.Project = kShop;
    logout.TestCaseVersions = {
        caseVersion(1, logout.ID(), Duration(45 * platform::timeutil::kMinute + 30 * platform::timeutil::kSecond),
                    {{"1.0", sut("1.0", {"mac"})}})};
    stores_.cases.Add(logout);

    test::Sequence smoke;
    smoke.Name = "Smoke";
    smoke.Project = kShop;
    smoke.Labels = smokeLabels();
    // The sequence takes the cases as the store returns them, with their ids, and not the local
    // objects. Both results are dereferenced at once, so the two cases must have been added before
    // this point.
    smoke.SequenceVersions = {test::NewTestSequenceVersion(1, false, "Initial test sequence created", "Both", {},
                                                           {*stores_.cases.Get(loginID), *stores_.cases.Get(logout.ID())},
                                                           smoke.ID())};
    // Replaces the creation date of the new version with a fixed one, as the golden text holds
    // 09:00.
    smoke.SequenceVersions[0].CreationDate = at(9);
    stores_.sequences.Add(smoke);

    struct Run {
      int nr;
      Time when;
      std::string tester;
      bool anonymous;
      test::Result result;
    };
    // The runs are stored out of time order, and runs 2 and 4 share 12:00. Newest first, with the
    // higher number first at equal times, they must come out as 4, 2, 3, 1. Run 3 is the anonymous
    // one, and its tester is stored here although the answer leaves the name empty.
    for (const auto& run : std::vector<Run>{{1, at(10), "TOM", false, test::Pass},
                                            {2, at(12), "TOM", false, test::Fail},
                                            {3, at(11), "TOM", true, test::PartiallySuccessful},
                                            {4, at(12), "MIA", false, test::NotApplicable}}) {
      test::CaseExecutionProtocol p;
      p.TestVersion = TestVersionID(loginID, 3);
      p.ProtocolNr = run.nr;
      p.SUTVersion = "1.0";
      p.SUTVariant = "linux";
      p.ExecutionDate = run.when;
      p.UserName = run.tester;
      p.IsAnonymous = run.anonymous;
      // One step that was visited and took 90 seconds, and one never reached. The golden text has
      // them as 90000000000 nanoseconds with Visited true, and as 0 with Visited false.
      p.StepProtocols = {{Duration(90 * platform::timeutil::kSecond), "fine", test::Pass, "", true},
                         {Duration(0), "", test::NotAssessed, "", false}};
      p.Result = run.result;
      p.OtherNeededTime = Duration(platform::timeutil::kMinute);
      stores_.protocols.AddCaseProtocol(p, {});
    }
    // This run lists no case protocols and no precondition results, so both appear as null in its
    // golden text.
    test::SequenceExecutionProtocol s;
    s.TestVersion = TestVersionID(smoke.ID(), 1);
    s.ProtocolNr = 1;
    s.Result = test::Pass;
    s.SUTVersion = "1.0";
    s.SUTVariant = "mac";
    s.ExecutionDate = at(13);
    s.UserName = "TOM";
    stores_.protocols.AddSequenceProtocol(s, {});

  }

  static std::map<std::string, project::Version> versions() {
    return {{"1.0", sut("1.0", {"linux", "mac"})}, {"2.0", sut("2.0", {"arm"})}};
  }
  // Given out of name order and with characters that the JSON text escapes. GET /labels must
  // answer the script-like name first, then gui, then urgent, so the golden text checks sorting
  // and escaping together.
  static std::vector<project::Label> labels() {
    return {{"urgent", "Fix <now> & fast", "ff0000"}, {"gui", "Screens", "007bff"}, {"<script>x</script>", "", ""}};
  }
  // Names suffice here: a test's labels are linked to the project's labels of the same name, and
  // the golden text of Login shows the project's descriptions and colours.
  static std::vector<project::Label> loginLabels() { return {{"gui", "", ""}, {"urgent", "", ""}}; }
  static std::vector<project::Label> smokeLabels() { return {{"gui", "", ""}}; }

  // The labels, SUT versions and label links as SetUp made them.
  void restore() {
    // The project's labels have to come first. A test's labels are linked by name to them, so
    // after a case that renamed or removed gui, linking Login before this line would lose that
    // label.
    stores_.projects.SaveLabels(kShop, labels());
    stores_.projects.SaveVersions(kShop, versions());
    stores_.cases.SaveLabels(TestID(kShop, "Login", true), loginLabels());
    stores_.sequences.SaveLabels(TestID(kShop, "Smoke", false), smokeLabels());
  }

  // Sends a request as the given caller: a visitor gets no cookie, and an empty content type sends
  // no such header at all, which the 415 cases need. The log of the latest request replaces the
  // one before in log_, so a test must look at log_ before it calls serve or get again.
  Result serve(const std::string& method, const std::string& target, const std::string& caller = "visitor",
               const std::string& body = {}, const std::string& contentType = "application/json") {
    Headers h;
    if (caller != "visitor") h.Set("Cookie", cookieOf(caller));
    if (!contentType.empty()) h.Set("Content-Type", contentType);
    handlertest::Outcome out = site_.Serve(method, target, h, body);
    log_ = std::move(out.log);
    return std::move(out.answer);
  }
  // Reads a path below the project and expects 200. The expectation does not stop the test, so
  // after a failure the caller goes on with the body of the error page. The default caller is a
  // visitor, which works just while the project is public.
  std::string get(const std::string& path, const std::string& caller = "visitor") {
    const Result r = serve("GET", "/alice/Shop" + path, caller);
    EXPECT_EQ(r.status, 200) << path << "\n" << r.body;
    return r.body;
  }

  // Signs the user in through the real sign-in route at first use and keeps the cookie for later
  // requests. It calls the site directly and not serve, so log_ stays as it was. The reference
  // stays valid over the request because a map does not move its elements. If no cookie was set,
  // the entry stays empty and the next call tries again.
  std::string cookieOf(const std::string& user) {
    auto& cookie = cookies_[user];
    if (cookie.empty()) {
      const Result in =
          site_.Serve("POST", "/signin", handlertest::Form(), "inputIdentifier=" + user + "&inputPassword=pw").answer;
      const std::string set = in.headers.Get("Set-Cookie").value_or("");
      // Keeps the part before the first semicolon: "name=value; Path=/" becomes "name=value",
      // which is the form a Cookie header takes. Without a semicolon, find gives npos and the
      // whole text is kept.
      cookie = set.substr(0, set.find(';'));
    }
    return cookie;
  }

  // Writes the column straight into the database and so leaves members, labels and versions as
  // they are. The statement has no condition and changes each project, which fits the tests that
  // use it, as they have Shop alone.
  void setVisibility(domain::visibility::Visibility v) {
    site_.Database().Engine().Exec("UPDATE projects SET visibility = ?", {static_cast<int64_t>(v)});
  }

  handlertest::Site site_;
  // Made from site_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  handlertest::SiteStores stores_ = site_.Stores();
  // Sign-in cookies by user name. They belong to the site of this fixture object, so they must not
  // be shared between tests.
  std::map<std::string, std::string> cookies_;
  std::string log_;
};

// The golden texts of the fixture, piece by piece.
const std::string kGui = R"({"Name":"gui","Description":"Screens","Color":"007bff"})";
const std::string kUrgent = R"({"Name":"urgent","Description":"Fix \u003cnow\u003e \u0026 fast","Color":"ff0000"})";
// The whole history of Login, newest version first. Durations are nanoseconds: 90 minutes are 5400
// seconds, hence 5400000000000. Lists without elements read null, but a map without entries reads
// {}, as in version 1. The text is built from kGui and kUrgent, which must stay defined above it,
// since constants of one file are initialised from top to bottom.
const std::string kLogin =
    R"({"Id":1,"ProjectID":1,"Name":"Login","Project":{"ActorID":"alice"},"Labels":[)" + kGui + "," + kUrgent +
    R"(],"TestCaseVersions":[)"
    R"({"VersionNr":3,"Message":"change 3","IsMinor":false,"Description":"Sign in, take 3",)"
    R"("Preconditions":[{"Id":1,"TestVersion":3,"Content":"signed out"}],)"
    R"("Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"linux"},{"Name":"mac"}]},)"
    R"("2.0":{"Name":"2.0","Variants":[{"Name":"arm"}]}},"Duration":{"Duration":5400000000000},)"
    R"("Steps":[{"Action":"Open \u003clogin\u003e","ExpectedResult":"The form","Index":1},)"
    R"({"Action":"Send","ExpectedResult":"The dashboard","Index":2}],)"
    R"("CreationDate":"2026-03-14T08:03:00Z","Case":{"ActorID":"alice"}},)"
    R"({"VersionNr":2,"Message":"change 2","IsMinor":true,"Description":"Sign in, take 2","Preconditions":null,)"
    R"("Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"linux"}]}},"Duration":{"Duration":3600000000000},)"
    R"("Steps":null,"CreationDate":"2026-03-14T08:02:00Z","Case":{"ActorID":"alice"}},)"
    R"({"VersionNr":1,"Message":"change 1","IsMinor":false,"Description":"Sign in, take 1","Preconditions":null,)"
    R"("Versions":{},"Duration":{"Duration":1800000000000},)"
    R"("Steps":null,"CreationDate":"2026-03-14T08:01:00Z","Case":{"ActorID":"alice"}}]})";
// A case without labels, which reads null and not []. Its duration of 45 minutes 30 seconds is
// 2730 seconds, hence 2730000000000.
const std::string kLogout =
    R"({"Id":2,"ProjectID":1,"Name":"Logout","Project":{"ActorID":"alice"},"Labels":null,"TestCaseVersions":[)"
    R"({"VersionNr":1,"Message":"change 1","IsMinor":false,"Description":"Sign in, take 1","Preconditions":null,)"
    R"("Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"mac"}]}},"Duration":{"Duration":2730000000000},)"
    R"("Steps":null,"CreationDate":"2026-03-14T08:01:00Z","Case":{"ActorID":"alice"}}]})";
// What Login and Logout have in common by their newest versions. On 1.0 Login has linux and mac
// and Logout has mac, so mac remains; 2.0 is missing from Logout and drops out. 90 minutes and 45
// minutes 30 seconds make 135 minutes 30 seconds, given as 2 hours 15 minutes with the half minute
// left off.
const std::string kSmokeInfo =
    R"({"Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"mac"}]}},"DurationHours":2,"DurationMin":15})";
// Holds the full texts of both cases and the sequence information, so a change to any of those
// constants changes this one too. Keys are compared byte for byte: a sequence writes ProjectId
// where a case writes ProjectID.
const std::string kSmoke =
    R"({"Id":1,"ProjectId":1,"Name":"Smoke","Project":{"ActorID":"alice"},"Labels":[)" + kGui +
    R"(],"SequenceVersions":[{"VersionNr":1,"Message":"Initial test sequence created","IsMinor":false,)"
    R"("Description":"Both","Preconditions":null,"CreationDate":"2026-03-14T09:00:00Z","Cases":[)" +
    kLogin + "," + kLogout + R"(],"SequenceInfo":)" + kSmokeInfo + R"(,"Testsequence":{"ActorID":"alice"}}]})";

// Builds the text of one Login protocol from what differs between the runs. TestVersion and isCase
// are JSON strings here, while ProtocolNr and Result are plain numbers. The time and the user go
// in unescaped, so pass just texts that need no escaping.
std::string loginProtocol(int nr, const std::string& when, const std::string& user, bool anonymous, int result) {
  return R"({"TestVersion":{"Owner":"alice","Project":"Shop","Test":"Login","TestVersion":"3","isCase":"true"},)"
         R"("ProtocolNr":)" +
         std::to_string(nr) +
         R"(,"SUTVersion":"1.0","SUTVariant":"linux",)"
         R"("ExecutionDate":"2026-03-14T)" +
         when + R"(Z","UserName":")" + user + R"(","IsAnonymous":)" + (anonymous ? "true" : "false") +
         R"(,"PreconditionResults":null,"StepProtocols":[)"
         R"({"NeededTime":{"Duration":90000000000},"ObservedBehavior":"fine","Result":1,"Comment":"","Visited":true},)"
         R"({"NeededTime":{"Duration":0},"ObservedBehavior":"","Result":0,"Comment":"","Visited":false}],)"
         R"("Result":)" +
         std::to_string(result) + R"(,"Comment":"","OtherNeededTime":{"Duration":60000000000}})";
}

// Newest first, the two of 12:00 by number; the anonymous one without a name.
const std::string kLoginProtocols =
    "[" + loginProtocol(4, "12:00:00", "MIA", false, 4) + "," + loginProtocol(2, "12:00:00", "TOM", false, 3) + "," +
    loginProtocol(3, "11:00:00", "", true, 2) + "," + loginProtocol(1, "10:00:00", "TOM", false, 1) + "]";
// A sequence protocol does not share the field order of a case protocol: Result stands directly
// after ProtocolNr here, and CaseExecutionProtocols takes the place of the steps. As whole texts
// are compared, the order counts.
const std::string kSmokeProtocols =
    R"([{"TestVersion":{"Owner":"alice","Project":"Shop","Test":"Smoke","TestVersion":"1","isCase":"false"},)"
    R"("ProtocolNr":1,"Result":1,"SUTVersion":"1.0","SUTVariant":"mac","ExecutionDate":"2026-03-14T13:00:00Z",)"
    R"("UserName":"TOM","IsAnonymous":false,"PreconditionResults":null,"CaseExecutionProtocols":null,)"
    R"("OtherNeededTime":{"Duration":0}}])";

// Shared by the roles Owner and Supervisor, which both hold each permission listed.
const std::string kAllPermissions =
    R"({"DisplayProject":true,"Execute":true,"CreateCase":true,"EditCase":true,"DeleteCase":true,)"
    R"("DuplicateCase":true,"AssignCase":true,"CreateSequence":true,"EditSequence":true,"DeleteSequence":true,)"
    R"("DuplicateSequence":true,"AssignSequence":true,"EditMembers":true,"EditProject":true,"DeleteProject":true,)"
    R"("EditPermissions":true})";
// The roles come in the order of their names. Manager lacks DuplicateSequence, EditProject,
// DeleteProject and EditPermissions but has EditCase and EditSequence, so mia can make the writes
// tested below. Tester has DisplayProject and Execute alone, so tom reads a private project and is
// refused each write.
const std::string kRoles =
    R"({"Manager":{"Name":"Manager","Permissions":{"DisplayProject":true,"Execute":true,"CreateCase":true,)"
    R"("EditCase":true,"DeleteCase":true,"DuplicateCase":true,"AssignCase":true,"CreateSequence":true,)"
    R"("EditSequence":true,"DeleteSequence":true,"DuplicateSequence":false,"AssignSequence":true,)"
    R"("EditMembers":true,"EditProject":false,"DeleteProject":false,"EditPermissions":false}},)"
    R"("Owner":{"Name":"Owner","Permissions":)" +
    kAllPermissions +
    R"(},)"
    R"("Supervisor":{"Name":"Supervisor","Permissions":)" +
    kAllPermissions +
    R"(},)"
    R"("Tester":{"Name":"Tester","Permissions":{"DisplayProject":true,"Execute":true,"CreateCase":false,)"
    R"("EditCase":false,"DeleteCase":false,"DuplicateCase":false,"AssignCase":false,"CreateSequence":false,)"
    R"("EditSequence":false,"DeleteSequence":false,"DuplicateSequence":false,"AssignSequence":false,)"
    R"("EditMembers":false,"EditProject":false,"DeleteProject":false,"EditPermissions":false}}})";

// Compares complete bodies, so field order, escaping and null against {} are all fixed here. The
// project-wide list of case protocols equals that of Login because Logout has none, and the same
// holds for Smoke among the sequences.
TEST_F(JSONRoutes, GoldenAnswers) {
  struct Case {
    std::string path;
    std::string want;
  };
  for (const auto& [path, want] : std::vector<Case>{
           {"/labels", R"([{"Name":"\u003cscript\u003ex\u003c/script\u003e","Description":"","Color":""},)" + kGui +
                           "," + kUrgent + "]"},
           {"/versions", R"({"1.0":{"Name":"1.0","Variants":[{"Name":"linux"},{"Name":"mac"}]},)"
                         R"("2.0":{"Name":"2.0","Variants":[{"Name":"arm"}]}})"},
           {"/roles", kRoles},
           {"/testcases/json", "[" + kLogin + "," + kLogout + "]"},
           {"/testcases/Logout/json", kLogout},
           {"/testcases/Login/labels", "[" + kGui + "," + kUrgent + "]"},
           {"/testcases/Logout/labels", "null"},
           {"/testsequences/json", "[" + kSmoke + "]"},
           {"/testsequences/Smoke/json", kSmoke},
           {"/testsequences/Smoke/labels", "[" + kGui + "]"},
           {"/testsequences/info?newTestcases=Login/Logout/", kSmokeInfo},
           {"/protocols/testcases/Login", kLoginProtocols},
           {"/protocols/testcases/Logout", "null"},
           {"/protocols/testcases/", kLoginProtocols},
           {"/protocols/testsequences/Smoke", kSmokeProtocols},
           {"/protocols/testsequences/", kSmokeProtocols},
       }) {
    SCOPED_TRACE(path);
    // Asked as a visitor, who may read since the project is public.
    const Result r = serve("GET", "/alice/Shop" + path);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.headers.Get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.headers.Get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.body, want);
  }
}

TEST_F(JSONRoutes, SequenceInformationOfTheNamedCases) {
  const std::string none = R"({"Versions":{},"DurationHours":0,"DurationMin":0})";
  struct Case {
    std::string query;
    std::string want;
  };
  // A name counts once a slash follows it. "Login/Logout" therefore means Login alone: 90 minutes,
  // given as 1 hour 30, with both of its versions. In "Nothing/Login/Login/" the unknown name is
  // passed over and the repeated one counts twice, so 180 minutes give 3 hours, while the versions
  // stay those of Login.
  for (const auto& [query, want] : std::vector<Case>{
           {"", none},
           {"?newTestcases=", none},
           {"?newTestcases=Login", none},  // a last name without "/" is none
           {"?newTestcases=Login/Logout/",
            R"({"Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"mac"}]}},"DurationHours":2,"DurationMin":15})"},
           {"?newTestcases=Login/Logout",
            R"({"Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"linux"},{"Name":"mac"}]},)"
            R"("2.0":{"Name":"2.0","Variants":[{"Name":"arm"}]}},"DurationHours":1,"DurationMin":30})"},
           {"?newTestcases=Nothing/Login/Login/",
            R"({"Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"linux"},{"Name":"mac"}]},)"
            R"("2.0":{"Name":"2.0","Variants":[{"Name":"arm"}]}},"DurationHours":3,"DurationMin":0})"},
           {"?newTestcases=Nothing/", none},
       }) {
    SCOPED_TRACE(query);
    EXPECT_EQ(get("/testsequences/info" + query), want);
  }
}

// Every read asks for DisplayProject: members by their role, others as the
// project's visibility allows; being an administrator or the owner grants
// nothing by itself.
TEST_F(JSONRoutes, UnwritableSequenceInformationIsAModal400NamingTheCaller) {
  // Taken in the test itself and passed in, so that the expected file and line are known. With the
  // default argument the place would be that of the call on the next line.
  const auto caller = std::source_location::current();
  const errors::HandlerError e = MarshallerError(caller);
  EXPECT_EQ(e.StatusCode(), 400);
  // The error is built without a request, so its body is the modal and not a full page.
  EXPECT_TRUE(e.Body().starts_with("<div class=\"modal")) << e.Body();
  EXPECT_NE(e.Body().find("Invalid test case ids"), std::string::npos) << e.Body();
  EXPECT_NE(e.Body().find("The sequence information cannot be calculated"), std::string::npos) << e.Body();
  EXPECT_EQ(e.Error(), std::string("The client send an invalid string of case ids.\n    Created at: ") +
                           caller.file_name() + ":" + std::to_string(caller.line()));
}

TEST_F(JSONRoutes, ReadPermissions) {
  // Each path names something that SetUp made, so the status depends on the permission alone and
  // never on a missing test.
  const std::vector<std::string> reads{"/labels",
                                       "/versions",
                                       "/roles",
                                       "/testcases/json",
                                       "/testcases/Login/json",
                                       "/testcases/Login/labels",
                                       "/testsequences/json",
                                       "/testsequences/Smoke/json",
                                       "/testsequences/Smoke/labels",
                                       "/testsequences/info?newTestcases=Login/",
                                       "/protocols/testcases/Login",
                                       "/protocols/testcases/",
                                       "/protocols/testsequences/Smoke",
                                       "/protocols/testsequences/"};
  struct Case {
    domain::visibility::Visibility visibility;
    std::map<std::string, int> status;  // by caller
  };
  // Internal shuts out the visitor and no one else here. Private keeps the three members and
  // refuses nora, who is signed in, and also root: the administrator flag does not open the
  // project.
  for (const auto& [visibility, status] : std::vector<Case>{
           {domain::visibility::Public,
            {{"alice", 200}, {"mia", 200}, {"tom", 200}, {"nora", 200}, {"visitor", 200}, {"root", 200}}},
           {domain::visibility::Internal,
            {{"alice", 200}, {"mia", 200}, {"tom", 200}, {"nora", 200}, {"visitor", 403}, {"root", 200}}},
           {domain::visibility::Private,
            {{"alice", 200}, {"mia", 200}, {"tom", 200}, {"nora", 403}, {"visitor", 403}, {"root", 403}}},
       }) {
    setVisibility(visibility);
    for (const auto& caller : kCallers) {
      for (const auto& path : reads) {
        SCOPED_TRACE(std::to_string(visibility) + " " + caller + " " + path);
        // Three visibilities, six callers and fourteen paths make 252 requests. Each user signs in
        // once for all of them, as cookieOf keeps the cookie.
        const Result r = serve("GET", "/alice/Shop" + path, caller);
        EXPECT_EQ(r.status, status.at(caller));
        if (r.status == 403) {
          EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
        }
      }
    }
  }
}

// A test name that does not exist is answered with a page by the loader in front of the handler.
// The title is compared as it stands in the HTML, so the apostrophe is written as &#39;.
TEST_F(JSONRoutes, UnknownTestsAreTheLoadersAnswers) {
  for (const std::string path : {"/testcases/Nope/json", "/testcases/Nope/labels", "/protocols/testcases/Nope"}) {
    EXPECT_EQ(handlertest::PageTitle(serve("GET", "/alice/Shop" + path)), "The testcase you requested doesn&#39;t exist.");
  }
  for (const std::string path :
       {"/testsequences/Nope/json", "/testsequences/Nope/labels", "/protocols/testsequences/Nope"}) {
    EXPECT_EQ(handlertest::PageTitle(serve("GET", "/alice/Shop" + path)), "The sequence you requested doesn&#39;t exist.");
  }
}

// Each write replaces its list or map whole, or refuses and changes nothing.
TEST_F(JSONRoutes, Writes) {
  const std::string labelsRefused = "Couldn&#39;t save labels.";
  const std::string variantsRefused = "Couldn&#39;t save variants.";
  struct Case {
    std::string what;
    std::string path;  // posted to, and read back
    std::string body;
    std::string contentType;
    int status;
    std::string title;  // of the error page
    std::string after;  // what the path's GET answers then; "" for unchanged
  };
  // Keys are matched in any letter case, as "name" and "COLOR" show. Of a label posted to a test
  // just the name counts: ghost is not in the project and drops out, and the posted description is
  // ignored. For the SUT versions a single bad entry refuses the whole map, so the good 3.0 beside
  // the null 1.0 is not stored either.
  for (const auto& c : std::vector<Case>{
           {"no case labels", "/testcases/Login/labels", "[]", "application/json", 200, "", "null"},
           {"null case labels", "/testcases/Login/labels", "null", "application/json", 200, "", "null"},
           {"one case label, linked by name", "/testcases/Login/labels",
            R"([{"name":"urgent","Description":"ignored","COLOR":"000000"},{"Name":"ghost"}])",
            "application/json; charset=utf-8", 200, "",
            R"([{"Name":"urgent","Description":"Fix \u003cnow\u003e \u0026 fast","Color":"ff0000"}])"},
           {"an object for the case labels", "/testcases/Login/labels", "{}", "application/json", 400, labelsRefused,
            ""},
           {"an empty body", "/testcases/Login/labels", "", "application/json", 400, labelsRefused, ""},
           {"a number for a name", "/testcases/Login/labels", R"([{"Name":7}])", "application/json", 400, labelsRefused,
            ""},
           {"case labels as a form", "/testcases/Login/labels", "[]", "application/x-www-form-urlencoded", 415,
            "Unsupported media type", ""},
           {"case labels without a type", "/testcases/Login/labels", "[]", "", 415, "Unsupported media type", ""},
           {"sequence labels", "/testsequences/Smoke/labels", R"([{"Name":"urgent"}])", "application/json", 200, "",
            R"([{"Name":"urgent","Description":"Fix \u003cnow\u003e \u0026 fast","Color":"ff0000"}])"},
           {"a renamed project label", "/labels",
            R"([{"Name":"ui","Description":"Screens","Color":"007bff"},)"
            R"({"Name":"urgent","Description":"Now","Color":"ffc107"}])",
            "application/json", 200, "",
            R"([{"Name":"ui","Description":"Screens","Color":"007bff"},)"
            R"({"Name":"urgent","Description":"Now","Color":"ffc107"}])"},
           {"an empty description replaces the stored one", "/labels",
            R"([{"Name":"urgent","Description":"","Color":"ff0000"}])", "application/json", 200, "",
            R"([{"Name":"urgent","Description":"","Color":"ff0000"}])"},
           {"project labels start empty", "/labels", R"([{"Name":"new"}])", "application/json", 200, "",
            R"([{"Name":"new","Description":"","Color":""}])"},
           {"no project labels", "/labels", "[]", "application/json", 200, "", "null"},
           {"an object for the project labels", "/labels", "{}", "application/json", 400, labelsRefused, ""},
           {"project labels as text", "/labels", "[]", "text/plain", 415, "Unsupported media type", ""},
           {"a null SUT version", "/versions",
            R"({"3.0":{"name":"3.0","variants":[{"name":"x"},{"name":"y"}]},"1.0":null})", "application/json", 400,
            variantsRefused, ""},
           {"a version named other than its key", "/versions", R"({"3.0":{"Name":"4.0","Variants":null}})",
            "application/json", 400, variantsRefused, ""},
           {"a list for the SUT versions", "/versions", "[]", "application/json", 400, variantsRefused, ""},
           {"a SUT version without a name", "/versions", R"({"":{"Name":"","Variants":null}})", "application/json", 400,
            variantsRefused, ""},
           {"a SUT version of blanks", "/versions", R"({" ":{"Name":" ","Variants":null}})", "application/json", 400,
            variantsRefused, ""},
           {"a variant without a name", "/versions", R"({"3.0":{"Name":"3.0","Variants":[{"Name":"x"},{"Name":""}]}})",
            "application/json", 400, variantsRefused, ""},
           {"SUT versions as a form", "/versions", "{}", "application/x-www-form-urlencoded", 415,
            "Unsupported media type", ""},
           {"a whole set of SUT versions", "/versions",
            R"({"3.0":{"name":"3.0","variants":[{"name":"x"},{"name":"y"}]},"1.0":{"Name":"1.0","Variants":null}})",
            "application/json", 200, "",
            R"({"1.0":{"Name":"1.0","Variants":null},"3.0":{"Name":"3.0","Variants":[{"Name":"x"},{"Name":"y"}]}})"},
           {"no SUT versions", "/versions", "{}", "application/json", 200, "", "{}"},
           {"null SUT versions", "/versions", "null", "application/json", 200, "", "{}"},
       }) {
    SCOPED_TRACE(c.what);
    // Each row starts from the fixture's data, whatever the row before it stored. The read that
    // follows is what an unchanged path is later compared with.
    restore();
    const std::string before = get(c.path);
    // mia is a Manager and so holds EditCase and EditSequence, which leaves the body and its type
    // to decide the outcome.
    const Result r = serve("POST", "/alice/Shop" + c.path, "mia", c.body, c.contentType);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.body, "");
    } else {
      EXPECT_EQ(handlertest::PageTitle(r), c.title);
    }
    // Done before the final get, which would replace log_. Rows with 415 are not looked at, since
    // there the body is refused by its declared type. Each 400 names invalid JSON as its cause,
    // also where the text parses but a rule on its values is broken, such as a blank version name.
    if (c.status == 400) {
      const std::string what = c.path == "/versions" ? "variants" : "labels";
      EXPECT_NE(log_.find("Couldn't read " + what + " from request.\n    Created at: "), std::string::npos) << log_;
      EXPECT_NE(log_.find("    Caused by: invalid JSON"), std::string::npos) << log_;
    }
    EXPECT_EQ(get(c.path), c.after.empty() ? before : c.after);
  }
}

// A rename names the old and the new label; the stored label changes in
// place, so the cases that carry it carry it under the new name.
TEST_F(JSONRoutes, LabelRenames) {
  // A piece of an object without its braces, so that one constant can be found both in the
  // project's list and in the list of the case.
  const std::string renamed = R"("Name":"ui","Description":"Screens","Color":"518754")";
  struct Case {
    std::string what, caller, body, contentType;
    int status;
    std::string title;
  };
  // The body is a list of exactly two labels, the old and the new, and the old one needs no more
  // than its name. A clash with urgent is a 400, while the absent ghost is a 404.
  for (const auto& c : std::vector<Case>{
           {"a rename", "mia", R"([{"Name":"gui"},{"Name":"ui","Description":"Screens","Color":"518754"}])",
            "application/json", 200, ""},
           {"one label", "mia", R"([{"Name":"gui"}])", "application/json", 400, "Couldn&#39;t save labels."},
           {"three labels", "mia", R"([{"Name":"gui"},{"Name":"ui"},{"Name":"x"}])", "application/json", 400,
            "Couldn&#39;t save labels."},
           {"an object", "mia", "{}", "application/json", 400, "Couldn&#39;t save labels."},
           {"a form", "mia", R"([{"Name":"gui"},{"Name":"ui"}])", "application/x-www-form-urlencoded", 415,
            "Unsupported media type"},
           {"a tester", "tom", R"([{"Name":"gui"},{"Name":"ui"}])", "application/json", 403, "Unauthorized"},
           {"a visitor", "visitor", R"([{"Name":"gui"},{"Name":"ui"}])", "application/json", 403, "Unauthorized"},
           {"another label's name", "mia", R"([{"Name":"gui"},{"Name":"urgent"}])", "application/json", 400,
            "Couldn&#39;t save labels."},
           {"an empty name", "mia", R"([{"Name":"gui"},{"Name":""}])", "application/json", 400,
            "Couldn&#39;t save labels."},
           // The store's own answer: the label went, or never was.
           {"a label that is not there", "mia", R"([{"Name":"ghost"},{"Name":"ui"}])", "application/json", 404,
            "Label not found"},
       }) {
    SCOPED_TRACE(c.what);
    restore();
    const std::string labels = get("/labels");
    // Read as well because the case refers to the project's label: a refused rename must leave
    // both views as they were.
    const std::string caseLabels = get("/testcases/Login/labels");
    const Result r = serve("PUT", "/alice/Shop/labels", c.caller, c.body, c.contentType);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.body, "");
      EXPECT_NE(get("/labels").find(renamed), std::string::npos) << get("/labels");
      // The old name has to be gone, which tells a rename from a second label added beside the
      // first.
      EXPECT_EQ(get("/labels").find(R"("Name":"gui")"), std::string::npos);
      // Nothing was posted for the case. It shows the new name because its link leads to the label
      // that was renamed in place.
      EXPECT_NE(get("/testcases/Login/labels").find(renamed), std::string::npos) << get("/testcases/Login/labels");
    } else {
      EXPECT_EQ(handlertest::PageTitle(r), c.title);
      EXPECT_EQ(get("/labels"), labels);
      EXPECT_EQ(get("/testcases/Login/labels"), caseLabels);
    }
  }
}

// A project label's colour is six hexadecimal digits or none, whether the
// labels are saved or one is renamed; anything else stores nothing.
TEST_F(JSONRoutes, LabelColoursAreSixHexDigits) {
  struct Case {
    std::string color;
    bool taken;
  };
  // Letters of both cases count as digits. Five and seven digits are refused, and so is a sixth
  // character g. The last row begins with six good digits, so it catches a check that looks at the
  // beginning of the text and not at its end.
  for (const auto& c : std::vector<Case>{{"518754", true},
                                         {"ABCdef", true},
                                         {"", true},
                                         {"#518754", false},
                                         {"51875", false},
                                         {"5187544", false},
                                         {"51875g", false},
                                         {"red", false},
                                         {"000000;x", false}}) {
    SCOPED_TRACE(c.color);
    const std::string label = R"({"Name":"ui","Description":"Screens","Color":")" + c.color + R"("})";
    // The same label goes through both ways of writing: POST replaces the project's whole list
    // with it, and PUT renames gui to it. Both leave a label named ui when the colour is taken, so
    // one check serves for the two.
    for (const auto& [method, body] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "[" + label + "]"}, {"PUT", R"([{"Name":"gui"},)" + label + "]"}}) {
      SCOPED_TRACE(method);
      restore();
      const std::string before = get("/labels");
      const Result r = serve(method, "/alice/Shop/labels", "mia", body, "application/json");
      EXPECT_EQ(r.status, c.taken ? 200 : 400) << r.body;
      if (c.taken) {
        // Just the name is looked for, because an empty colour ends differently: a PUT keeps the
        // stored colour, while a POST replaces the list and stores none.
        EXPECT_NE(get("/labels").find(R"("Name":"ui")"), std::string::npos);
      } else {
        EXPECT_EQ(handlertest::PageTitle(r), "Couldn&#39;t save labels.");
        EXPECT_EQ(get("/labels"), before);
      }
    }
  }
}

// A write needs a signed-in member whose role holds EditCase (EditSequence
// for sequence labels): with the default roles the owner and the manager,
// whatever the visibility. A refused write changes nothing.
TEST_F(JSONRoutes, WritePermissions) {
  struct Write {
    std::string path;
    std::string body;
  };
  // Each body is valid for its path, so a refusal can come from the permission alone.
  const std::vector<Write> writes{{"/testcases/Login/labels", R"([{"Name":"gui"}])"},
                                  {"/testsequences/Smoke/labels", "[]"},
                                  {"/labels", R"([{"Name":"gui"}])"},
                                  {"/versions", "{}"}};
  // One table serves all three visibilities: a public project gives more people the right to read
  // and no one more the right to write.
  const std::map<std::string, int> status{{"alice", 200}, {"mia", 200},     {"tom", 403},
                                          {"nora", 403},  {"visitor", 403}, {"root", 403}};
  for (const auto visibility :
       {domain::visibility::Public, domain::visibility::Internal, domain::visibility::Private}) {
    setVisibility(visibility);
    for (const auto& caller : kCallers) {
      for (const auto& [path, body] : writes) {
        SCOPED_TRACE(std::to_string(visibility) + " " + caller + " " + path);
        restore();
        // Read as alice, since the default visitor would be refused once the project is private.
        const std::string before = get(path, "alice");
        const Result r = serve("POST", "/alice/Shop" + path, caller, body);
        EXPECT_EQ(r.status, status.at(caller));
        if (r.status == 403) {
          EXPECT_EQ(handlertest::PageTitle(r), "Unauthorized");
          EXPECT_EQ(get(path, "alice"), before);
        }
      }
    }
  }
}

TEST_F(JSONRoutes, WritesLeaveTheRestOfTheProject) {
  // Gives the members an old joining date that no write would produce by itself. If saving labels
  // or versions also rewrote the members, the date would change and the comparison below would
  // show it.
  site_.Database().Engine().Exec("UPDATE project_membership_user SET member_since = '2020-01-02 03:04:05'");
  const auto before = stores_.projects.Get(kShop);
  ASSERT_TRUE(before);
  EXPECT_EQ(serve("POST", "/alice/Shop/labels", "mia", R"([)" + kGui + "]").status, 200);
  // The body has no Variants key at all, which reads as a version without variants.
  EXPECT_EQ(serve("POST", "/alice/Shop/versions", "mia", R"({"9.0":{"Name":"9.0"}})").status, 200);

  const auto after = stores_.projects.Get(kShop);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Description, "The shop");
  // Goes through the members from before the writes. The lookup with at throws for a name that is
  // gone, so a lost member fails the test as well as a changed date.
  for (const auto& [name, member] : before->UserMembers()) {
    SCOPED_TRACE(name.Actor());
    EXPECT_EQ(after->UserMembers().at(name).MemberSince, Time::FromCivil(2020, 1, 2, 3, 4, 5));
  }
  EXPECT_EQ(after->Labels(), (std::vector<project::Label>{{"gui", "Screens", "007bff"}}));
  EXPECT_EQ(after->Versions(), (std::map<std::string, project::Version>{{"9.0", sut("9.0", {})}}));
}

// The protocol lists as the whole stored lists encode: newest first, those
// of one time by number, the higher first, else in the order stored; a
// protocol recorded anonymously without its tester's name.
template <class Protocol>
std::string wholeList(std::vector<Protocol> protocols) {
  // The sort is stable, so protocols equal in both time and number keep the order in which the
  // store returned them. This order is worked out here, apart from the batches, so that it can be
  // held against what they give.
  std::stable_sort(protocols.begin(), protocols.end(), [](const Protocol& a, const Protocol& b) {
    if (a.ExecutionDate != b.ExecutionDate) return a.ExecutionDate > b.ExecutionDate;
    return a.ProtocolNr > b.ProtocolNr;
  });
  for (Protocol& p : protocols) {
    // Clears the name in this copy and not in the store, just before encoding.
    if (p.IsAnonymous) p.UserName.clear();
  }
  return Encode(protocols);
}

// Projects of alice beside Shop, each with the case C (one version with a
// precondition), the sequence S of it, and the given number of case and of
// sequence protocols: many at one time, some anonymous, every text of the
// hostile ones made of what JSON and pages must escape. A quarter as many
// cases more, a case without versions, a sequence of C and another case for
// each 24 protocols, and a sequence without versions.
class StreamedLists : public JSONRoutes {
 protected:
  // Everything grows with count. 800 gives 200 further cases, 33 further sequences and 800
  // protocols of each kind; 20 gives 5 cases and no further sequence; 1 adds the unversioned case
  // and sequence and one protocol of each kind; 0 leaves C and S alone, without protocols.
  void addProject(const std::string& name, int count, bool hostile) {
    const ProjectID id{ActorID("alice"), name};
    stores_.projects.Add(project::NewProject(name, ActorID("alice"), "", domain::visibility::Public));
    test::Case c;
    c.Name = "C";
    c.Project = id;
    c.TestCaseVersions = {caseVersion(1, c.ID(), Duration(0), {})};
    c.TestCaseVersions[0].Preconditions = {{0, 0, hostile ? "\"</script>" : "ready"}};
    stores_.cases.Add(c);
    // Read back for the ids given on saving. The sequences take in this stored form, and the
    // protocols' precondition results refer to its precondition.
    const test::Case stored = *stores_.cases.Get(c.ID());
    test::Sequence s;
    s.Name = "S";
    s.Project = id;
    s.SequenceVersions = {test::NewTestSequenceVersion(1, false, "new", "", {}, {stored}, s.ID())};
    stores_.sequences.Add(s);

    // More cases and sequences, in pages of their own; a case without
    // versions is left out of the list, a sequence without versions is not.
    const std::string hostileText = hostile ? "<i>\"&\\\n\xff" : "";
    // Stores the cases out of name order, so that the list has to sort them. For 200 cases, k = 1
    // gives "C 007" and k = 29 gives 203 % 200, so "C 003". Each name comes up once as long as
    // count / 4 is no multiple of 7; otherwise names would repeat. For a count below 4 the loop
    // does not run, so there is no division by zero.
    for (int k = 0; k < count / 4; ++k) {
      test::Case more;
      more.Name = fmt::format("C {:03}", (k * 7) % (count / 4));
      more.Project = id;
      more.TestCaseVersions = {caseVersion(2, more.ID(), Duration(k), {}), caseVersion(1, more.ID(), Duration(0), {})};
      more.TestCaseVersions[0].Steps = {{"act" + hostileText, "see", 1}, {"act again", "see again", 2}};
      stores_.cases.Add(more);
    }
    test::Case unversioned;
    unversioned.Name = "Unversioned";
    unversioned.Project = id;
    if (count > 0) stores_.cases.Add(unversioned);
    for (int k = 0; k < count / 24; ++k) {
      test::Sequence more;
      more.Name = fmt::format("S {:02}", k);
      more.Project = id;
      std::vector<test::Case> listed{stored};
      // Found for each k here, because the names run up to count / 4 and k just up to count / 24.
      // Such a sequence therefore holds two cases.
      if (const auto other = stores_.cases.Get(TestID(id, fmt::format("C {:03}", k), true))) listed.push_back(*other);
      more.SequenceVersions = {test::NewTestSequenceVersion(1, false, "new" + hostileText, "", {}, listed, more.ID())};
      stores_.sequences.Add(more);
    }
    test::Sequence bare;
    bare.Name = "Unversioned";
    bare.Project = id;
    if (count > 0) stores_.sequences.Add(bare);

    // Hostile texts bring quotes and backslashes, markup, control characters, bytes that are not
    // valid UTF-8, and characters of several bytes. The protocols take them in turn, so 20
    // protocols use each of the five texts four times.
    const std::vector<std::string> texts =
        hostile ? std::vector<std::string>{"\"quoted\" \\ back", "<b>&amp;</b>", "tab\tline\nfeed\r\x01",
                                           "\xff\xfe broken", "line\xe2\x80\xa8sep \xf0\x9f\x90\x9b"}
                : std::vector<std::string>{"fine"};
    for (int i = 0; i < count; ++i) {
      const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
      test::CaseExecutionProtocol p;
      p.TestVersion = TestVersionID(c.ID(), 1);
      p.ProtocolNr = i + 1;
      p.SUTVersion = text;
      p.SUTVariant = "linux";
      // There are 13 different minutes, so 800 protocols put about 61 on each one and most of the
      // order rests on the number. Neighbours lie apart: i = 0, 1, 2 give the minutes 0, 11 and 9.
      p.ExecutionDate = at(10, (i * 37) % 13);
      p.UserName = hostile ? text : "TOM";
      p.IsAnonymous = i % 4 == 1;
      p.Comment = text;
      // Gives 0 to 3 steps in turn, so lists with and without elements are both encoded.
      for (int k = 0; k < i % 4; ++k) {
        p.StepProtocols.push_back({Duration(k * platform::timeutil::kSecond), text + " seen", test::Pass, text, true});
      }
      if (i % 2 == 0) p.PreconditionResults = {{stored.TestCaseVersions[0].Preconditions[0], text}};
      // Runs through the result values 0 to 4, so the order of the results has nothing to do with
      // the order of the times.
      p.Result = static_cast<test::Result>(i % 5);
      p.OtherNeededTime = Duration(i);
      stores_.protocols.AddCaseProtocol(p, {});

      test::SequenceExecutionProtocol run;
      run.TestVersion = TestVersionID(s.ID(), 1);
      run.ProtocolNr = i + 1;
      run.Result = p.Result;
      run.SUTVersion = text;
      // Just five different minutes, so ties are even more frequent than among the case protocols.
      run.ExecutionDate = at(11, (i * 7) % 5);
      run.UserName = p.UserName;
      run.IsAnonymous = i % 3 == 1;
      // Names the case protocol of the same round, which is why that one is stored first.
      if (i % 3 == 0) run.CaseExecutionProtocols = {p.ID()};
      stores_.protocols.AddSequenceProtocol(run, {});
    }
  }

  // The text a path should answer, made by reading the whole list from the stores and encoding it
  // in one go. The protocol lists go through wholeList for order and anonymity; cases and
  // sequences are taken as List returns them. A path not named here ends up as the protocols of S,
  // so a new path needs its own branch.
  std::string expected(const std::string& project, const std::string& path) {
    const ProjectID id{ActorID("alice"), project};
    if (path == "/testcases/json") return Encode(stores_.cases.List(id));
    if (path == "/testsequences/json") return Encode(stores_.sequences.List(id));
    if (path == "/protocols/testcases/") return wholeList(stores_.protocols.GetCaseExecutionProtocolsForProject(id));
    if (path == "/protocols/testcases/C") return wholeList(stores_.protocols.GetCaseExecutionProtocols(TestID(id, "C", true)));
    if (path == "/protocols/testsequences/") {
      return wholeList(stores_.protocols.GetSequenceExecutionProtocolsForProject(id));
    }
    return wholeList(stores_.protocols.GetSequenceExecutionProtocols(TestID(id, "S", false)));
  }
};

// The lists are made a piece at a time as their client takes them, with
// the bytes of the whole list; only a list that ends within the first
// pieces is held whole. Many holds several batches of cases, sequences and
// protocols.
TEST_F(StreamedLists, TheListsHaveTheBytesOfTheWholeList) {
  struct Project {
    std::string name;
    int count;
    bool hostile;
    bool pulled;
  };
  const std::vector<Project> projects{
      {"Empty", 0, false, false}, {"One", 1, false, false}, {"Many", 800, false, true}, {"Hostile", 20, true, false}};
  // All projects are stored before the first request, so a list that took in records of another
  // project would differ from the expected text.
  for (const auto& p : projects) addProject(p.name, p.count, p.hostile);
  for (const auto& p : projects) {
    for (const std::string path : {"/testcases/json", "/testsequences/json", "/protocols/testcases/",
                                   "/protocols/testcases/C", "/protocols/testsequences/", "/protocols/testsequences/S"}) {
      SCOPED_TRACE(p.name + path);
      const auto out = site_.ServeStreamed("GET", "/alice/" + p.name + path);
      EXPECT_EQ(out.head.status, 200) << out.body.substr(0, 300);
      EXPECT_EQ(out.head.headers.Get("Content-Type"), "application/json; charset=utf-8");
      const std::string want = expected(p.name, path);
      EXPECT_EQ(out.body.size(), want.size());
      // Compares inside EXPECT_TRUE, so that a failure prints the position of the first different
      // byte and not two very long texts. mismatch gets both ends and so copes with texts of
      // different length.
      EXPECT_TRUE(out.body == want) << "differs from byte " << std::mismatch(out.body.begin(), out.body.end(), want.begin(), want.end()).first - out.body.begin();
      // Restricted to the protocols, because the empty project still has the case C and the
      // sequence S to list.
      if (p.count == 0 && path.starts_with("/protocols/")) {
        EXPECT_EQ(out.body, "null");
      }
      // Just Many is long enough to go out in pieces. The three shorter projects end within the
      // first pieces and are sent whole.
      EXPECT_EQ(out.pulled, p.pulled);
      EXPECT_FALSE(out.spooled);
      EXPECT_FALSE(out.cut) << out.log;
    }
  }
}

// A list made in pieces has the bytes of the whole list at any piece size:
// pieces of a few items read one batch each, long ones several batches,
// read on a thread of their own while the ones before are written.
TEST_F(StreamedLists, APiecesListHasTheWholeListsBytesAtAnyPieceSize) {
  addProject("Many", 800, false);
  const ProjectID many{ActorID("alice"), "Many"};
  const std::string want = expected("Many", "/protocols/testcases/");
  // The first piece has 16 items whatever its size. With a size of 1 the estimate, 1 * written /
  // bytes, rounds to 0 and is raised to 1, so each further piece holds one item. With 1 MiB the
  // estimate is large enough for reading in several batches of 128 on a second thread.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{64} << 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    // Gives the list the same clearing of names that wholeList does, applied to each item just
    // before it is written.
    ListPieces<test::CaseExecutionProtocol> pieces(stores_.protocols.CaseExecutionProtocolBatchesForProject(many),
                                                   [](test::CaseExecutionProtocol& p) {
                                                     if (p.IsAnonymous) p.UserName.clear();
                                                   });
    std::string got;
    int made = 0;
    // Next appends to got, so the pieces join by themselves. The call that returns false has still
    // written the end of the list, and it is counted in made like the others.
    for (bool more = true; more; ++made) more = pieces.Next(got, piece);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    if (piece == 1) {
      // 16 items in the first piece and one in each later one make several hundred pieces for 800
      // protocols.
      EXPECT_GT(made, 100);
    } else if (piece == std::size_t{1} << 20) {
      EXPECT_LE(made, 3);
    }
  }
}

// The lists are made for GET alone: a HEAD of one makes no more queries
// than a request that reads only what the entity loaders bring (the
// project's root, which redirects, and a test's labels, which its loader
// read), and has the head of the GET without a body.
TEST_F(StreamedLists, AHeadMakesNoList) {
  addProject("Many", 800, false);
  auto& db = site_.Database().Engine();
  struct Case {
    std::string list, nothingMore;
    int status;  // of nothingMore
  };
  // Each list is paired with a request that passes the same loaders and then reads nothing more:
  // the project's root for the project-wide lists, the test's labels for the lists of one test.
  for (const auto& c : std::vector<Case>{
           {"/testcases/json", "/", 303},
           {"/testsequences/json", "/", 303},
           {"/protocols/testcases/", "/", 303},
           {"/protocols/testsequences/", "/", 303},
           {"/protocols/testcases/C", "/testcases/C/labels", 200},
           {"/protocols/testsequences/S", "/testsequences/S/labels", 200},
       }) {
    SCOPED_TRACE(c.list);
    // Counts by difference and compares with the partner request, not with a fixed number, so the
    // test still holds when a loader comes to need more or fewer queries.
    const uint64_t before = db.QueryCount();
    const auto out = site_.ServeStreamed("HEAD", "/alice/Many" + c.list);
    const uint64_t listed = db.QueryCount() - before;
    EXPECT_EQ(out.head.status, 200);
    EXPECT_EQ(out.head.headers.Get("Content-Type"), "application/json; charset=utf-8");
    // The answer was set up to be pulled, so the handler did run to its end, yet no piece was
    // asked of it, as the count of pieces shows.
    EXPECT_TRUE(out.head.pulled);
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(out.pieces, 0);
    const uint64_t start = db.QueryCount();
    ASSERT_EQ(site_.Serve("GET", "/alice/Many" + c.nothingMore).answer.status, c.status);
    EXPECT_EQ(listed, db.QueryCount() - start);
  }
}

// A download the server refuses at once is not read: its request makes no
// more queries than the project's root, which redirects. Beyond its
// client's share of spools it is 503 with Retry-After, as the client's own
// downloads will end; without room for its spool, 507, which a retry does
// not mend.
TEST_F(StreamedLists, ADownloadTheServerRefusesAtOnceIsNotRead) {
  addProject("Many", 800, false);
  auto& db = site_.Database().Engine();
  platform::http::SpoolLimits shared({}, {.perAnswer = std::size_t{1} << 30, .perKey = 1});
  // Takes the one place that the limits above give a key. The key has to be the address under
  // which the test's request arrives, and the spool stays in scope for the whole loop, so the
  // request finds the place taken.
  platform::http::Spool other(shared, "127.0.0.1");
  ASSERT_TRUE(other.Begin());
  // The reserve is the largest 64-bit number, more than any disk has free, so the case does not
  // depend on the machine.
  platform::http::SpoolLimits full({}, {.perAnswer = std::size_t{1} << 30, .perKey = 0, .reserve = UINT64_MAX});
  struct Case {
    const char* what;
    // A reference, so that the request is judged by the very object in which the spool above took
    // its place.
    platform::http::SpoolLimits& limits;
    int status;
    std::optional<std::string> retryAfter;
    std::string body;
  };
  for (const auto& c : std::vector<Case>{
           {"another download of the client's", shared, 503, "5", "Service Unavailable\n"},
           {"no room", full, 507, std::nullopt, "Insufficient Storage\n"},
       }) {
    SCOPED_TRACE(c.what);
    const uint64_t before = db.QueryCount();
    const auto out = site_.ServeStreamed("POST", "/alice/Many/settings/project/export", handlertest::Form(), c.limits);
    const uint64_t read = db.QueryCount() - before;
    EXPECT_EQ(out.head.status, c.status);
    EXPECT_EQ(out.head.headers.Get("Retry-After"), c.retryAfter);
    // The header that would make a browser save the answer as a file must be absent, or the error
    // text would be stored as if it were the export.
    EXPECT_FALSE(out.head.headers.Get("Content-Disposition"));
    EXPECT_EQ(out.body, c.body);
    const uint64_t start = db.QueryCount();
    ASSERT_EQ(site_.Serve("GET", "/alice/Many/").answer.status, 303);
    EXPECT_EQ(read, db.QueryCount() - start);
  }
}

// A read that fails before the first pieces went is answered as any
// failure: nothing of the list goes with the error page. One that fails
// later, after the head went out, cuts the list where it failed, so that
// its client sees it is not whole. Either is logged with its cause.
TEST_F(StreamedLists, AReadThatFailsIsAnErrorPageFirstAndCutsTheListLater) {
  addProject("Many", 800, false);
  // The second text just marks which end of the list is meant and does not go into the query. MAX
  // stands for the first protocol of the answer, MIN for the last.
  for (const auto& [what, pick] : std::vector<std::pair<const char*, const char*>>{
           {"the newest, in the first piece", "MAX"},
           {"the oldest, in the last piece", "MIN"},
       }) {
    SCOPED_TRACE(what);
    const bool first = std::string(pick) == "MAX";
    auto& db = site_.Database().Engine();
    // Follows the order of the list itself, time and then number. Descending finds the protocol
    // that is sent first, ascending the one sent last, also among protocols of the same minute.
    const std::string order = first ? "DESC" : "ASC";
    const int64_t row = db.Query("SELECT id FROM test_case_protocols WHERE project_row_id = (SELECT id FROM projects "
                                 "WHERE name = 'Many') ORDER BY execution_date " +
                                 order + ", protocol_nr " + order + " LIMIT 1")[0]
                            .Int("id");
    // Kept so that the row can be put back; the second round and the expected text both need it
    // whole.
    const std::string result = db.Query("SELECT result FROM test_case_protocols WHERE id = ?", {row})[0].Text("result");
    // The row stays readable for the database, but turning its text into a result fails. The error
    // therefore comes up when the batch that holds this row is read.
    db.Exec("UPDATE test_case_protocols SET result = 'Bogus' WHERE id = ?", {row});
    const auto out = site_.ServeStreamed("GET", "/alice/Many/protocols/testcases/");
    EXPECT_NE(out.log.find("Invalid string for result"), std::string::npos) << out.log.substr(0, 2000);
    EXPECT_FALSE(out.spooled);
    if (first) {
      EXPECT_NE(out.log.find("Handler error. Status: Internal Server Error"), std::string::npos)
          << out.log.substr(0, 2000);
      EXPECT_EQ(out.head.status, 500);
      EXPECT_FALSE(out.pulled);
      EXPECT_EQ(handlertest::PageTitle(out.head), "Not yet recognized error!");
      // TestVersion is a key of each protocol, so its absence shows that no part of the list went
      // out with the error page.
      EXPECT_EQ(out.body.find("TestVersion"), std::string::npos);
    } else {
      EXPECT_EQ(out.head.status, 200);
      EXPECT_TRUE(out.pulled);
      EXPECT_TRUE(out.cut);
      EXPECT_NE(out.log.find("the answer was cut short"), std::string::npos) << out.log.substr(0, 2000);
      // Repairs the row before it asks for the expected text, because expected reads the same
      // protocols through the store and would fail on the spoilt value itself.
      const std::string whole = [&] {
        db.Exec("UPDATE test_case_protocols SET result = ? WHERE id = ?", {result, row});
        return expected("Many", "/protocols/testcases/");
      }();
      EXPECT_LT(out.body.size(), whole.size());
      // What arrived is an exact beginning of the whole list. It is shorter and lacks the end, so
      // a client that parses it finds broken JSON and not a shorter list that looks complete.
      EXPECT_EQ(out.body, whole.substr(0, out.body.size()));
    }
    // Needed for the first round, which has not repaired the row yet; after the second it writes
    // the same value once more.
    db.Exec("UPDATE test_case_protocols SET result = ? WHERE id = ?", {result, row});
  }
}

}  // namespace
}  // namespace vrn::web::handler::json
