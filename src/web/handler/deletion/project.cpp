// Deleting a project, a role of it and members of it.

#include "web/handler/deletion/project.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/jsonform/jsonform.h"
#include "web/errors/errors.h"
#include "web/handler/access.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler::deletion {

namespace http = platform::http;
using domain::project::Permissions;
using domain::project::Project;
using domain::project::RoleName;

namespace {

// Returns quietly when the deletion succeeds, so the caller writes the status. The second lambda
// gets the thrown cause and wraps it into the 500 with a dump of the request for the log.
void deleteProject(const http::Request& r, const ProjectDeleter& projects, const Project& p) {
  errors::Try(
      [&] { projects.Delete(p.ID()); },
      [&](std::exception_ptr cause) {
        return errors::ConstructStd(500, "Couldn't delete project.",
                                    errors::WithIssueTrackerLink("We are sorry but we were unable to delete the "
                                                                 "project as you requested.If you believe this is a "
                                                                 "bug please contact us via our ") +
                                        " ",
                                    &r)
            .WithLog("Unable to delete project")
            .WithStackTrace(1)
            .WithCause(cause)
            .WithRequestDump(r);
      });
}

// The body as one JSON string: the name of the role to delete.
RoleName roleOfBody(const http::Request& r) {
  // Only a jsonform::Error becomes the 400 below. An exception of another type leaves the function
  // unchanged.
  try {
    std::string name;
    // The reader gets &name as an untyped pointer, so the cast inside must keep matching the type
    // of name. A body such as ["Spare"] or null is no string and ends at n.Fail.
    platform::jsonform::ReadDocument(
        r.Body(),
        [](const platform::jsonform::Node& n, void* target) {
          if (!n.IsString()) n.Fail("expected the name of a role");
          *static_cast<std::string*>(target) = n.String();
        },
        &name);
    return RoleName(std::move(name));
  } catch (const platform::jsonform::Error& e) {
    // Finish turns the builder into the value that is thrown. deleteProject returns its builder
    // without it, because errors::Try takes it from there.
    throw errors::ConstructStd(400, "Couldn't delete role.",
                               errors::WithIssueTrackerLink("We were unable to decode the change to role send in your "
                                                            "request. This is most likely a bug. If you want please "
                                                            "contact us via our "),
                               &r)
        .WithLog("Couldn't read role from request.")
        .WithStackTrace(1)
        .WithCause(e)
        .WithRequestDump(r)
        .Finish();
  }
}

[[noreturn]] void refuseHeldRole(const http::Request& r, const RoleName& role) {
  throw errors::ConstructStd(409, "Couldn't delete role.",
                             "Members of the project still hold this role. Give them another role first.", &r)
      .WithLogf("The role {} that members hold was not deleted.", role.String())
      .WithStackTrace(1)
      .Finish();
}

// Compares role names over the members of the project passed in, stopping at the first match. Pass
// the project about to be changed, so that the answer fits what is written.
bool held(const Project& p, const RoleName& role) {
  for (const auto& [name, m] : p.UserMembers()) {
    if (m.Role == role) return true;
  }
  return false;
}

// Shared by the reading of the field and the lookup of each user, so a broken list and an unknown
// name tell the client the same.
constexpr std::string_view kMessage = "We were unable to remove the requested user as a member from the project.";

[[noreturn]] void refuseOwner(const http::Request& r) {
  throw errors::ConstructStd(400, "remove owner",
                             "The owner is not allowed to remove himself from the project members.", nullptr)
      .WithLog("Tried to remove owner from the project members.")
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

}  // namespace

http::Handler ProjectDelete(std::shared_ptr<const ProjectDeleter> projects) {
  return [projects = std::move(projects)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    // Must come before the next lines, which dereference e.Project.
    if (!e.Project) throw e.Err();
    Actor(*e.Project, e.User.get(), r).Require(&Permissions::DeleteProject);
    deleteProject(r, *projects, *e.Project);
    w.WriteHeader(200);
  };
}

http::Handler ProjectRoleDelete(std::shared_ptr<const ProjectAccessUpdater> projects) {
  return [projects = std::move(projects)](http::Answer& w, http::Request& r) {
    // The permission is asked here, before the body is read, and once more inside ChangeAccess
    // against the project and actor handed to that callback.
    const ContextEntities e =
        StartAccessWrite(r, [](const Actor& a) { a.RequireOwnerOr(&Permissions::EditPermissions); });
    // Looks at the content type before any parsing: the text "Spare" in quotes sent as a form is a
    // 415, although it would decode.
    RequireJSONBody(r);
    const RoleName role = roleOfBody(r);
    ChangeAccess(*projects, e, r, [&](Project& p, const Actor& actor) {
      actor.RequireOwnerOr(&Permissions::EditPermissions);
      const auto found = p.Roles().find(role);
      // Returning without an edit still leads to the 200 below, so deleting a role twice succeeds
      // both times.
      if (found == p.Roles().end()) return;
      // The actor's rights over this role are checked before its holders, so someone who may not
      // delete it is refused for that and does not get the 409.
      actor.CheckMayChange(role);
      actor.CheckMayDelete(found->second);
      if (held(p, role)) refuseHeldRole(r, role);
      p.EditRoles().erase(role);
    });
    w.WriteHeader(200);
  };
}

http::Handler MemberDelete(MemberStores stores) {
  return [users = std::move(stores.Users), projects = std::move(stores.Projects)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartAccessWrite(r, [](const Actor& a) { a.Require(&Permissions::EditMembers); });
    std::vector<domain::user::User> removed;
    // Every name is resolved before anything changes. With ["emma","zoe"] and no user zoe, the
    // second round throws and emma stays a member.
    for (const std::string& name : NamesField(r, "members", kMessage)) {
      removed.push_back(KnownUser(*users, name, r, kMessage, "Unable to get the user with id " + name + "!"));
      // The pointer to the last element is used at once and not kept, since the next push_back may
      // move the elements.
      if (e.Project->IsOwner(&removed.back())) refuseOwner(r);
    }
    ChangeAccess(*projects, e, r, [&](Project& p, const Actor& actor) {
      actor.Require(&Permissions::EditMembers);
      for (const domain::user::User& user : removed) {
        // Read before RemoveMember, while the membership still exists. A user who is no member has
        // no role here, so the stricter check is skipped for him.
        const auto role = p.GetRole(&user);
        if (role && role->Permissions.EditPermissions) actor.RequireOwnerOr(&Permissions::EditPermissions);
        p.RemoveMember(user);
      }
    });
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::deletion
