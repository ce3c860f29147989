// The fixtures, built in this order: each is made from those above it,
// which one translation unit initialises first.

#include "web/handler/testing_dummydata.h"

#include <initializer_list>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/visibility/visibility.h"
#include "platform/jsonform/jsonform.h"
#include "platform/log/log.h"
#include "platform/timeutil/time.h"

namespace vrn::web::handler {

namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::id::ActorID;
using domain::project::Permissions;
using platform::timeutil::Time;

// Each call reads the clock anew, so two fixtures may differ by a second or more; compare with a
// fixture's own field and not with a fresh call.
Time nowUTC() { return Time::NowRoundedToSecond().UTC(); }

domain::user::User user(const char* name, const char* email) {
  domain::user::User u;
  u.Name = name;
  u.DisplayName = "DisplayName";
  u.Email = email;
  u.RegistrationDate = nowUTC();
  u.IsShownPublic = true;
  return u;
}

// The key and the role's own name come from the same string, so they cannot drift apart. Owner and
// Supervisor carry the same flags.
std::map<project::RoleName, project::Role> roles() {
  const Permissions all = project::AllPermissions();
  Permissions manager = all;
  // Manager starts from the full set and loses these four, so a permission added to AllPermissions
  // reaches this role without a change here.
  manager.EditMembers = manager.EditProject = manager.DeleteProject = manager.EditPermissions = false;
  // Tester goes the other way: it starts from a default Permissions and sets two flags, so a new
  // permission keeps its default here.
  Permissions tester;
  tester.DisplayProject = tester.Execute = true;
  std::map<project::RoleName, project::Role> out;
  for (const auto& [name, flags] : {std::pair{"Owner", all}, std::pair{"Supervisor", all},
                                    std::pair{"Manager", manager}, std::pair{"Tester", tester}}) {
    out[project::RoleName(name)] = project::Role{project::RoleName(name), flags};
  }
  return out;
}

test::SUTVersions browsers() {
  test::SUTVersions out;
  // The list's type is spelled out because nested braces alone give the loop nothing to deduce it
  // from.
  for (const auto& [name, variants] : std::initializer_list<std::pair<const char*, std::vector<const char*>>>{
           {"Firefox", {"1.0.1", "2.0.1", "3.0.5"}},
           {"Chromium", {"1.0.1", "2.0.1", "3.0.5"}},
           {"Safari", {"1.0.2", "2.0.2", "3.0.1"}}}) {
    project::Version v{name, {}};
    for (const char* variant : variants) v.Variants.push_back(project::Variant{variant});
    out[name] = std::move(v);
  }
  return out;
}

// Named like the first project of the sample world and owned by a user
// named like its first account.
project::Project searchEngineProject(domain::visibility::Visibility vis, const char* token) {
  project::Project p;
  p.Name = "ecosia.org";
  p.Description = "This project tests the online search engine ecosia.org.";
  p.Visibility = vis;
  // The owner is not DummyUser, who is a member with the role Owner instead. Tests can thus tell
  // owning a project from holding that role.
  p.Owner = ActorID("defaultuser");
  p.Token = token;
  p.EditVersions() = browsers();
  // Reads DummyUser, DummyMembership and, on the next line, DummyRoles, so all three must be
  // defined above the projects.
  p.EditUserMembers() = {{ActorID(DummyUser.Name), DummyMembership}};
  p.EditRoles() = DummyRoles;
  p.CreationDate = nowUTC();
  return p;
}

std::vector<test::Step> loginSteps() {
  return {{"Open the application.", "The start page is shown.", 1},
          {"Open the login page.", "The login form is shown.", 2},
          {"Log in with the test login & password.", "The dashboard of the test account is shown.", 3}};
}

// "Test Case 1" of DummyProject with the one version, which gets the login steps.
test::Case testCase(test::CaseVersion v) {
  // Replaces whatever steps the given version had, so both test cases built here share the same
  // three.
  v.Steps = loginSteps();
  test::Case c;
  c.Name = "Test Case 1";
  c.TestCaseVersions = {std::move(v)};
  c.Project = DummyProject.ID();
  return c;
}

test::CaseVersion firstVersion() {
  test::CaseVersion v;
  v.VersionNr = 1;
  v.Description = "First Test Case";
  v.Preconditions = {test::Precondition{1, 1, "Test"}};
  return v;
}

// Sets the SUT versions alone; number, description and preconditions keep their defaults, unlike
// in firstVersion.
test::CaseVersion versionForBrowsers() {
  test::CaseVersion v;
  v.Versions = browsers();
  return v;
}

// Run 1 of version 1 of the test, on Desktop v1018, now.
template <class Protocol>
Protocol firstRun(const domain::id::TestID& test) {
  // Works for any protocol type that has these five fields, which lets case and sequence runs
  // share one setup.
  Protocol p;
  p.TestVersion = domain::id::NewTestVersionID(test, 1);
  p.ProtocolNr = 1;
  p.SUTVersion = "Desktop";
  p.SUTVariant = "v1018";
  p.ExecutionDate = nowUTC();
  return p;
}

test::CaseExecutionProtocol caseProtocol() {
  // Taking front() is fine because testCase stores exactly one version.
  auto p = firstRun<test::CaseExecutionProtocol>(DummyTestCase.TestCaseVersions.front().ID());
  // One entry for each of the three login steps, in their order; a step added to loginSteps needs
  // a result here as well.
  for (const auto& [result, observed] : {std::pair{test::Pass, "The start page was shown."},
                                         std::pair{test::Pass, "The login form was shown."},
                                         std::pair{test::Fail, "The login was refused."}}) {
    test::StepExecutionProtocol step;
    step.NeededTime = domain::duration::NewDuration(0, 5, 0);
    step.ObservedBehavior = observed;
    step.Result = result;
    p.StepProtocols.push_back(std::move(step));
  }
  // Set by hand and not worked out from the steps: two pass and the third fails, so the whole run
  // counts as failed. Changing the step results means changing this too.
  p.Result = test::Fail;
  p.OtherNeededTime = domain::duration::NewDuration(0, 5, 0);
  return p;
}

test::SequenceVersion sequenceVersion() {
  test::SequenceVersion v;
  v.VersionNr = 1;
  v.Message = "-";
  v.Description = "-";
  // The same case stands in the sequence twice, so code that uses the fixture has to cope with a
  // repeated case.
  v.Cases = {DummyTestCase, DummyTestCase};
  v.CreationDate = Time::NowRoundedToSecond();
  return v;
}

// The sequence's version has the model's number, texts, date and SUT
// versions, and copies of DummyTestCase of its own.
test::Sequence testSequence(const test::SequenceVersion& model) {
  test::SequenceVersion v;
  v.VersionNr = model.VersionNr;
  v.Message = model.Message;
  v.Description = model.Description;
  v.CreationDate = model.CreationDate;
  v.SequenceInfo.Versions = model.SequenceInfo.Versions;
  v.Cases = {DummyTestCase, DummyTestCase};
  test::Sequence s;
  s.Name = "test-sequence-1";
  s.SequenceVersions = {std::move(v)};
  return s;
}

test::SequenceExecutionProtocol sequenceProtocol() {
  auto p = firstRun<test::SequenceExecutionProtocol>(DummyTestSequence.SequenceVersions.front().ID());
  // Two default ids, one for each of the sequence's two cases; they are not taken from
  // DummyCaseProtocol.
  p.CaseExecutionProtocols = {domain::id::ProtocolID(), domain::id::ProtocolID()};
  return p;
}

// Runs while the program's globals are initialised, where an escaping exception would end the
// program without saying which fixture failed. The handler has no return value, so it relies on
// VRN_FATAL not returning.
std::string sequenceJSON() {
  try {
    return platform::jsonform::Write(DummyTestSequence) + "\n";
  } catch (const std::exception& e) {
    VRN_FATAL("Could not encode dummy test sequence as json.\n{}: {}", DummyTestSequence.Name, e.what());
  }
}

}  // namespace

