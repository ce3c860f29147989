#include "web/handler/deletion/tests.h"

#include <string>
#include <utility>

#include "platform/http/redirect.h"
#include "platform/sanitize/escape.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"

namespace vrn::web::handler::deletion {

namespace http = platform::http;
using domain::project::Permissions;

namespace {

// The 409 of a case that test sequences keep, naming them.
[[noreturn]] void refuseHeldCase(const http::Request& r, const CaseHeldError& e) {
  std::string names;
  for (const std::string& name : e.Sequences()) {
    if (!names.empty()) names += ", ";
    names += "\u201c" + platform::sanitize::Escape(name) + "\u201d";
  }
  throw errors::ConstructStd(409, "Test case in use",
                             "The test case can't be deleted, as the test sequences " + names +
                                 " keep it in their stored versions or protocols. Delete these test sequences "
                                 "first: a sequence from which the case is removed still keeps it in its older "
                                 "versions.",
                             &r)
      .WithLog("Couldn't delete the test case.")
      .WithStackTrace(1)
      .WithCause(e)
      .Finish();
}

// Runs the store's delete; a test that went meanwhile is the 404.
template <class Delete>
void deleteTest(const http::Request& r, const std::string& noun, Delete&& del) {
  try {
    del();
  } catch (const CaseHeldError& e) {
    refuseHeldCase(r, e);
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
