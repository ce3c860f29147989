/*
 * Registers handlers in a shared Tree and answers requests from it. A RouteGroup joins its prefix
 * to the path and wraps the handler in its chain before adding it to the tree, so serving needs no
 * knowledge of groups. For a request, Router's call operator has serveMatch look up the method and
 * path and then run the route, redirect, or call one of the tree's fallback handlers. Whatever is
 * thrown on the way is turned into a Failure and given to the failure handler. Handlers are set on
 * the same Tree that all copies use, so they belong before serving starts.
 */
#include "platform/router/router.h"

#include "platform/abort/abort.h"
#include "platform/http/escape.h"
#include "platform/http/redirect.h"
#include "platform/log/log.h"
#include "platform/router/tree.h"

namespace vrn::platform::router {
namespace {

// An absolute path with every segment escaped anew, and the query; leading
// slashes are folded into one so that the target stays on this site.
std::string location(std::string_view decodedPath, std::string_view rawQuery) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= decodedPath.size()) {
    const std::size_t slash = decodedPath.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? decodedPath.size() : slash;
    // Escaping segment by segment leaves the slashes between them as separators.
    out += http::EscapeSegment(decodedPath.substr(pos, end - pos));
    if (slash == std::string_view::npos) break;
    out += '/';
    pos = slash + 1;
  }
  const std::size_t firstNonSlash = out.find_first_not_of('/');
  // A target beginning with two slashes would be read by a browser as another host. "//a/b"
  // becomes "/a/b", a path without a leading slash gains one, and an empty path or one of slashes
  // only becomes "/".
  out.replace(0, firstNonSlash == std::string::npos ? out.size() : firstNonSlash, "/");
  if (!rawQuery.empty()) {
    out += '?';
    out += rawQuery;
  }
  return out;
}

// A parameter value decoded once more; one that does not decode stays as it is.
std::string decoded(std::string_view raw) {
  if (raw.find('%') == std::string_view::npos) return std::string(raw);
  auto value = http::Unescape(raw);
  return value ? std::move(*value) : std::string(raw);
}

void moved(http::Answer& a, const http::Request& r, std::string_view decodedPath) {
  http::Redirect(a, r, location(decodedPath, r.RawQuery()), 301);
}

// Rethrows the exception to learn its type, as an exception_ptr cannot be inspected directly. An
// Abort brings the stack of its origin; for the others the stack is captured here.
Failure failureOf(std::exception_ptr e) {
  Failure f{e, "", ""};
  try {
    std::rethrow_exception(e);
  } catch (const abort::Abort& a) {
    f.message = a.Message();
    f.stack = a.StackTrace();
  } catch (const std::exception& x) {
    f.message = x.what();
    f.stack = abort::CaptureStack(1);
  } catch (...) {
    f.message = "an exception that is no std::exception";
    f.stack = abort::CaptureStack(1);
  }
  return f;
}

void serveMatch(const Tree& tree, http::Answer& a, http::Request& r) {
  const std::string& path = r.Path();
  const Match m = tree.Find(r.Method(), path);
  if (m.route) {
    // "/" has no form without the slash, and a catch-all takes the rest of the path as it comes,
    // so neither is redirected.
    const bool fixedSlash = path == "/" || m.node->isCatchAll;
    if (!fixedSlash && m.node->slash != m.trailingSlash) {
      // If the route was registered with a slash, "/a" goes to "/a/"; if without, "/a/" goes to
      // "/a". The redirect comes before the parameters are set and the handler runs.
      return moved(a, r, m.node->slash ? path + "/" : path.substr(0, path.size() - 1));
    }
    std::vector<std::pair<std::string, std::string>> params;
    params.reserve(m.valueCount);
    // Names and values are paired by position: the first value found in the path belongs to the
    // route's first parameter.
    for (std::size_t i = 0; i < m.valueCount; ++i) params.emplace_back(m.route->paramNames[i], decoded(m.values[i]));
    r.SetParams(std::move(params));
    return m.route->handler(a, r);
  }
  // The path is known but has no route for this method, so the methods it does have are passed on.
  if (m.pathNode) {
    std::vector<std::string> allowed;
    for (const auto& [method, route] : m.pathNode->routes) allowed.push_back(method);
    return tree.methodNotAllowed(a, r, allowed);
  }
  const std::string cleaned = http::CleanPath(path);
  // Tests pathNode rather than route, so a path known only for other methods redirects as well,
  // and the method is judged when the client asks again. Comparing with path first keeps a clean
  // path from being redirected to itself.
  if (cleaned != path && tree.Find(r.Method(), cleaned).pathNode) return moved(a, r, cleaned);
  tree.notFound(a, r);
}

}  // namespace

