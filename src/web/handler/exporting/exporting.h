#pragma once
// The download of a whole project as one JSON file, which the project import
// (ProjectPost of creation) reads back.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/json/savers_and_streamers.h"

namespace vrn::web::handler::exporting {

// POST P/settings/project/export, for whoever may display the project (a
// visitor of a public project too, else 403): the project file of
// json::EncodeProjectFile, the project without its token, with every case
// that has a version and every sequence, each with all its versions, sorted
// by name. It comes as an attachment named after the project
// ("<name>-VRN_Project.json"), streamed as the stores read the tests. A
// failing read of the tests fails the export with the error page: no file
// stands in for a list that could not be read.
struct ExportStores {
  std::shared_ptr<const json::CaseStreamer> Cases;
  std::shared_ptr<const json::SequenceStreamer> Sequences;
};
platform::http::Handler ProjectJson(ExportStores stores);

}  // namespace vrn::web::handler::exporting
