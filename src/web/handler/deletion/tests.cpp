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

// Runs the store's delete; a test that went meanwhile is the 404.
template <class Delete>
void deleteTest(const http::Request& r, const std::string& noun, Delete&& del) {
  try {
    del();
  } catch (const NotFoundError& e) {
    throw errors::ConstructStd(404, "Test not found",
                               "The " + noun + " you wanted to delete doesn't exist anymore.", &r)
        .WithLog("Couldn't delete the " + noun + ".")
        .WithStackTrace(1)
        .WithCause(e)
        .Finish();
  }
}

// The project's own path, as a fragment. The router serves a test's address
// in its form with the trailing slash.
void deleted(http::Answer& w, const http::Request& r) { http::Redirect(w, r, "../..?fragment=true", 303); }

}  // namespace

http::Handler CaseDelete(std::shared_ptr<const TestCaseDeleter> cases) {
  return [cases = std::move(cases)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DeleteCase);
    if (!e.Case) throw e.Err();
    deleteTest(r, "test case", [&] { cases->Delete(*e.Case); });
    deleted(w, r);
  };
}

http::Handler SequenceDelete(std::shared_ptr<const TestSequenceDeleter> sequences) {
  return [sequences = std::move(sequences)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &Permissions::DeleteSequence);
    if (!e.Sequence) throw e.Err();
    deleteTest(r, "test sequence", [&] { sequences->Delete(*e.Sequence); });
    deleted(w, r);
  };
}

}  // namespace vrn::web::handler::deletion
