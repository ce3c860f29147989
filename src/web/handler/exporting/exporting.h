#pragma once
// The download of a whole project as one JSON file, which the project import
// (ProjectPost of creation) reads back.

#include <memory>

#include "platform/http/handler.h"
#include "ports/projects.h"

namespace vrn::web::handler::exporting {

// POST P/settings/project/export, for whoever may display the project (a
// visitor of a public project too, else 403): the project file of
// json::EncodeProjectFile, the project without its token, with every case
// that has a version and every sequence, each with all its versions, sorted
// by name. It comes as an attachment named after the project
// ("<name>-VRN_Project.json"), written as the store reads it, all of one
// read transaction (see ports::ProjectFileReader), and sent once read. A
// failing read fails the export with the error page: no file stands in for
// a project that could not be read.
platform::http::Handler ProjectJson(std::shared_ptr<const ports::ProjectFileReader> file);

}  // namespace vrn::web::handler::exporting
