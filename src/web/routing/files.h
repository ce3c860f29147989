#pragma once
// The file routes of the outer router: the static files, the favicon and
// the image and upload files of the projects.

#include <filesystem>
#include <memory>
#include <string>

#include "domain/id/id.h"
#include "platform/http/handler.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::routing {

// The files of the projects below root, each in the folder
// <Escape(owner)>/<Escape(project)>/ that storeuploads writes, served under
// prefix (such as "/data/projects/"). Runs after the Auth filter: only a user
// who may display the project that the path names gets a file; any other
// request, a path that names no project, and one with an empty, "." or ".."
// segment get the 404 page. A file is served only from inside its project's
// own folder, links resolved. Files go out with "Content-Security-Policy:
// sandbox" and "X-Content-Type-Options: nosniff", and as attachments unless
// they are PNG, JPEG, GIF or WebP images, so that an uploaded page never
// runs script on this site. Every answer but those for a public project
// carries "Cache-Control: no-store" and "Vary: Cookie"; a public project's
// files keep their caching, whoever asks, as the static files do.
platform::http::Handler ProjectFiles(std::filesystem::path root, std::string prefix,
                                     std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
                                     std::shared_ptr<const middleware::ProjectStore> projects);

}  // namespace vrn::web::routing
