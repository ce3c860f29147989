#pragma once
// What the filters do with a fault: the answers they share (the handlers'
// refusals of a visitor take the sign-in mark too), the store calls whose
// failure they answer themselves, and the texts of identifiers and entries
// in their log lines.

#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "domain/id/id.h"
#include "platform/abort/abort.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::middleware {

// The header of an error answer to a request that came without a signed-in
// user, where signing in might change the answer: a page that its user
// opened while signed in learns from it that the session has ended (the
// server restarted, or the user signed out elsewhere), so that it can offer
// to sign in again and send the request anew rather than show the refusal.
// The status and the body stay those of the refusal.
inline constexpr std::string_view kSignInNeededHeader = "signInNeeded";

// The answer, with "signInNeeded: true" when the request has no signed-in
// user in its context.
errors::HandlerErrorConstructor MarkSignInNeeded(errors::HandlerErrorConstructor answer,
                                                 const platform::http::Request& r);

// 403 "Unauthorized": the answer to every refused permission, marked
// with MarkSignInNeeded; the handlers refuse with it too.
errors::HandlerError Unauthorized(const platform::http::Request& r);

// The route parameter of that name. When the router gave none (a loader on a
// route without the parameter), answers 500 "We couldn't handle your
// request." naming loc, the line that asked, and gives nullopt.
std::optional<std::string> RouteParam(platform::http::Answer& w, const platform::http::Request& r,
                                      std::string_view name,
                                      std::source_location loc = std::source_location::current());

// Answers 500 "We are sorry :/" with the log text, loc (the line that found
// the fault) and the cause, when there is one.
void RespondInternalError(platform::http::Answer& w, const platform::http::Request& r, std::string_view log,
                          std::exception_ptr cause, std::source_location loc = std::source_location::current());

// Runs a store call; a failure comes back in `failure` with a default result.
// An abort is a programming error and passes on to the router.
template <class R, class F>
R Attempt(F&& call, std::exception_ptr& failure) {
  try {
    return call();
  } catch (const platform::abort::Abort&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
    return R{};
  }
}

// The plain forms of identifiers in log texts: "{owner project}" and
// "{{owner project} test isCase}".
std::string PlainForm(const domain::id::ProjectID& id);
std::string PlainForm(const domain::id::TestID& id);

// What stands in an entry that holds no object: "none" when the key has no
// entry, "null" when it holds an empty reference.
template <class Entry>
std::string EntryText(const Entry* entry) {
  return entry == nullptr ? "none" : "null";
}

}  // namespace vrn::web::middleware
