// Files that a tester adds to a run, such as screenshots of a failing step.

#include <memory>
#include <string>
#include <utility>

#include "platform/jsonform/jsonform.h"
#include "web/errors/errors.h"
#include "web/handler/answers.h"
#include "web/handler/entities.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;

http::Handler Upload(std::shared_ptr<const UploadWriter> uploads) {
  return [uploads = std::move(uploads)](http::Answer& w, http::Request& r) {
    const ContextEntities e = GetContextEntities(r);
    if (!e.Project || !e.User) throw e.Err();
    if (!e.Project->GetPermissions(e.User.get()).Execute) throw UnauthorizedAccess(r);
    const std::string source = r.FormValue("uploadSrc").value_or("");
    const std::string name = r.FormValue("uploadName").value_or("");
    std::string path;
    try {
      path = uploads->WriteUpload(source, name, *e.Project);
    } catch (const UnusableUploadError& bad) {
      refuseField(r, "uploadSrc", "it must be a file of at most 10 MiB, sent as a Base64 data URL", bad.what());
    }
    platform::jsonform::Writer json;
    json.String("/" + path);
    w.Header().Set("Content-Type", "application/json; charset=utf-8");
    w.Write(json.Text());
  };
}

}  // namespace vrn::web::handler::execution
