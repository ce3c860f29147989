/*
 * Renders small templates over a fixed set of domain records and compares the text with what pages
 * and scripts should receive. World builds the records in order of dependence and hands them out
 * as a template map, and render parses and executes one template over such a map. The tests then
 * look at field access, at the JSON form inside script elements, at null records, and at how often
 * the parts of a project are fetched. Times and durations are fixed values wherever they are
 * shown, so the expected strings can be written out.
 */
#include "web/context/records.h"

#include <gtest/gtest.h>

#include "web/context/record_types.h"

#include <string>
#include <vector>

#include "platform/jsonform/jsonform.h"
#include "platform/timeutil/time.h"
#include "platform/tmpl/set.h"

namespace vrn::web::context {
namespace {

// A record of a page of its own, described once for templates and JSON.
struct summaryRow {
  std::string Name;
  // The default gives a row made without a result a definite value instead of an unset one.
  domain::test::Result Result = domain::test::NotAssessed;
  std::vector<domain::duration::Duration> Times;

  // A static Fields member is another way to describe a record, beside the Describe
  // specializations used for domain types; DescribedRecord accepts this type with it.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Result", s.Result);
    v("Times", s.Times);
  }
};

}  // namespace
}  // namespace vrn::web::context

namespace vrn::platform::tmpl {
// A specialization has to stand in a namespace enclosing its template, hence the switch of
// namespace. It also has to come before the first use of the type in a View further down.
template <>
const RecordType& RecordTypeOf<web::context::summaryRow>() {
  using web::context::summaryRow;
  // Name + "!" is a temporary string, so it is passed to Value itself; a reference to it would be
  // left dangling after the lambda.
  static const RecordType type = web::context::DescribedRecord<summaryRow>("summaryRow")
                                     .Field("Loud", [](const summaryRow& r) { return Value(r.Name + "!"); });
  return type;
}
}  // namespace vrn::platform::tmpl

