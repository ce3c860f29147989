/*
 * Decides whether the caller of a request may change roles and memberships, and throws the
 * finished error answer if not. A write begins with StartAccessWrite, which checks the request's
 * copy of the project, then reads its form fields, and ends in ChangeAccess, which builds a new
 * Actor from the stored project and checks the outcome. The Actor holds the caller's rights as
 * they were when it was built. Refusals reach the client as pages, with the details kept for the
 * log.
 */
#include "web/handler/access.h"

#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler {

namespace http = platform::http;
using domain::project::Flag;
using domain::project::Permissions;
using domain::project::Project;

// Ownership and permissions are worked out once, so later changes to p do not alter this Actor.
// The request is kept by pointer for the error pages and log lines.
Actor::Actor(const Project& p, const domain::user::User* user, const http::Request& r)
    : r_(&r), owner_(p.IsOwner(user)), held_(p.GetPermissions(user)) {}

void Actor::Require(Flag flag) const {
  // The flag is a pointer to a member of Permissions, so one check serves every permission.
  if (!(held_.*flag)) throw UnauthorizedAccess(*r_);
}

void Actor::RequireOwnerOr(Flag flag) const {
  // An owner passes even if the role they hold lacks the flag.
  if (!owner_) Require(flag);
}

bool Actor::MayGive(const Permissions& granted) const { return owner_ || domain::project::Covers(held_, granted); }

void Actor::CheckGrant(const Permissions& granted) const {
  // Someone without DeleteProject, for example, cannot hand out a role that includes it, unless
  // they own the project.
  if (MayGive(granted)) return;
  throw errors::ConstructStd(403, "Unauthorized", "You can only give the permissions that you hold yourself.", r_)
      .WithLogf("User tried to give permissions they do not hold through {}.", r_->Path())
      .WithStackTrace(1)
      .Finish();
}

void Actor::CheckMayDelete(const domain::project::Role& role) const {
  // The same test as for giving: whoever could not give the role back may not remove it.
  if (MayGive(role.Permissions)) return;
  throw errors::ConstructStd(403, "Unauthorized",
                             "You can only delete a role whose permissions you hold yourself.", r_)
      .WithLogf("User tried to delete the role {}, which grants permissions they do not hold, through {}.",
                platform::text::Quote(role.Name.String()), r_->Path())
      .WithStackTrace(1)
      .Finish();
}

void Actor::CheckMayChange(const domain::project::RoleName& role) const {
  // The name is compared exactly, and any role not called Owner passes here; other checks have to
  // cover those.
  if (owner_ || role.String() != kOwnerRole) return;
  throw errors::ConstructStd(403, "Unauthorized", "Only the owner of the project may change the Owner role.", r_)
      .WithLogf("User tried to change the Owner role through {}.", r_->Path())
      .WithStackTrace(1)
      .Finish();
}

void CheckKeepsPermissionEditor(const Project& before, const Project& after, const http::Request& r) {
  const Flag editor = &Permissions::EditPermissions;
  // Refuses just the step from some such member to none. A project that had none before can still
  // be changed.
  if (!before.HasMemberWith(editor) || after.HasMemberWith(editor)) return;
  throw errors::ConstructStd(409, "The project needs a member who edits permissions",
                             "No member would be left who may edit the permissions of the project. Give another "
                             "member that permission first.",
                             &r)
      .WithLogf("Refused to leave the project {} without a member who may edit its permissions.",
                platform::text::Quote(after.Name))
      .WithStackTrace(1)
      .Finish();
}

ContextEntities StartAccessWrite(const http::Request& r, const std::function<void(const Actor&)>& check) {
  ContextEntities e = GetContextEntities(r);
  // Without a project there is nothing to build an Actor from, so this test must precede the
  // check. The user may be null, which stands for a visitor.
  if (!e.Project) throw e.Err();
  check(Actor(*e.Project, e.User.get(), r));
  return e;
}

void ChangeAccess(const ProjectAccessUpdater& store, const ContextEntities& e, const http::Request& r,
                  const std::function<void(Project&, const Actor&)>& change) {
  store.UpdateAccess(e.Project->ID(), [&](Project& stored) {
    // The copy is needed because change edits stored in place. Rights are judged on the copy, so
    // callers who alter their own role gain nothing from it within the same change, and the last
    // check can compare both states.
    const Project before = stored;
    change(stored, Actor(before, e.User.get(), r));
    CheckKeepsPermissionEditor(before, stored, r);
  });
}

// The message is shown to the client, while log, location and request go to the log alone. log
// must not be empty, or WithStackTrace aborts.
void RefuseMembership(const http::Request& r, int status, std::string_view message, std::string_view log) {
  throw errors::ConstructStd(status, "failed membership", message, &r)
      .WithLog(log)
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

domain::user::User KnownUser(const middleware::UserRetriever& users, const std::string& name, const http::Request& r,
                             std::string_view message, std::string_view log) {
  auto user = users.Get(domain::id::ActorID(name));
  if (!user) RefuseMembership(r, 400, message, log);
  // Reached just when a user was found, since RefuseMembership does not return.
  return std::move(*user);
}

namespace {

// The field's JSON text read by read; a missing field reads as the empty
// text, which is no JSON.
template <class T>
T fieldAs(const http::Request& r, std::string_view field, std::string_view message, T (*read)(std::string_view)) {
  // Held in a local because read gets a view of it, which has to stay valid during the call.
  const std::string text = r.FormValue(field).value_or("");
  try {
    return read(text);
  } catch (const platform::jsonform::Error& e) {
    // The client sees the general message; the field's name and the parser's reason go to the log.
    // As this call never returns, no value is needed after it.
    RefuseMembership(r, 400, message,
                     "The field " + platform::text::Quote(field) + " does not read: " + std::string(e.what()));
  }
}

// Wrapped in a plain function so that fieldAs can take it as a pointer and deduce its result type.
// The text ["una"] gives a list with the one name una.
std::vector<std::string> readNames(std::string_view text) {
  return platform::jsonform::Read<std::vector<std::string>>(text);
}

std::string readName(std::string_view text) {
  std::string name;
  platform::jsonform::ReadDocument(
      text,
      [](const platform::jsonform::Node& n, void* target) {
        // The text "theo" in its JSON quotes gives theo, while a list such as ["theo"] is refused,
        // which fieldAs turns into the 400.
        if (!n.IsString()) n.Fail("expected a string");
        *static_cast<std::string*>(target) = n.String();
      },
      &name);
  return name;
}

}  // namespace

std::vector<std::string> NamesField(const http::Request& r, std::string_view field, std::string_view message) {
  return fieldAs(r, field, message, readNames);
}

std::string NameField(const http::Request& r, std::string_view field, std::string_view message) {
  return fieldAs(r, field, message, readName);
}

}  // namespace vrn::web::handler
