#pragma once
// For the tests of the settings pages and of the writes of settings, roles
// and members only: a site over a real database whose projects are made on
// demand, each owned by olivia (in the Owner role) with the members
//   sam  Supervisor        mia  Manager          theo  Tester
//   pete Editor (EditProject alone)   emma Recruiter (EditMembers alone)
//   ada  Admin (every permission but EditProject and DeleteProject)
// and the roles Guest and Spare, which grant nothing (Spare is held by no
// one), the labels smoke and ui, and the case Login labelled smoke. nora
// and una are signed-in users who are no members; "" is a visitor. The
// group crew owns projects too, where gina is the Supervisor and theo the
// Tester.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/group/group.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "platform/jsonform/jsonform.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handlertest::access {

namespace project = domain::project;
using domain::id::ActorID;
using domain::id::ProjectID;
using platform::http::Headers;
using platform::http::Result;

inline constexpr char kPassword[] = "a password";
inline const std::vector<std::string> kUsers = {"olivia", "sam", "mia",  "theo", "pete",
                                                "emma",   "ada", "nora", "una",  "gina"};

inline project::Permissions only(project::Flag flag) {
  project::Permissions p;
  p.*flag = true;
  return p;
}

class AccessSite {
 public:
  AccessSite() {
    handlertest::PageBasePath();
    for (const auto& name : kUsers) {
      site_.AddUser(domain::user::New("User " + name, name, name + "@example.org", false), kPassword);
    }
    site_.AddGroup(domain::group::NewGroup("crew", "", domain::visibility::Public, {}));
  }

  // A new project of olivia's with the members and roles above.
  ProjectID addProject(const std::string& name, domain::visibility::Visibility vis = domain::visibility::Public) {
    auto p = project::NewProject(name, ActorID("olivia"), "A project", vis);
    project::Permissions admin;
    for (const project::Flag f : project::kFlags) admin.*f = true;
    admin.EditProject = admin.DeleteProject = false;
    for (const auto& [role, permissions] :
         std::map<std::string, project::Permissions>{{"Editor", only(&project::Permissions::EditProject)},
                                                     {"Recruiter", only(&project::Permissions::EditMembers)},
                                                     {"Admin", admin},
                                                     {"Guest", {}},
                                                     {"Spare", {}}}) {
      p.EditRoles()[project::RoleName(role)] = project::Role{project::RoleName(role), permissions};
    }
    for (const auto& [user, role] : std::map<std::string, std::string>{{"olivia", "Owner"},
                                                                       {"sam", "Supervisor"},
                                                                       {"mia", "Manager"},
                                                                       {"theo", "Tester"},
                                                                       {"pete", "Editor"},
                                                                       {"emma", "Recruiter"},
                                                                       {"ada", "Admin"}}) {
      p.AddMember(ActorID(user), project::RoleName(role));
    }
    p.EditLabels() = {{"smoke", "Runs on every build", "ff0000"}, {"ui", "The surface", "007bff"}};
    site_.AddProject(p);
    domain::test::Case login;
    login.Name = "Login";
    login.Project = p.ID();
    login.Labels = {p.Labels()[0]};
    login.TestCaseVersions.push_back(
        domain::test::NewTestCaseVersion(1, false, "first", "Login", {}, {}, {}, login.ID()));
    site_.AddCase(login);
    return p.ID();
  }

  // A new project of the group crew: gina is its Supervisor, theo its Tester.
  ProjectID addGroupProject(const std::string& name) {
    auto p = project::NewProject(name, ActorID("crew"), "", domain::visibility::Public);
    p.EditRoles()[project::RoleName("Guest")] = project::Role{project::RoleName("Guest"), {}};
    p.AddMember(ActorID("gina"), project::RoleName("Supervisor"));
    p.AddMember(ActorID("theo"), project::RoleName("Tester"));
    site_.AddProject(p);
    return p.ID();
  }