namespace vrn::web::context {
namespace {

namespace dashboard = domain::dashboard;
namespace id = domain::id;
namespace project = domain::project;
namespace task = domain::task;
namespace test = domain::test;
namespace tmpl = platform::tmpl;
using domain::duration::Duration;
using platform::timeutil::Time;

// Parses the text afresh on each call under one page name and executes that same name. Errors are
// not caught here, so a test can check the ExecError of a failing template.
std::string render(const std::string& text, const tmpl::Map& data) {
  std::string out;
  tmpl::Set::Parse("page.tmpl", text).Execute("page.tmpl", tmpl::Value::Ref(data), out);
  return out;
}

// A small world: ann's project "shop" with two SUT versions, a label and
// bob as its tester; a case with two versions; protocols, a comment, a task
// list and the settings.
struct World {
  // The order matters: the case takes labels, a version and the ID from the project, the sequence
  // takes the finished case, the run takes the ID of a case version, and the dashboard is made
  // last from the project, cases and protocols.
  World() {
    shop = project::NewProject("shop", id::ActorID("ann"), "Things <to> buy", domain::visibility::Public);
    shop.CreationDate = Time::FromCivil(2020, 1, 2, 3, 4, 5);
    shop.Token = "0123456789abcdef0123456789abcdef";
    // Version 1.0 has variants A and B and 2.0 has just A. That gap makes the results for B on the
    // dashboard differ from those for A. The key and the name inside have to agree.
    shop.EditVersions()["1.0"] = {"1.0", {{"A"}, {"B"}}};
    shop.EditVersions()["2.0"] = {"2.0", {{"A"}}};
    shop.EditLabels() = {{"urgent", "Do it now", "ff0000"}};
    shop.AddMember(id::ActorID("bob"), project::RoleName("Tester"));
    // AddMember is given no time, so the date is set afterwards to a fixed one that the expected
    // text can name.
    shop.EditUserMembers().at(id::ActorID("bob")).MemberSince = Time::FromCivil(2021, 5, 6, 7, 8, 9);

    // The duration of 1 h 30 min 45 s is 3600 + 1800 + 45 = 5445 seconds, the number behind the
    // duration checks below.
    login = test::NewTestCase("Login", "Sign *in*", {{0, 0, "an account"}}, shop.Labels(),
                              {{"1.0", shop.Versions().at("1.0")}}, domain::duration::NewDuration(1, 30, 45), shop.ID());
    // Steps are set before the version is copied, so both versions have the same two steps.
    login.TestCaseVersions[0].Steps = {{"Open", "A form", 1}, {"Send", "Welcome", 2}};
    login.TestCaseVersions[0].CreationDate = Time::FromCivil(2022, 1, 1, 0, 0, 0);
    // This has to be a copy: inserting into the same vector moves its elements, and a reference to
    // the first would no longer hold the old version.
    test::CaseVersion second = login.TestCaseVersions[0];
    second.VersionNr = 2;
    second.Message = "More steps";
    // The newer version goes to the front, so index 0 is version 2 and index 1 is version 1. The
    // run and the template checks with index 0 rely on this.
    login.TestCaseVersions.insert(login.TestCaseVersions.begin(), second);

    checkout = test::NewTestSequence("Checkout", "Pay", {}, {}, {login}, shop.ID());
    team = domain::group::NewGroup("team", "The team", domain::visibility::Private, {});

    // Index 0 is version 2 by now, which is why the protocol shows TestVersion 2.
    run.TestVersion = login.TestCaseVersions[0].ID();
    run.ProtocolNr = 3;
    run.SUTVersion = "1.0";
    run.SUTVariant = "A";
    // The last argument is the offset from UTC in seconds: 7200 is two hours and is printed as
    // +02:00.
    run.ExecutionDate = Time::FromCivil(2023, 4, 5, 6, 7, 8, 0, 7200);
    run.Result = test::Pass;
    // Together with the steps below this makes 120 + 60 + 30 = 210 seconds of needed time.
    run.OtherNeededTime = domain::duration::NewDuration(0, 2, 0);
    run.StepProtocols = {{domain::duration::NewDuration(0, 1, 0), "ok", test::Pass, "", true},
                         {domain::duration::NewDuration(0, 0, 30), "ok", test::Fail, "slow", true}};

    comment.Id = 7;
    // An author ID is given but no author record is set, so templates find Author null and take
    // their else branch.
    comment.AuthorId = "gone";
    comment.Text = "Nice";

    tasks = task::NewList("bob");
    tasks.AddItem(id::ActorID("ann"), shop.ID(), task::Assignment, task::Case, "Login", {});
    tasks.AddItem(id::ActorID("ann"), shop.ID(), task::Assignment, task::Case, "Logout", {});
    // Login is marked done and Logout is left open, so each of the two filtered lists has exactly
    // one item.
    tasks.Tasks[0].SetDone();
    tasks.Tasks[0].CreationDate = tasks.Tasks[1].CreationDate = Time::FromCivil(2024, 2, 3, 4, 5, 6);

    settings.Id = 1;
    settings.IsDisplayGlobalMessage = true;
    settings.GlobalMessage = "Down at <noon>";
    settings.GlobalMessageExpirationDate = Time::FromCivil(2019, 3, 5, 12, 0, 0, 0, 3600);

    // The map has to hold the run before the dashboard is made from it; a run added later would
    // have to reach the board by another way.
    protocols[login.ID()] = {run};
    cases = {login};
    board = dashboard::NewDashboard(shop, cases, protocols);
  }

  project::Project shop;
  test::Case login;
  test::Sequence checkout;
  domain::group::Group team;
  test::CaseExecutionProtocol run;
  domain::comment::Comment comment;
  task::List tasks;
  domain::system::SystemSettings settings;
  std::vector<test::Case> cases;
  dashboard::CaseProtocolMap protocols;
  dashboard::Dashboard board;

