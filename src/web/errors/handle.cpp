/*
 * Turns an exception that ended a request into its HTTP answer. Both Handle overloads sort it the
 * same way: a HandlerError is sent as it was built, a failure whose kind is not Internal goes
 * through answerKnown, and the rest become a 500 page whose log holds the location, the cause and
 * the request. These paths end in Respond, which logs first and then writes headers, status and
 * body. The error pages are rendered by ConstructStd.
 */
#include "failure/failure.h"
#include "platform/abort/abort.h"
#include "platform/log/log.h"
#include "platform/tmpl/value.h"
#include "web/errors/errors.h"
#include "web/errors/failure_answers.h"
#include "web/httputil/httputil.h"
#include "web/templates/templates.h"

namespace vrn::web::errors {

namespace http = platform::http;
namespace tmpl = platform::tmpl;

HandlerErrorConstructor ConstructStd(int status, std::string_view title, std::string_view message,
                                     const http::Request* r) {
  auto builder = Construct(status);
  // The null test comes first because IsFragmentRequest needs a request. A GET of /explore gets
  // the full page; /explore?fragment=true and a null r get the modal.
  const char* page = r == nullptr || httputil::IsFragmentRequest(*r) ? "modal/error" : "error";
  const tmpl::Set set = templates::Load(page).Get();
  // Markup in the title is escaped, but the message goes into the page as HTML so that it can
  // carry links. Callers must escape foreign text before they put it into message.
  const tmpl::Map data{
      {"Title", tmpl::Value::Ref(title)},
      {"Message", tmpl::Value::RefHTML(message)},
      {"StatusCode", tmpl::Value(status)},
  };
  try {
    builder.WriteToBody([&](std::string& body) { set.Execute(set.Name(), tmpl::Value::Ref(data), body); });
  } catch (const tmpl::Error& e) {
    platform::abort::Throw(
        fmt::format("Couldn't execute error template \n{}\nCaused by:\n{}", set.DebugString(), e.what()));
  }
  return builder;
}

void LoadErrorPages() {
  // This request carries no fragment mark and so renders the full page, the null one the modal.
  // Both templates are thus executed once, and one that fails does so here.
  const http::Request page("GET", "/");
  static_cast<void>(ConstructStd(500, "", "", &page));
  static_cast<void>(ConstructStd(500, "", "", nullptr));
}

HandlerErrorConstructor ConstructWithStackTrace(int status, std::string_view log, std::source_location loc) {
  // Depth 2 selects loc, the place the caller passed in. The log must not be empty, since
  // WithStackTrace aborts without one.
  return Construct(status).WithLog(log).WithStackTrace(2, loc);
}

HandlerErrorConstructor ConstructFailurePage(const http::Request& r) {
  return ConstructStd(
      500, "Not yet recognized error!",
      WithIssueTrackerLink("We are sorry, but we don't have more information for the error that "
                           "occurred. This is most likely a bug. If you want please contact us via our "),
      &r);
}

namespace {

// The generic answer to an exception that is no handler error, up to its cause.
HandlerErrorConstructor unknownError(const http::Request& r, std::source_location loc) {
  return ConstructFailurePage(r).WithLog("An unknown error occurred.").WithStackTrace(2, loc);
}

// The log line of a failure whose kind we know: none of them is a bug.
const char* logLineOf(failure::Kind kind) {
  // Both callers of answerKnown have sorted out Internal before, so the default line does not
  // describe it.
  switch (kind) {
    case failure::Kind::OutOfSpace: return "The server is out of storage space.";
    case failure::Kind::Busy: return "The database stayed locked by other writers.";
    case failure::Kind::Invalid: return "The store could not take what the client sent.";
    case failure::Kind::Full: return "The write would take its object beyond a limit of what it holds.";
    default: return "The write met what another request had changed meanwhile.";
  }
}

// A failure of a known kind gets its own answer; a full disk also tells
// the log which request it was.
void answerKnown(const std::exception& err, http::Answer& w, const http::Request& r) {
  const failure::Failure failure = failure::FailureOf(err);
  auto answer = AnswerTo(failure, &r).WithLog(logLineOf(failure.kind())).WithCause(err);
  // The returned builder can be dropped: it shares its log buffer with answer, so the dump is in
  // there too.
  if (failure.kind() == failure::Kind::OutOfSpace) answer.WithRequestDump(r);
  answer.Respond(w);
}

}  // namespace

void Handle(const std::exception& err, http::Answer& w, const http::Request& r, std::source_location loc) {
  if (const auto* handlerError = dynamic_cast<const HandlerError*>(&err)) return Respond(*handlerError, w);
  if (failure::KindOf(err) != failure::Kind::Internal) return answerKnown(err, w, r);
  unknownError(r, loc).WithCause(err).WithRequestDump(r).Respond(w);
}

void Handle(std::exception_ptr err, http::Answer& w, const http::Request& r, std::source_location loc) {
  if (!err) return;
  // Rethrowing reveals the type behind the pointer. HandlerError is caught before its base
  // std::exception, or its own status and body would be lost.
  try {
    std::rethrow_exception(err);
  } catch (const HandlerError& handlerError) {
    Respond(handlerError, w);
  } catch (const std::exception& e) {
    if (failure::KindOf(e) != failure::Kind::Internal) return answerKnown(e, w, r);
    unknownError(r, loc).WithCause(err).WithRequestDump(r).Respond(w);
  } catch (...) {
    // A thrown int, for example, has no what(), so WithCause logs a fixed text as the cause.
    unknownError(r, loc).WithCause(err).WithRequestDump(r).Respond(w);
  }
}

void Respond(const HandlerError& err, http::Answer& w) {
  // Logging comes first, so the entry exists even if writing the answer throws.
  Log(err);
  for (const auto& [name, value] : err.Header().Fields()) w.Header().Set(name, value);
  w.WriteHeader(err.StatusCode());
  w.Write(err.Body());
}

void Log(const HandlerError& err) {
  // An error without a log text is answered but leaves no entry.
  if (err.Error().empty()) return;
  const std::string text = err.String();
  VRN_LOG_ERROR("{}", platform::log::Lines{text});
}

}  // namespace vrn::web::errors