RouteGroup::RouteGroup(std::shared_ptr<Tree> tree, std::string prefix, Chain chain)
    : tree_(std::move(tree)), prefix_(std::move(prefix)), chain_(std::move(chain)) {}

RouteGroup RouteGroup::Group(std::string_view prefix, const Chain& chain) const {
  if (!prefix.empty() && prefix.front() != '/') abort::Throw(fmt::format("Path {} must start with slash", prefix));
  // The new group uses the same tree, so its routes are served by the router it came from. Its
  // filters run after those of this group: Group("/a") followed by Group("/b") gives the prefix
  // "/a/b".
  return RouteGroup(tree_, prefix_ + std::string(prefix), chain_.Extend(chain));
}

void RouteGroup::Handle(std::string_view method, std::string_view path, http::Handler handler) const {
  if (!path.empty() && path.front() != '/') abort::Throw(fmt::format("Path {} must start with slash", path));
  // The chain is bound to the handler at registration, so filters run only for a matched route,
  // not for redirects or for the not-found and method-not-allowed answers.
  tree_->Add(method, prefix_ + std::string(path), chain_.Then(std::move(handler)));
}

void RouteGroup::Get(std::string_view path, http::Handler h) const { Handle("GET", path, std::move(h)); }
void RouteGroup::Post(std::string_view path, http::Handler h) const { Handle("POST", path, std::move(h)); }
void RouteGroup::Put(std::string_view path, http::Handler h) const { Handle("PUT", path, std::move(h)); }
void RouteGroup::Patch(std::string_view path, http::Handler h) const { Handle("PATCH", path, std::move(h)); }
void RouteGroup::Delete(std::string_view path, http::Handler h) const { Handle("DELETE", path, std::move(h)); }

// The three handlers are filled in at once because serving calls them without checking whether
// they are set.
Router::Router() : RouteGroup(std::make_shared<Tree>(), "", Chain()) {
  tree_->notFound = [](http::Answer& a, http::Request&) { http::WriteError(a, 404, "404 page not found"); };
  tree_->methodNotAllowed = [](http::Answer& a, http::Request&, const std::vector<std::string>&) {
    http::WriteError(a, 405, "Method Not Allowed");
  };
  tree_->failure = [](http::Answer& a, http::Request& r, const Failure& f) {
    VRN_LOG_ERROR("panic serving {} {}: {}\n{}", r.Method(), r.Target(), f.message, platform::log::Lines{f.stack});
    http::WriteError(a, 500, "Internal Server Error");
  };
}

// The setters can be const because they change the shared tree, not the handle; every copy of the
// router sees the new handler.
void Router::SetNotFound(http::Handler handler) const { tree_->notFound = std::move(handler); }
void Router::SetMethodNotAllowed(MethodNotAllowedHandler handler) const {
  tree_->methodNotAllowed = std::move(handler);
}
void Router::SetFailure(FailureHandler handler) const { tree_->failure = std::move(handler); }

void Router::operator()(http::Answer& answer, http::Request& request) const {
  // Reading first spares later requests a write to a flag that all serving threads share.
  if (!tree_->serving.load(std::memory_order_relaxed)) tree_->serving.store(true, std::memory_order_relaxed);
  try {
    serveMatch(*tree_, answer, request);
  } catch (...) {
    // Reset comes first so that the failure handler starts from an empty answer instead of adding
    // to a half-written one. An exception from the failure handler itself passes on to the caller.
    answer.Reset();
    tree_->failure(answer, request, failureOf(std::current_exception()));
  }
}

}  // namespace vrn::platform::router