  // The views are of members of this World, so it has to live as long as the map is used. The
  // tests keep it in a local declared before the map.
  tmpl::Map data() const {
    return {
        {"Project", View(shop)},
        {"Case", View(login)},
        {"Sequence", View(checkout)},
        {"Group", View(team)},
        {"Protocol", View(run)},
        {"Comment", View(comment)},
        {"Tasks", Owned(tasks)},
        {"Settings", View(settings)},
        {"Delete", View(domain::modal::TestCaseDeleteMessage)},
        {"Dashboard", View(board)},
    };
  }
};

TEST(Records, TemplatesReadFieldsAndOperationsByTheirDomainNames) {
  const World w;
  const tmpl::Map data = w.data();
  struct Case {
    std::string text, want;
  };
  // Output is escaped for HTML, so the plus sign of a time offset is expected as "&#43;".
  // Enumerations print as numbers: public visibility is 1, private is 3. In "A:Login=14/3" the
  // results 1 and 4 of two versions run together, followed by protocol number 3.
  for (const auto& [text, want] : std::vector<Case>{
           {"{{.Project.Name}} {{.Project.Owner}} {{.Project.Visibility}}", "shop ann 1"},
           {"{{.Project.ID.Owner}}/{{.Project.ID.Project}}", "ann/shop"},
           {"{{range $n, $v := .Project.Versions}}{{$n}}:{{range $v.Variants}}{{.Name}}{{end}} {{end}}", "1.0:AB 2.0:A "},
           {"{{range .Project.Labels}}{{.Name}}#{{.Color}}{{end}}", "urgent#ff0000"},
           {"{{with index .Project.UserMembers \"bob\"}}{{.User}} {{.Role}} {{.MemberSince}}{{end}}",
            "bob Tester 2021-05-06T07:08:09Z"},
           {"{{with index .Project.Roles \"Tester\"}}{{.Name}} {{.Permissions.Execute}} {{.Permissions.EditProject}}{{end}}",
            "Tester true false"},
           {"{{.Case.ItemName}} {{.Case.ID.Test}} {{.Case.ID.IsCase}} {{len .Case.TestCaseVersions}}", "Login Login true 2"},
           {"{{range .Case.TestCaseVersions}}{{.VersionNr}}:{{.Message}};{{end}}",
            "2:More steps;1:Initial test case created;"},
           {"{{with index .Case.TestCaseVersions 0}}{{.ID.TestVersion}} {{range .Steps}}{{.Index}}.{{.Action}} {{end}}"
            "{{range .Preconditions}}{{.Content}}{{end}}{{end}}",
            "2 1.Open 2.Send an account"},
           {"{{with (index .Case.TestCaseVersions 0).Duration}}{{.Duration}} {{.Hours}} {{.GetMinuteInHour}} "
            "{{.GetSecondInMinute}}{{end}}",
            "5445000000000 1.5125 30 45"},
           {"{{with (index .Case.TestCaseVersions 0).Duration.ConvertToHHMMSS}}{{.Hours}}:{{.Minutes}}:{{.Seconds}}{{end}}",
            "1:30:45"},
           {"{{.Sequence.ItemName}} {{with index .Sequence.SequenceVersions 0}}{{.ID.Test}} {{.ID.IsCase}} "
            "{{.CountIncludedSteps}} {{.SequenceInfo.DurationHours}}:{{.SequenceInfo.DurationMin}} "
            "{{range $n, $v := .SequenceInfo.Versions}}{{$n}}{{end}} {{range .Cases}}{{.Name}}{{end}}{{end}}",
            "Checkout Checkout false 2 1:30 1.0 Login"},
           {"{{.Group.ID}} {{.Group.Visibility}} {{len .Group.Members}}", "team 3 0"},
           {"{{.Protocol.ID.Protocol}} {{.Protocol.ID.TestVersion}} {{.Protocol.Result}} {{.Protocol.GetNeededTime.Seconds}} "
            "{{.Protocol.IsFinished}} {{.Protocol.ExecutionDate}}",
            "3 2 1 210 true 2023-04-05T06:07:08&#43;02:00"},
           {"{{range .Protocol.StepProtocols}}{{.Result}}{{.Comment}} {{end}}", "1 3slow "},
           {"{{.Comment.Text}} {{with .Comment.Author}}{{.Name}}{{else}}no author{{end}} "
            "{{if .Comment.AuthorRole}}role{{else}}no role{{end}}",
            "Nice no author no role"},
           {"{{range .Tasks.GetTaskUndone}}{{.Index}}:{{.Reference.ID}}@{{.ProjectID.Project}} {{end}}"
            "{{range .Tasks.GetTaskDone}}done {{.Reference.ID}}{{end}}",
            "1:Logout@shop done Login"},
           {"{{.Settings.IsDisplayGlobalMessage}} {{.Settings.GetExpirationDateForDatePicker}}", "true 03/05/2019"},
           {"{{.Delete.Header}}|{{.Delete.ModalID}}", " Delete Test Case|deleteTestCase"},
           {"{{range .Dashboard.Versions}}{{.Name}} {{end}}{{range .Dashboard.Variants}}{{.Name}} {{end}}",
            "1.0 2.0 A B "},
           {"{{range .Dashboard.DashboardElements}}{{.Variant.Name}}:{{range .Results}}{{.TestCase.Name}}="
            "{{range .Results}}{{.}}{{end}}/{{range .Protocols}}{{.ProtocolNr}}{{end}}{{end}} {{end}}",
            "A:Login=14/3 B:Login=04/0 "},
           {"{{range $name, $runs := .Dashboard.ProtocolMap}}{{$name}}:{{len $runs}}{{end}}", "Login:1"},
       }) {
    // The rows share one expectation, so the trace names the template that failed.
    SCOPED_TRACE(text);
    EXPECT_EQ(render(text, data), want);
  }
}

// The parts of a project, counting how often each is read.
struct CountedParts : project::PartsSource {
  explicit CountedParts(const project::Project& p) : whole(p) {}
  project::Project whole;
  // The Read methods are const, so the counter has to be mutable. A missing key starts at 0, and a
  // part that was not read has no entry at all.
  mutable std::map<std::string, int> reads;
  // The comma operator counts first and then returns the part from the complete copy.
  std::map<std::string, project::Version> ReadVersions() const override { return ++reads["versions"], whole.Versions(); }
  std::vector<project::Label> ReadLabels() const override { return ++reads["labels"], whole.Labels(); }
  // Members and roles are fetched together, so showing both fields should still count as one read.
  project::Access ReadAccess() const override { return ++reads["access"], project::Access{whole.UserMembers(), whole.Roles()}; }
};

// A template that shows one field of a project read in part reads no other
// part of it, and a part it shows once; the fields are those of the
// project's JSON, in their order.
TEST(Records, AProjectReadInPartShowsAFieldWithoutReadingTheOthers) {
  const World w;
  const auto parts = std::make_shared<CountedParts>(w.shop);
  // The copy gets the counting source while w.shop keeps its own parts for comparison. The test
  // holds on to the shared source to look at its counts later.
  project::Project p = w.shop;
  p.ReadPartsFrom(parts, std::nullopt);
  const tmpl::Map data{{"Project", View(p)}};
  EXPECT_EQ(render("{{.Project.Name}} {{.Project.Owner}} {{.Project.ID.Project}}", data), "shop ann shop");
  // Name, Owner and ID are known without the source, so showing them must leave the counts empty.
  EXPECT_TRUE(parts->reads.empty());
  // The labels are used twice, by range and by len, yet the count checked below is 1: the first
  // read is kept.
  EXPECT_EQ(render("{{range .Project.Labels}}{{.Name}}{{end}} {{len .Project.Labels}}", data), "urgent 1");
  EXPECT_EQ(render("{{range $n, $m := .Project.UserMembers}}{{$n}}:{{(index $.Project.Roles $m.Role).Name}}{{end}}", data),
            "bob:Tester");
  // Comparing the whole map also shows that versions were not read, since that key would otherwise
  // be present.
  EXPECT_EQ(parts->reads, (std::map<std::string, int>{{"labels", 1}, {"access", 1}}));

  std::vector<std::string> described;
  for (const auto& f : tmpl::RecordTypeOf<project::Project>().Fields()) described.push_back(f.name);
  std::vector<std::string> fields;
  // The visitor notes names and ignores values. It is a named object because Fields is written to
  // take its visitor by reference.
  auto add = [&](std::string_view name, const auto&) { fields.emplace_back(name); };
  project::Project::Fields(w.shop, add);
  // ID is not among the described members; the record type adds it after them, so it is appended
  // before comparing.
  fields.push_back("ID");
  EXPECT_EQ(described, fields);
}

TEST(Records, ScriptsGetTheSystemsJSONForm) {
  const World w;
  const tmpl::Map data = w.data();
  struct Case {
    std::string key, want;
  };
  for (const auto& [key, want] : std::vector<Case>{
           {"Project", platform::jsonform::Write(w.shop)},
           {"Case", platform::jsonform::Write(w.login)},
           {"Sequence", platform::jsonform::Write(w.checkout)},
           {"Group", platform::jsonform::Write(w.team)},
           {"Protocol", platform::jsonform::Write(w.run)},
           {"Comment", platform::jsonform::Write(w.comment)},
           {"Tasks", platform::jsonform::Write(w.tasks)},
           {"Settings",
            R"({"Id":1,"IsDisplayGlobalMessage":true,"IsAccessAllowed":false,"IsRegistrationAllowed":false,)"
            R"("IsEmailVerification":false,"IsGlobalMessageExpirationDate":false,)"
            R"("GlobalMessage":"Down at \u003cnoon\u003e","GlobalMessageType":"","GlobalMessageTimeStamp":"",)"
            R"("GlobalMessageExpirationDate":"2019-03-05T12:00:00+01:00","GlobalMessageExpirationDateUnix":""})"},
           {"Delete",
            R"({"Header":" Delete Test Case","Message":"Do you really want to delete the test case? This is )"
            R"(irreversible!","ModalID":"deleteTestCase","DeleteButtonID":"buttonDeleteTestCase"})"},
       }) {
    SCOPED_TRACE(key);
    EXPECT_EQ(render("<script>var x = {{." + key + "}};</script>", data), "<script>var x = " + want + ";</script>");
  }
  // The JSON form of the records inside holds, also below a dashboard.
  const std::string board = render("<script>var d = {{.Dashboard}};</script>", data);
  // The dashboard is checked by fragments: its start, the protocol map keyed by "Login", the
  // versions of an element, and the results [1,4] with their single run.
  for (const std::string& part : std::vector<std::string>{
           R"({"Project":)" + platform::jsonform::Write(w.shop) + R"(,"Cases":[)" + platform::jsonform::Write(w.login),
           R"("Variants":[{"Name":"A"},{"Name":"B"}],"ProtocolMap":{"Login":[)" + platform::jsonform::Write(w.run) + "]}",
           R"("DashboardElements":[{"Versions":[{"Name":"1.0","Variants":[{"Name":"A"},{"Name":"B"}]},)",
           R"("Results":[1,4],"Protocols":[)" + platform::jsonform::Write(w.run) + "]}]}",
       }) {
    EXPECT_NE(board.find(part), std::string::npos) << part << "\nin\n" << board;
  }
}

