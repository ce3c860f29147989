// The writes of the project settings page and of the role matrix.

#include "web/handler/update/project.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "domain/visibility/visibility.h"
#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/access.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/httputil/httputil.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
namespace jsonform = platform::jsonform;
using domain::project::Permissions;
using domain::project::Project;
using domain::project::Role;
using domain::project::RoleName;

namespace {

// The new image path, when the form sends a new image.
std::optional<std::string> newImage(const http::Request& r, const ProjectImageWriter& images, const Project& p) {
  // A missing field is treated as empty text, which keeps the image.
  const std::string source = r.FormValue("inputProjectLogo").value_or("");
  try {
    std::string path = images.WriteProjectImage(source, p);
    // An unchanged path means there is no new image, and nullopt tells the save so.
    if (path == p.Image) return std::nullopt;
    return path;
  } catch (const failure::Failure& e) {
    // Only Invalid is the sender's mistake and becomes the 400. Other kinds, such as a failed
    // write, pass on as they are.
    if (e.kind() != failure::Kind::Invalid) throw;
    throw errors::ConstructStd(400, "Couldn't update project.",
                               "The image cannot be used. Please choose a PNG, JPEG, GIF, WebP or SVG image.", &r)
        .WithLog("The client sent a project image that cannot be used.")
        .WithStackTrace(1)
        .WithCause(e)
        .Finish();
  }
}

// Hands the store the edited values and the project's id, not the Project itself, so other fields
// of the request's copy cannot overwrite newer ones.
void saveSettings(const http::Request& r, const ProjectSettingsSaver& projects, const Project& p,
                  const std::string& description, domain::visibility::Visibility visibility,
                  const std::optional<std::string>& image) {
  errors::Try(
      [&] { projects.SaveSettings(p.ID(), description, visibility, image); },
      [&](std::exception_ptr cause) {
        return errors::ConstructStd(500, "Couldn't update project.",
                                    errors::WithIssueTrackerLink("We are sorry but we were unable to update the "
                                                                 "project as you requested.If you believe this is a "
                                                                 "bug please contact us via our "),
                                    &r)
            .WithLog("Unable to update project")
            .WithStackTrace(1)
            .WithCause(cause)
            .WithRequestDump(r);
      });
}

// One truth value of a row of the matrix; null or any other JSON type fails.
struct flagValue {
  bool set = false;
};
// The hook by which jsonform reads one element of a row.
void ReadJSON(const jsonform::Node& n, flagValue& f) { f.set = n.Bool(); }

// Two parallel lists: Permissions[i] is the row of Names[i]. The type does not enforce this;
// readRoles does, and the code after it relies on it.
struct roleInput {
  std::vector<std::string> Names;
  std::vector<std::vector<flagValue>> Permissions;

  // Ties each JSON key to its field. Self is a template parameter so that one function can serve
  // const and mutable objects.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Names", s.Names);
    v("Permissions", s.Permissions);
  }
};

// The message is for the user, the log text for the log. It never returns, so the code after a
// call may rely on the refused condition being absent.
[[noreturn]] void refuseRoles(const http::Request& r, std::string_view message, std::string_view log,
                              const std::exception* cause = nullptr) {
  auto answer = errors::ConstructStd(400, "Couldn't save roles.", message, &r).WithLog(log).WithStackTrace(1);
  if (cause != nullptr) answer.WithCause(*cause);
  throw answer.WithRequestDump(r).Finish();
}

// The body, refused unless every name pairs with one full row.
roleInput readRoles(const http::Request& r) {
  roleInput in;
  try {
    in = jsonform::Read<roleInput>(r.Body());
  } catch (const jsonform::Error& e) {
    refuseRoles(r,
                errors::WithIssueTrackerLink("We were unable to decode the change to roles send in your request. This "
                                             "ist most likely a bug. If you want please contact us via our "),
                "Couldn't read labels from request.", &e);
  }
  // This must come before the loop, which indexes Permissions by positions in Names. Three names
  // with two rows would read past the end.
  if (in.Permissions.size() != in.Names.size()) {
    refuseRoles(r, "Every role needs one row of permissions.",
                "The client sent " + std::to_string(in.Names.size()) + " role names and " +
                    std::to_string(in.Permissions.size()) + " rows of permissions.");
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < in.Names.size(); ++i) {
    const std::string& name = in.Names[i];
    // The name is the client's own text, so it is quoted before it goes into a log line.
    const std::string quoted = platform::text::Quote(name);
    // rowPermissions later reads one value for each column without checking the length, so a
    // shorter row would be read past its end.
    if (in.Permissions[i].size() != kRoleMatrixColumns.size()) {
      refuseRoles(r, "Every role needs one value for each of the 16 permissions.",
                  "The row of the role " + quoted + " holds " + std::to_string(in.Permissions[i].size()) + " values.");
    }
    if (name.empty()) refuseRoles(r, "Every role needs a name.", "The client sent a role without a name.");
    // The limit counts bytes, not characters: 22 characters of three bytes each make 66 and are
    // refused, 21 make 63 and pass.
    if (name.size() > domain::project::kMaxRoleNameBytes) {
      refuseRoles(r, "A role name can be at most 64 bytes long.", "The role name " + quoted + " is too long.");
    }
    // insert reports false for a name already seen. Without this refusal the later of two rows
    // would silently win.
    if (!seen.insert(name).second) {
      refuseRoles(r, "Each role can be named only once.", "The role name " + quoted + " was sent twice.");
    }
  }
  return in;
}

