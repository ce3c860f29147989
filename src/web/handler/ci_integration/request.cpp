#include <openssl/crypto.h>

#include <memory>
#include <source_location>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "domain/id/names.h"
#include "domain/task/task.h"
#include "platform/jsonform/jsonform.h"
#include "platform/keylock/keylock.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/ci_integration/analysis.h"
#include "web/handler/ci_integration/ci_integration.h"
#include "web/handler/entities.h"
#include "web/handler/tasklists.h"
#include "web/middleware/keys.h"

namespace vrn::web::handler::ci_integration {

namespace http = platform::http;
namespace task = domain::task;
using domain::id::ActorID;
using domain::project::Project;

namespace {

// The body of a report.
struct CIRequestBody {
  std::string Version;
  std::string Token;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Version", s.Version);
    v("Token", s.Token);
  }
};

using stores = IntegrationStores;

// One report, as the assignment sees it.
struct report {
  const Project& project;
  bool groupOwned;
  std::string version;
};

constexpr char kManager[] = "Manager";
constexpr char kTester[] = "Tester";

// Neither the log nor its cause may show the body: it carries the token.
CIRequestBody readBody(const http::Request& r, std::source_location at = std::source_location::current()) {
  try {
    return platform::jsonform::Read<CIRequestBody>(r.Body());
  } catch (const platform::jsonform::Error&) {
    throw errors::ConstructStd(400, "The report could not be read.",
                               "A report is a JSON object with the texts \"Version\" and \"Token\".", &r)
        .WithLog("A build sent a report that is no JSON object of texts.")
        .WithStackTrace(2, at)
        .Finish();
  }
}

// The time taken does not depend on where the texts differ, so an answer
// tells a guesser nothing about how much of the token was right. Every
// token has the same length, which is no secret.
bool tokenMatches(std::string_view sent, std::string_view token) {
  return !token.empty() && sent.size() == token.size() &&
         CRYPTO_memcmp(sent.data(), token.data(), token.size()) == 0;
}

// The project loader reads the project of the path's container, so that
// container is the owner.
bool ownedByGroup(const http::Request& r) {
  const middleware::ContainerEntry* container = r.Value(middleware::ContainerKey());
  return container != nullptr && std::holds_alternative<std::shared_ptr<domain::group::Group>>(*container);
}

[[noreturn]] void answer(int status) { throw errors::Construct(status).Finish(); }

// A report of a version the project lacks adds it, so its name keeps the
// length of every SUT version name; one stored already, by an earlier
// release at any length, is reported as before.
void refuseLongVersion(const Project& p, const std::string& version) {
  const std::size_t most = domain::id::MaxNameBytes(domain::id::NameKind::SUTVersion);
  if (version.size() <= most || p.Versions().contains(version)) return;
  throw errors::Construct(400)
      .WithLogf("A build reported a version of {} bytes for {}, and a SUT version name may hold at most {}.",
                version.size(), p.ID().DebugString(), most)
      .Finish();
}

std::vector<std::string> membersWithRole(const Project& p, std::string_view role) {
  std::vector<std::string> names;
  for (const auto& [name, membership] : p.UserMembers()) {
    if (membership.Role.String() == role) names.push_back(name.Actor());
  }
  return names;
}

// The task lists keep only users as authors: a group's project names its
// first member who may edit it. Without one the report fails with 500 and
// the empty body, as every failure of the assignment does.
ActorID taskAuthor(const report& rep, std::source_location at = std::source_location::current()) {
  if (!rep.groupOwned) return rep.project.Owner;
  for (const auto& [name, membership] : rep.project.UserMembers()) {
    const auto role = rep.project.Roles().find(membership.Role);
    if (role != rep.project.Roles().end() && role->second.Permissions.EditProject) return name;
  }
  throw errors::Construct(500)
      .WithLogf("The report of version {} for {} failed: the group's project has no member who may edit it to "
                "name as the author of its tasks.",
                platform::text::Quote(rep.version), rep.project.ID().DebugString())
      .WithStackTrace(2, at)
      .Finish();
}

// Whether a tester holds a case task of the project, open or done.
bool testsAreAssigned(const TaskListGetter& lists, const report& rep, const std::vector<std::string>& testers) {
  for (const std::string& tester : testers) {
    for (const task::Item& item : lists.Get(tester).Tasks) {
      if (item.ProjectID == rep.project.ID() && item.Reference.Type == task::Case) return true;
    }
  }
  return false;
}

// Whether the testers may have their tasks for the version: no manager
// holds a task of the project to test it, or one of them is done.
bool versionIsAssignedToTests(const TaskListGetter& lists, const report& rep, const std::vector<std::string>& managers) {
  bool held = false;
  for (const std::string& manager : managers) {
    for (const task::Item& item : lists.Get(manager).Tasks) {
      if (item.ProjectID != rep.project.ID() || item.Reference.Type != task::SUTVersion ||
          item.Reference.ID != rep.version) {
        continue;
      }
      if (item.Done) return true;
      held = true;
    }
  }
  return !held;
}

void createTaskForManagers(const stores& s, const report& rep, const ActorID& author,
                           const std::vector<std::string>& managers) {
  for (const std::string& manager : managers) {
    ChangeTaskList(*s.TaskGetter, *s.TaskAdder, manager, [&](task::List& list) {
      list.AddItem(author, rep.project.ID(), task::SUTVersionAssignment, task::SUTVersion, rep.version, {});
      return true;
    });
  }
}

// Every tester's list is saved, also without a concerned case; without a
// tester nothing is read.
void createTaskForTesters(const stores& s, const report& rep, const ActorID& author,
                          const std::vector<std::string>& testers) {
  if (testers.empty()) return;
  const std::vector<std::string> concerned = s.Results->ConcernedCases(rep.project.ID(), rep.version);
  for (const std::string& tester : testers) {
    ChangeTaskList(*s.TaskGetter, *s.TaskAdder, tester, [&](task::List& list) {
      for (const std::string& name : concerned) {
        list.AddItem(author, rep.project.ID(), task::Assignment, task::Case, name, {});
      }
      return true;
    });
  }
}

// Runs under the project's lock: of two reports at once, the second sees
// the version and the tasks the first stored.
void handleAutomaticAssignment(const stores& s, const report& rep) {
  const std::vector<std::string> managers = membersWithRole(rep.project, kManager);
  const std::vector<std::string> testers = membersWithRole(rep.project, kTester);
  if (testsAreAssigned(*s.TaskGetter, rep, testers)) return;
  // Found before anything is stored, so that a project without one changes nothing.
  const ActorID author = managers.empty() && testers.empty() ? rep.project.Owner : taskAuthor(rep);
  // The request's copy of the project may be older than the stored one: the
  // store decides whether the version is new.
  if (!rep.project.Versions().contains(rep.version) &&
      s.Versions->AddVersion(rep.project.ID(),
                             domain::project::Version{rep.version, {domain::project::Variant{"Default"}}})) {
    createTaskForManagers(s, rep, author, managers);
    return;
  }
  if (versionIsAssignedToTests(*s.TaskGetter, rep, managers)) createTaskForTesters(s, rep, author, testers);
}

// The status of the answer, once the tasks are handed out.
int outcome(const stores& s, const report& rep) {
  const NewestResults newest = s.Results->NewestResults(rep.project.ID(), rep.version);
  if (!allTestsExecuted(newest)) return 404;
  if (!analyseProtocols(newest)) return 400;
  return 200;
}

// Owner names hold no "/", so no two projects share a name here.
std::string lockName(const domain::id::ProjectID& id) { return id.Owner() + "/" + id.Project(); }

}  // namespace

http::Handler IntegrationPost(IntegrationStores s) {
  // One lock per project for every request this handler serves.
  auto projectLocks = std::make_shared<platform::keylock::Table>();
  return [s, projectLocks](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (e.ContainerID.Actor().empty() || !e.Project) throw e.Err();
    const CIRequestBody body = readBody(r);
    if (!tokenMatches(body.Token, e.Project->Token)) answer(403);
    if (platform::text::Trim(body.Version).empty()) answer(400);
    refuseLongVersion(*e.Project, body.Version);

    const report rep{*e.Project, ownedByGroup(r), body.Version};
    const int status = errors::Try(
        [&] {
          {
            const platform::keylock::Lock lock(*projectLocks, lockName(rep.project.ID()));
            handleAutomaticAssignment(s, rep);
          }
          return outcome(s, rep);
        },
        [&](std::exception_ptr cause) {
          return errors::Construct(500)
              .WithLogf("The report of version {} for {} failed.", platform::text::Quote(rep.version),
                        rep.project.ID().DebugString())
              .WithStackTrace(1)
              .WithCause(cause);
        });
    if (status != 200) answer(status);
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::ci_integration
