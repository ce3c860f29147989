#pragma once
// The routers' own answers: redirects, the 404 and 405 pages and the page
// for a failure inside a filter or handler.

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/id/id.h"
#include "platform/http/handler.h"
#include "platform/router/router.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::routing {

// Redirects every request to target with status. A relative target is taken
// from the directory of the request's path with each segment escaped anew,
// so that no request path (such as "/\evil.example/") can point the answer
// to another site; "." and ".." are resolved.
platform::http::Handler redirect(std::string target, int status);
// redirect(target, 303).
platform::http::Handler defaultRedirect(std::string target);

// Registers the handler for GET, DELETE, POST, PUT and PATCH on the path.
void allMethods(const platform::router::RouteGroup& router, std::string_view path,
                const platform::http::Handler& handler);

// No route for the path: the 404 page.
void notFound(platform::http::Answer& w, platform::http::Request& r);
// A route for the path but not for the method: the 405 page, without a
// header that names the allowed methods.
void methodNotAllowed(platform::http::Answer& w, platform::http::Request& r, const std::vector<std::string>& methods);
// The inner router's 404 and 405 pages. A path below the project prefix
// ("/:container/:project/...") that has no route, or none for the method,
// still names a project: no loader runs for it, so its answer is marked
// private here as the Project loader marks those of the project's routes
// (middleware::NoStore) when its owner exists and the project is not
// public or not there, or cannot be read. The signed-in user's answers are
// marked already (middleware::PrivateAnswers), so only a visitor's path
// costs a look-up.
platform::http::Handler projectNotFound(std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
                                        std::shared_ptr<const middleware::ProjectStore> projects);
platform::router::MethodNotAllowedHandler projectMethodNotAllowed(
    std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
    std::shared_ptr<const middleware::ProjectStore> projects);

// A filter or handler threw. A HandlerError is the handler's answer: it is
// answered and logged by errors::Respond, as if the handler had sent it
// itself. A failure of a known kind (failure/failure.h) is answered by its
// kind through errors::Handle. Any other standard exception is logged as a
// recovered panic and answered through errors::Handle; an abort, or anything that is no
// standard exception, with the 500 page "An unexpected error occurred.".
// Those two also write the stack to standard error. The answer is marked
// private as the filters marked the one it replaces (MarkPrivate).
void panic(platform::http::Answer& w, platform::http::Request& r, const platform::router::Failure& caught);

}  // namespace vrn::web::routing