const domain::user::User DummyUser = user("acc_name", "acc_name@example.org");
// The name must equal DummyUser.Name, under which the projects file this membership, and the role
// must be one of the keys of DummyRoles.
const project::UserMembership DummyMembership{ActorID("acc_name"), project::RoleName("Owner"), nowUTC()};
const std::map<project::RoleName, project::Role> DummyRoles = roles();
// The three projects share name, owner, versions, members and roles; visibility and token are what
// the arguments vary.
const project::Project DummyProject = searchEngineProject(domain::visibility::Public, "placeholder");
const project::Project DummyProjectInternal = searchEngineProject(domain::visibility::Internal, "");
const project::Project DummyProjectPrivate = searchEngineProject(domain::visibility::Private, "");
const test::Case DummyTestCase = testCase(firstVersion());
const test::CaseExecutionProtocol DummyCaseProtocol = caseProtocol();
// Has the same name and project as DummyTestCase, so the two are told apart by their version's
// content and not by their identity.
const test::Case DummyTestCaseWithVersions = testCase(versionForBrowsers());
const domain::user::User DummyUserUnauthorized = user("unauthorized", "unauthorized@example.org");
namespace {
// Has to stand between DummyTestCase, which it copies twice, and DummyTestSequence, which takes
// its number, texts and date from it.
const test::SequenceVersion dummyTestSequenceVersion = sequenceVersion();
}  // namespace
const test::Sequence DummyTestSequence = testSequence(dummyTestSequenceVersion);
const test::SequenceExecutionProtocol DummySequenceProtocol = sequenceProtocol();
// Encodes the finished DummyTestSequence, so it must stay below it; a change to the sequence or
// its cases shows up in this text as well.
const std::string DummyTestSequenceJSON = sequenceJSON();

}  // namespace vrn::web::handler
