#include "web/routing/files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/user/user.h"
#include "platform/fileserver/fileserver.h"
#include "store/storeuploads/storeuploads.h"
#include "web/middleware/keys.h"
#include "web/routing/answers.h"

namespace vrn::web::routing {

namespace http = platform::http;
using domain::id::ActorID;
using domain::id::ProjectID;

namespace {

constexpr std::string_view kPrefix = "/data/projects/";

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

// The project that the path's first two segments name, when the path goes
// on below its folder.
std::optional<ProjectID> projectOf(std::string_view path) {
  if (!path.starts_with(kPrefix)) return std::nullopt;
  const auto parts = segments(path.substr(kPrefix.size()));
  if (!parts || parts->size() < 3) return std::nullopt;
  const auto owner = nameOf((*parts)[0]);
  const auto project = nameOf((*parts)[1]);
  if (!owner || !project) return std::nullopt;
  return ProjectID(ActorID(*owner), *project);
}

platform::fileserver::Options projectFileOptions() {
  return {
      .headers = {{"Content-Security-Policy", "sandbox"}, {"X-Content-Type-Options", "nosniff"}},
      .inlineTypes = {"image/png", "image/jpeg", "image/gif", "image/webp"},
  };
}

}  // namespace

http::Handler ProjectFiles(std::filesystem::path root, std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
                           std::shared_ptr<const middleware::ProjectStore> projects) {
  auto files = platform::fileserver::Files(std::move(root), std::string(kPrefix), projectFileOptions());
  return [owners = std::move(owners), projects = std::move(projects), files = std::move(files)](http::Answer& w,
                                                                                                http::Request& r) {
    const auto id = projectOf(r.Path());
    // The owner is asked first: the project store takes an unknown owner for an error.
    const auto project = id && owners->Exists(ActorID(id->Owner())) ? projects->Get(*id) : std::nullopt;
    const middleware::UserEntry* user = r.Value(middleware::UserKey());
    const domain::user::User* viewer = user ? user->get() : nullptr;
    if (!project || !project->GetPermissions(viewer).DisplayProject) return notFound(w, r);
    files(w, r);
  };
}

}  // namespace vrn::web::routing
