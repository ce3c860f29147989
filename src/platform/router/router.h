#pragma once
// A tree router. Routes are registered by method and path before the router
// serves and are only read afterwards, so serving takes no lock.
//
// Path segments are fixed texts, parameters ":name" (one segment, never
// empty) and a final "*" (the rest of the path, under the name "*"). A fixed
// segment is tried before a parameter and a parameter before a catch-all;
// when a branch has no route for the request's method, the next one is
// tried. HEAD is served by the GET route of a path without a HEAD route.
//
// Matching uses the request's decoded path; parameter values are
// percent-decoded once more (a value that does not decode stays as it is).
// The outcome, in this order:
//   - no route for the path: if the cleaned path ("//", ".", "..") has one,
//     301 to it with the query, else the not-found handler;
//   - a route for the path but not for the method: the method-not-allowed
//     handler;
//   - the path differs from its registration in the trailing slash: 301 to
//     the registered form with the query (never for "/" or a catch-all);
//   - otherwise the route's handler, with the parameters set on the request.
// Redirect targets are built from the path's segments escaped anew, so that
// none can point to another site. An exception out of a handler (or of the
// not-found and method-not-allowed handlers) goes to the failure handler,
// with everything written so far dropped.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/handler.h"
#include "platform/router/chain.h"

namespace vrn::platform::router {

// What a failing handler threw.
struct Failure {
  std::exception_ptr error;
  std::string message;  // the exception's text
  // The call stack where it was thrown for an abort::Abort; for any other
  // exception the stack where the router caught it, which is all that is left.
  std::string stack;
};

using MethodNotAllowedHandler =
    std::function<void(http::Answer&, http::Request&, const std::vector<std::string>& allowed)>;
using FailureHandler = std::function<void(http::Answer&, http::Request&, const Failure&)>;

// Routes below a path prefix, each run behind the group's chain.
class RouteGroup {
 public:
  // A group below this one: the prefixes are joined and the chain extended.
  RouteGroup Group(std::string_view prefix, const Chain& chain = {}) const;

  // Registers the handler for the method on the prefix followed by path. The
  // path is empty (the prefix itself) or begins with '/'. Aborts on a
  // malformed path ("Path %s must start with slash") and on a method that the
  // path already has ("%s already handles %s": the path, then the method).
  void Handle(std::string_view method, std::string_view path, http::Handler handler) const;
  void Get(std::string_view path, http::Handler handler) const;
  void Post(std::string_view path, http::Handler handler) const;
  void Put(std::string_view path, http::Handler handler) const;
  void Patch(std::string_view path, http::Handler handler) const;
  void Delete(std::string_view path, http::Handler handler) const;

 protected:
  RouteGroup(std::shared_ptr<class Tree> tree, std::string prefix, Chain chain);
  std::shared_ptr<class Tree> tree_;
  std::string prefix_;
  Chain chain_;
};

// A handle: copies share the same routes, so a router can be the last step
// of another router's chain. As a group it has no prefix and no filters.
class Router : public RouteGroup {
 public:
  // Without handlers of their own, the answers are plain texts: "404 page not
  // found", "Method Not Allowed", and for a failure "Internal Server Error"
  // with the failure logged.
  Router();

  void SetNotFound(http::Handler handler) const;
  void SetMethodNotAllowed(MethodNotAllowedHandler handler) const;
  void SetFailure(FailureHandler handler) const;

  // Serves one request.
  void operator()(http::Answer& answer, http::Request& request) const;
};

}  // namespace vrn::platform::router