  // The session cookie of the user, signed in on first use; none for "".
  Headers session(const std::string& user) {
    if (user.empty()) return {};
    auto it = cookies_.find(user);
    if (it == cookies_.end()) {
      const Headers h = site_.SignIn(user, kPassword);
      it = cookies_.emplace(user, h.Get("Cookie").value_or("")).first;
    }
    return Headers{{"Cookie", it->second}};
  }

  // A same-site request of the user with a body of the type.
  Result call(const std::string& user, const std::string& method, const std::string& target,
              const std::string& contentType = "", const std::string& body = "") {
    Headers h = session(user);
    h.Add("Host", "vrn.test");
    if (!contentType.empty()) h.Add("Content-Type", contentType);
    return site_.Serve(method, target, h, body).answer;
  }
  Result json(const std::string& user, const std::string& method, const std::string& target, const std::string& body) {
    return call(user, method, target, "application/json", body);
  }
  Result form(const std::string& user, const std::string& method, const std::string& target, const std::string& body) {
    return call(user, method, target, "application/x-www-form-urlencoded", body);
  }

  std::optional<project::Project> stored(const ProjectID& id) { return site_.Stores().projects.Get(id); }
  // The stored project as text, for telling that nothing changed.
  std::string snapshot(const ProjectID& id) {
    const auto p = stored(id);
    return p ? platform::jsonform::Write(*p) : "none";
  }
  // The role of the member in the stored project; "" for none.
  std::string roleOf(const ProjectID& id, const std::string& user) {
    const auto p = stored(id);
    if (!p) return "";
    const auto m = p->UserMembers().find(ActorID(user));
    return m == p->UserMembers().end() ? "" : m->second.Role.String();
  }

  // Sends the request and checks that it is refused with the status and
  // the title of its error page (any, for an empty title), leaving the
  // project as it was.
  void expectRefused(const ProjectID& id, int status, const std::string& title,
                     const std::function<Result()>& request) {
    const std::string before = snapshot(id);
    const Result r = request();
    EXPECT_EQ(r.status, status) << r.body;
    if (!title.empty()) {
      EXPECT_EQ(handlertest::PageTitle(r), title);
    }
    EXPECT_EQ(snapshot(id), before);
  }

  // A body that a write refuses, with the status and the page title.
  struct Refusal {
    std::string what, body;
    int status;
    std::string title;
  };
  // Each body, sent by send, is refused as its row says.
  void expectRefusals(const ProjectID& id, const std::vector<Refusal>& rows,
                      const std::function<Result(const std::string& body)>& send) {
    for (const Refusal& row : rows) {
      SCOPED_TRACE(row.what);
      expectRefused(id, row.status, row.title, [&] { return send(row.body); });
    }
  }

  handlertest::Site& site() { return site_; }

 private:
  handlertest::Site site_;
  std::map<std::string, std::string> cookies_;
};

// A row of the role matrix that sets the cells of the indexes (the columns
// of kRoleMatrixColumns), of the length given.
inline std::string matrixRow(const std::vector<std::size_t>& set, std::size_t length = 16) {
  std::string out = "[";
  for (std::size_t i = 0; i < length; ++i) {
    if (i) out += ",";
    out += std::find(set.begin(), set.end(), i) != set.end() ? "true" : "false";
  }
  return out + "]";
}

// The indexes of all sixteen columns but the ones given.
inline std::vector<std::size_t> allBut(const std::vector<std::size_t>& left) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (std::find(left.begin(), left.end(), i) == left.end()) out.push_back(i);
  }
  return out;
}

// The body of the role matrix's write: one role of the name with a row that
// sets the cells of the indexes.
inline std::string matrixBody(const std::string& role, const std::vector<std::size_t>& set) {
  return R"({"Names":[")" + role + R"("],"Permissions":[)" + matrixRow(set) + "]}";
}

// The path of the project: "/olivia/Name".
inline std::string pathOf(const ProjectID& id) { return "/" + id.Owner() + "/" + id.Project(); }

}  // namespace vrn::web::handlertest::access
