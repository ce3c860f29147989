#pragma once
// For the tests of the protocol pages and the dashboard: three projects of
// olivia, one per visibility, served by the real route table over a real
// database with the repository's templates.
//
// Each project has the SUT versions v1 (variants x, y), v2 (x) and v3 (no
// variant); mia is its manager and theo its tester; nora and root (an
// administrator) are no members. Each holds:
//   Login     versions 1 to 3 (version v applies to v1/x, v1/y, v2/x; its
//             description is "Login version v", it has v + 1 steps)
//   Logout    one version, applying to v1/y
//   Checkout  a sequence of Login and Logout in one version
//   Hollow    a sequence without any version
// and the runs:
//   Login 1   version 2, v1/x, 2026-01-02, Fail; steps 1 min, 2 min 30 s
//             (the third step has no protocol), 15 s other time
//   Login 2   version 3, v1/x, 2026-01-05, Pass, by "Theo Tester"
//   Login 3   version 3, v1/y, 2026-01-04, PartiallySuccessful, anonymous,
//             recorded under the name "Secret Name"
//   Logout 1  version 1, v1/y, 2026-01-03, Fail, 7 min other time
//   Checkout 1  version 1, v1/x, 2026-01-06, Pass, of Login 4 (version 3,
//             5 min) and Logout 2 (7 min), with 1 min other time

#include <map>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/timeutil/time.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handlertest::results {

namespace test = domain::test;
using domain::duration::Duration;
using domain::duration::NewDuration;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using domain::id::TestVersionID;

inline constexpr char kPassword[] = "a password";

inline domain::project::Version Sut(const std::string& name, const std::vector<std::string>& variants) {
  domain::project::Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back({n});
  return v;
}

inline platform::timeutil::Time Day(int day) {
  return *platform::timeutil::Time::ParseDateTime("2026-01-0" + std::to_string(day) + " 10:00:00");
}

class Results {
 public:
  Results() {
    for (const auto& [name, admin] : std::vector<std::pair<std::string, bool>>{
             {"olivia", false}, {"mia", false}, {"theo", false}, {"nora", false}, {"root", true}}) {
      domain::user::PasswordUser u;
      static_cast<domain::user::User&>(u) = domain::user::New("Display " + name, name, name + "@example.org", admin);
      u.Password = kPassword;
      site.Stores().users.Add(u);
    }
    for (const auto& [name, vis] : std::vector<std::pair<std::string, domain::visibility::Visibility>>{
             {"Public", domain::visibility::Public},
             {"Internal", domain::visibility::Internal},
             {"Private", domain::visibility::Private}}) {
      addProject(name, vis);
    }
    int address = 1;
    for (const std::string name : {"olivia", "mia", "theo", "nora", "root"}) {
      const auto in = site.Serve("POST", "/signin", handlertest::Form(),
                                 "inputIdentifier=" + name + "&inputPassword=" + kPassword,
                                 "127.0.0." + std::to_string(address++) + ":40000");
      const std::string cookie = in.answer.headers.Get("Set-Cookie").value_or("");
      sessions_[name] = cookie.substr(0, cookie.find(';'));
    }
  }

  // A GET as the user; "" is a visitor.
  handlertest::Outcome Get(const std::string& user, const std::string& target) const {
    platform::http::Headers h{{"Host", "vrn.test"}};
    if (!user.empty()) h.Add("Cookie", sessions_.at(user));
    return site.Serve("GET", target, h);
  }

  // A form POST as the user; "" is a visitor.
  handlertest::Outcome Post(const std::string& user, const std::string& target, const std::string& body) const {
    return site.Serve("POST", target, handlertest::Form(user.empty() ? "" : sessions_.at(user)), body);
  }

  platform::mapper::Engine& engine() { return site.Database().Engine(); }

  handlertest::Site site;

 private:
  static test::CaseVersion version(const test::Case& c, int nr, test::SUTVersions suts, int steps) {
    test::CaseVersion v = test::NewTestCaseVersion(nr, false, "version " + std::to_string(nr),
                                                   c.Name + " version " + std::to_string(nr), {}, std::move(suts),
                                                   NewDuration(0, 10, 0), c.ID());
    for (int s = 1; s <= steps; ++s) {
      v.Steps.push_back({"Action " + std::to_string(s) + " of " + std::to_string(nr), "Expected " + std::to_string(s), s});
    }
    return v;
  }