TEST(Records, ARecordOfAPageIsDescribedOnce) {
  // Fail prints as 3, and 2 min 5 s gives GetSecondInMinute 5 and not 125.
  const summaryRow row{"Login", test::Fail, {domain::duration::NewDuration(0, 2, 5)}};
  const tmpl::Map data{{"Row", View(row)}};
  EXPECT_EQ(render("{{.Row.Name}} {{.Row.Result}} {{range .Row.Times}}{{.GetSecondInMinute}}{{end}} {{.Row.Loud}}", data),
            "Login 3 5 Login!");
  // Loud is added to the template type and is not in Fields, so the script form is expected
  // without it.
  EXPECT_EQ(render("<script>var r = {{.Row}};</script>", data),
            "<script>var r = " + platform::jsonform::Write(row) + ";</script>");
}

TEST(Records, AbsentRecordsAreNullsOfTheirType) {
  // Default-made records leave Author and TestCase null. In a script such a null is written with a
  // space on both sides, as the expected text shows.
  const domain::comment::Comment c;
  const dashboard::CaseResult empty;
  const tmpl::Map data{{"Comment", View(c)}, {"Row", View(empty)}};
  EXPECT_EQ(render("<script>var a = {{.Comment.Author}}, t = {{.Row.TestCase}};</script>", data),
            "<script>var a =  null , t =  null ;</script>");
  // The message is checked besides the type of the error: it names User.Name, so the null still
  // knows which record type it stands for.
  try {
    render("{{.Comment.Author.Name}}", data);
    // Reached if rendering did not throw; without it the test would pass silently in that case.
    FAIL() << "no error";
  } catch (const tmpl::ExecError& e) {
    EXPECT_NE(std::string(e.what()).find("nil pointer evaluating User.Name"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vrn::web::context
