// Files that a tester adds to a run, such as screenshots of a failing step.

#include <string>
#include <utility>

#include "platform/jsonform/jsonform.h"
#include "store/storeuploads/storeuploads.h"
#include "web/errors/errors.h"
#include "web/handler/answers.h"
#include "web/handler/entities.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;

http::Handler Upload(std::string dataDir) {
  return [dataDir = std::move(dataDir)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.Project || !e.User) throw e.Err();
    if (!e.Project->GetPermissions(e.User.get()).Execute) throw UnauthorizedAccess(r);
    const std::string source = r.FormValue("uploadSrc").value_or("");
    const std::string name = r.FormValue("uploadName").value_or("");
    const store::storeuploads::ProjectRef project{dataDir, e.Project->Owner.Actor(), e.Project->Name, e.Project->Image};
    std::string path;
    try {
      path = store::storeuploads::WriteUploadToFile(source, name, project);
    } catch (const store::storeuploads::SourceError& bad) {
      refuseField(r, "uploadSrc", bad.what());
    }
    platform::jsonform::Writer json;
    json.String("/" + path);
    w.Header().Set("Content-Type", "application/json; charset=utf-8");
    w.Write(json.Text());
  };
}

}  // namespace vrn::web::handler::execution