  static test::CaseExecutionProtocol run(const test::Case& c, int version, int nr, const std::string& sut,
                                         const std::string& variant, int day, test::Result result,
                                         std::vector<Duration> steps, Duration other) {
    test::CaseExecutionProtocol p;
    p.TestVersion = TestVersionID(c.ID(), version);
    p.ProtocolNr = nr;
    p.SUTVersion = sut;
    p.SUTVariant = variant;
    p.ExecutionDate = Day(day);
    p.UserName = "Display olivia";
    p.Result = result;
    p.Comment = "Run **" + std::to_string(nr) + "**";
    p.OtherNeededTime = other;
    for (const Duration d : steps) {
      p.StepProtocols.push_back({d, "Saw _step_ result", result, "step note", true});
    }
    return p;
  }

  void addProject(const std::string& name, domain::visibility::Visibility vis) {
    auto p = domain::project::NewProject(name, ActorID("olivia"), "A project", vis);
    p.EditVersions() = {{"v1", Sut("v1", {"x", "y"})}, {"v2", Sut("v2", {"x"})}, {"v3", Sut("v3", {})}};
    p.AddMember(ActorID("olivia"), domain::project::RoleName("Owner"));
    p.AddMember(ActorID("mia"), domain::project::RoleName("Manager"));
    p.AddMember(ActorID("theo"), domain::project::RoleName("Tester"));
    site.Stores().projects.Add(p);

    test::Case login;
    login.Name = "Login";
    login.Project = p.ID();
    for (int nr = 3; nr >= 1; --nr) {
      login.TestCaseVersions.push_back(
          version(login, nr, {{"v1", Sut("v1", {"x", "y"})}, {"v2", Sut("v2", {"x"})}}, nr + 1));
    }
    site.Stores().cases.Add(login);
    test::Case logout;
    logout.Name = "Logout";
    logout.Project = p.ID();
    logout.TestCaseVersions.push_back(version(logout, 1, {{"v1", Sut("v1", {"y"})}}, 1));
    site.Stores().cases.Add(logout);

    test::Sequence checkout = test::NewTestSequence("Checkout", "Buy", {}, {}, {login, logout}, p.ID());
    site.Stores().sequences.Add(checkout);
    test::Sequence hollow;
    hollow.Name = "Hollow";
    hollow.Project = p.ID();
    site.Stores().sequences.Add(hollow);

    const auto protocols = site.Stores().protocols;
    const Duration none;
    protocols.AddCaseProtocol(run(login, 2, 1, "v1", "x", 2, test::Fail, {NewDuration(0, 1, 0), NewDuration(0, 2, 30)},
                                  NewDuration(0, 0, 15)),
                              {});
    auto byTheo = run(login, 3, 2, "v1", "x", 5, test::Pass, {none, none, none, none}, none);
    byTheo.UserName = "Theo Tester";
    protocols.AddCaseProtocol(byTheo, {});
    auto anonymous = run(login, 3, 3, "v1", "y", 4, test::PartiallySuccessful, {none, none, none, none}, none);
    anonymous.UserName = "Secret Name";
    anonymous.IsAnonymous = true;
    protocols.AddCaseProtocol(anonymous, {});
    protocols.AddCaseProtocol(run(logout, 1, 1, "v1", "y", 3, test::Fail, {none}, NewDuration(0, 7, 0)), {});

    // The case runs of the sequence run, on a day of their own.
    protocols.AddCaseProtocol(run(login, 3, 4, "v1", "x", 1, test::Pass, {NewDuration(0, 4, 0), none, none, none},
                                  NewDuration(0, 1, 0)),
                              {});
    protocols.AddCaseProtocol(run(logout, 1, 2, "v1", "x", 1, test::Pass, {NewDuration(0, 7, 0)}, none), {});
    test::SequenceExecutionProtocol s;
    s.TestVersion = TestVersionID(checkout.ID(), 1);
    s.ProtocolNr = 1;
    s.Result = test::Pass;
    s.SUTVersion = "v1";
    s.SUTVariant = "x";
    s.ExecutionDate = Day(6);
    s.UserName = "Display olivia";
    s.CaseExecutionProtocols = {domain::id::ProtocolID(TestVersionID(login.ID(), 3), 4),
                                domain::id::ProtocolID(TestVersionID(logout.ID(), 1), 2)};
    s.OtherNeededTime = NewDuration(0, 1, 0);
    protocols.AddSequenceProtocol(s, {});
  }

  std::map<std::string, std::string> sessions_;
};

}  // namespace vrn::web::handlertest::results
