#include "web/routing/files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/fileserver/fileserver.h"
#include "store/storeuploads/storeuploads.h"
#include "web/middleware/keys.h"
#include "web/routing/router_answers.h"

namespace vrn::web::routing {

namespace http = platform::http;
using domain::id::ActorID;
using domain::id::ProjectID;

namespace {

// The segments of the path below the prefix; none when one of them is
// empty, "." or "..", since the file server would skip or refuse those and
// so read another folder than the one whose project was checked.
std::optional<std::vector<std::string_view>> segments(std::string_view rest) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    out.push_back(segment);
    if (slash == std::string_view::npos) return out;
    rest = rest.substr(slash + 1);
  }
}

// The name whose folder the element is; none for an element that is not
// exactly the folder of a name, so that the folder read is the one checked.
std::optional<std::string> nameOf(std::string_view element) {
  auto name = store::storeuploads::Unescape(element);
  if (!name || store::storeuploads::Escape(*name) != element) return std::nullopt;
  return name;
}

// A path below the prefix split into the project whose folder it goes
// into and the file's path inside that folder.
struct FileInProject {
  ProjectID project;
  std::string folder;   // "<owner>/<project>" as the path names them
  std::string_view file;
};

std::optional<FileInProject> fileOf(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view below = path.substr(prefix.size());
  const auto parts = segments(below);
  if (!parts || parts->size() < 3) return std::nullopt;
  const auto owner = nameOf((*parts)[0]);
  const auto project = nameOf((*parts)[1]);
  if (!owner || !project) return std::nullopt;
  const std::size_t folderSize = (*parts)[0].size() + 1 + (*parts)[1].size();
  return FileInProject{ProjectID(ActorID(*owner), *project), std::string(below.substr(0, folderSize)),
                       below.substr(folderSize + 1)};
}

platform::fileserver::Options projectFileOptions() {
  return {
      .headers = {{"Content-Security-Policy", "sandbox"}, {"X-Content-Type-Options", "nosniff"}},
      .inlineTypes = {"image/png", "image/jpeg", "image/gif", "image/webp"},
  };
}

// Only a public project's files go to everyone alike, like the static
// files; any other answer of the route depends on who asks, refusals
// included (they must read like those for a project that does not exist),
// so no cache may keep it: neither a shared one, to hand it to someone
// else, nor the browser's, to show it after its user signed out.
void keepPrivate(http::Answer& w) {
  w.Header().Set("Cache-Control", "no-store");
  w.Header().Set("Vary", "Cookie");
}

}  // namespace

http::Handler ProjectFiles(std::filesystem::path root, std::string prefix,
                           std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
                           std::shared_ptr<const middleware::ProjectStore> projects) {
  return [root = std::move(root), prefix = std::move(prefix), owners = std::move(owners),
          projects = std::move(projects), options = projectFileOptions()](http::Answer& w, http::Request& r) {
    const auto file = fileOf(r.Path(), prefix);
    // The owner is asked first: the project store takes an unknown owner for an error.
    const middleware::UserEntry* user = r.Value(middleware::UserKey());
    const domain::user::User* viewer = user ? user->get() : nullptr;
    const auto project = file && owners->Exists(ActorID(file->project.Owner())) ? projects->Load(file->project, viewer)
                                                                                 : std::nullopt;
    if (!project || project->Visibility != domain::visibility::Public) keepPrivate(w);
    if (!project || !project->GetPermissions(viewer).DisplayProject) return notFound(w, r);
    // The project's own folder is the root, so that no link inside it can
    // reach the files of another project.
    platform::fileserver::Serve(root / file->folder, file->file, options, w, r);
  };
}

}  // namespace vrn::web::routing
