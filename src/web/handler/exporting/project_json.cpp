#include <utility>

#include "platform/http/disposition.h"
#include "web/handler/exporting/exporting.h"
#include "web/handler/handler.h"
#include "web/handler/json/records.h"

namespace vrn::web::handler::exporting {

namespace http = platform::http;

http::Handler ProjectJson(std::shared_ptr<const TestCaseLister> tcl, std::shared_ptr<const TestSequenceLister> tsl) {
  return [tcl = std::move(tcl), tsl = std::move(tsl)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &domain::project::Permissions::DisplayProject);
    json::ExportJsonProject file{*e.Project, tcl->List(e.Project->ID()), tsl->List(e.Project->ID())};
    file.Project.Token.clear();
    const std::string text = json::EncodeProjectFile(file);
    w.Header().Set("Content-Type", "application/json");
    w.Header().Set("Content-Disposition", http::AttachmentDisposition(e.Project->Name + "-VRN_Project.json"));
    w.Write(text);
  };
}

}  // namespace vrn::web::handler::exporting