// Value i goes to the flag that column i points to, so the order of kRoleMatrixColumns is part of
// the request format: reordering it changes what clients' rows mean.
Permissions rowPermissions(const std::vector<flagValue>& row) {
  Permissions p;
  for (std::size_t i = 0; i < kRoleMatrixColumns.size(); ++i) p.*kRoleMatrixColumns[i].flag = row[i].set;
  return p;
}

// The flags that after has and before lacks.
Permissions added(const Permissions& before, const Permissions& after) {
  Permissions out;
  // With before {A, B} and after {B, C} the result is {C}: kept and withdrawn flags are left out.
  for (const domain::project::Flag f : domain::project::kFlags) out.*f = after.*f && !(before.*f);
  return out;
}

}  // namespace

http::Handler ProjectPost(ProjectSettingsStores stores) {
  return [projects = std::move(stores.Projects), images = std::move(stores.Images)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.Project) throw e.Err();
    // Needs the project, hence after the check above. The user may be null for a visitor, which is
    // why a plain pointer is passed.
    Actor(*e.Project, e.User.get(), r).RequireOwnerOr(&Permissions::EditProject);
    const std::string description = r.FormValue("inputProjectDesc").value_or("");
    RefuseLongText(r, "The project description", description);
    const auto visibility = domain::visibility::StringToVis(r.FormValue("optionsProjectVisibility").value_or(""));
    if (!visibility) throw InvalidVisibility();
    // Comes after the other fields are checked because it may write a file: a description that is
    // too long or an invalid visibility is refused before anything reaches the disk.
    const std::optional<std::string> image = newImage(r, *images, *e.Project);
    saveSettings(r, *projects, *e.Project, description, *visibility, image);
    // Headers have to be set before WriteHeader sends the status.
    httputil::SetHeaderValue(w, "newName", e.Project->Name);
    w.WriteHeader(200);
  };
}

http::Handler ProjectRolesPut(std::shared_ptr<const ProjectAccessUpdater> projects) {
  return [projects = std::move(projects)](http::Answer& w, http::Request& r) {
    const ContextEntities e =
        StartAccessWrite(r, [](const Actor& a) { a.RequireOwnerOr(&Permissions::EditPermissions); });
    RequireJSONBody(r);
    // The whole body is read and checked before the change starts, so a malformed last row cannot
    // leave earlier roles altered.
    const roleInput in = readRoles(r);
    ChangeAccess(*projects, e, r, [&](Project& p, const Actor& actor) {
      // Asked again for the project being changed, as the first check saw only the request's copy.
      actor.RequireOwnerOr(&Permissions::EditPermissions);
      for (std::size_t i = 0; i < in.Names.size(); ++i) {
        const RoleName name(in.Names[i]);
        const Permissions wanted = rowPermissions(in.Permissions[i]);
        const auto stored = p.Roles().find(name);
        // A role the project lacks counts as having no flags, so each flag wanted for it is one to
        // be granted. The flags are copied, so they stay as they were when the role is replaced
        // below.
        const Permissions before = stored != p.Roles().end() ? stored->second.Permissions : Permissions{};
        // A row that equals the stored role skips this check, so a client may send the full matrix
        // back, including roles the actor may not change, as long as those rows are untouched.
        if (stored == p.Roles().end() || before != wanted) actor.CheckMayChange(name);
        // Only flags the row adds need the right to grant them. Going from {A, B} to {A} passes an
        // empty set here; withdrawing B is covered by the check above.
        actor.CheckGrant(added(before, wanted));
        // Replaces an existing role or creates a new one. Roles the body does not name are never
        // visited and stay.
        p.EditRoles().insert_or_assign(name, Role{name, wanted});
      }
    });
    w.WriteHeader(200);
  };
}

}  // namespace vrn::web::handler::update
