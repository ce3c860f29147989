#include "web/handler/deletion/tests.h"

#include <string>
#include <utility>

#include "platform/http/redirect.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"

namespace vrn::web::handler::deletion {

namespace http = platform::http;
using domain::project::Permissions;

namespace {

// The project's own path, as a fragment. The router serves a test's address
// in its form with the trailing slash.
void deleted(http::Answer& w, const http::Request& r) { http::Redirect(w, r, "../..?fragment=true", 303); }

}  // namespace

http::Handler CaseDelete(std::shared_ptr<const TestCaseDeleter> cases) {
  return [cases = std::move(cases)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DeleteCase);
    if (!e.Case) throw e.Err();
    cases->Delete(*e.Case);
    deleted(w, r);
  };
}

http::Handler SequenceDelete(std::shared_ptr<const TestSequenceDeleter> sequences) {
  return [sequences = std::move(sequences)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DeleteSequence);
    if (!e.Sequence) throw e.Err();
    sequences->Delete(*e.Sequence);
    deleted(w, r);
  };
}

}  // namespace vrn::web::handler::deletion
