// Files that a tester adds to a run, such as screenshots of a failing step.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/http/escape.h"
#include "platform/jsonform/jsonform.h"
#include "web/errors/errors.h"
#include "web/handler/entities.h"
#include "web/handler/execution/execution.h"
#include "web/handler/execution/form.h"
#include "web/handler/shared_refusals.h"

namespace vrn::web::handler::execution {

namespace http = platform::http;

namespace {

// The address of a stored file's path, each segment percent-encoded: a name
// that holds '#', '?' or '%' would otherwise end the path or read as an
// escape. Pages use it as it is.
std::string addressOf(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out += '/';
    out += http::EscapeSegment(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

}  // namespace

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
    } catch (const failure::Failure& bad) {
      if (bad.kind() != failure::Kind::Invalid) throw;
      refuseField(r, "uploadSrc", "it must be a file of at most 10 MiB, sent as a Base64 data URL", bad.what());
    }
    platform::jsonform::Writer json;
    json.String(addressOf(path));
    w.Header().Set("Content-Type", "application/json; charset=utf-8");
    w.Write(json.Text());
  };
}

}  // namespace vrn::web::handler::execution
