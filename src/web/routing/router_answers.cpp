#include "web/routing/router_answers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "domain/visibility/visibility.h"
#include "failure/failure.h"
#include "platform/http/escape.h"
#include "platform/http/redirect.h"
#include "platform/log/log.h"
#include "web/errors/errors.h"
#include "web/middleware/filters.h"

namespace vrn::web::routing {

namespace http = platform::http;

namespace {

// Whether the target begins with a scheme ("https:"), before any '/', '?' or '#'.
bool namesScheme(std::string_view target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    if (c == ':') return i > 0;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// What a handler threw, sorted: an answer of its own, any other error (a
// standard exception), or neither (an abort or something stranger).
enum class Thrown { Answer, Error, Other };

Thrown kindOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const errors::HandlerError&) {
    return Thrown::Answer;
  } catch (const std::exception&) {
    return Thrown::Error;
  } catch (...) {
    return Thrown::Other;
  }
}

// The directory part of the request's path with every segment escaped anew
// and empty segments dropped: "/a b//c" gives "/a%20b/".
std::string escapedDirectory(const http::Request& r) {
  const std::string& path = r.Path();
  const std::size_t last = path.rfind('/');
  std::string out = "/";
  if (last == std::string::npos) return out;
  std::size_t pos = 0;
  while (pos < last) {
    const std::size_t slash = path.find('/', pos);
    const std::string segment = http::EscapeSegment(std::string_view(path).substr(pos, slash - pos));
    if (!segment.empty()) out += segment + "/";
    pos = slash + 1;
  }
  return out;
}

// The container and project that the router would take from the first two
// segments of the path, each decoded once more as its parameters are; none
// for a path of fewer segments, or an empty one among the two.
std::optional<domain::id::ProjectID> projectOfPath(std::string_view path) {
  std::array<std::string, 2> names;
  std::size_t pos = 1;
  for (std::string& name : names) {
    if (pos > path.size() || path[pos - 1] != '/') return std::nullopt;
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view raw = path.substr(pos, slash - pos);
    if (raw.empty()) return std::nullopt;
    auto decoded = raw.find('%') == std::string_view::npos ? std::nullopt : http::Unescape(raw);
    name = decoded ? std::move(*decoded) : std::string(raw);
    pos = slash + 1;
  }
  return domain::id::ProjectID(domain::id::ActorID(names[0]), names[1]);
}

// Marks a router's own answer for a visitor's path below a project that is
// not public, not there or not readable, as its routes' answers are.
void markAsItsProject(http::Answer& w, const http::Request& r, const domain::id::ActorExistenceChecker& owners,
                      const middleware::ProjectStore& projects) {
  if (w.Header().Get("Cache-Control")) return;
  const auto id = projectOfPath(r.Path());
  if (!id) return;
  try {
    // The project store takes an unknown owner for an error.
    if (!owners.Exists(domain::id::ActorID(id->Owner()))) return;
    const auto project = projects.Load(*id, nullptr);
    if (!project || project->Visibility != domain::visibility::Public) middleware::NoStore(w);
  } catch (const std::exception&) {
    middleware::NoStore(w);  // the 404 stays a 404
  }
}

}  // namespace

http::Handler redirect(std::string target, int status) {
  return [target = std::move(target), status](http::Answer& w, http::Request& r) {
    const bool relative = !target.starts_with('/') && !namesScheme(target);
    http::Redirect(w, r, relative ? escapedDirectory(r) + target : target, status);
  };
}

http::Handler defaultRedirect(std::string target) { return redirect(std::move(target), 303); }

void allMethods(const platform::router::RouteGroup& router, std::string_view path, const http::Handler& handler) {
  for (const char* method : {"GET", "DELETE", "POST", "PUT", "PATCH"}) router.Handle(method, path, handler);
}

void notFound(http::Answer& w, http::Request& r) {
  errors::ConstructStd(404, "The page you requested doesn't exist.",
                       errors::WithIssueTrackerLink("We are sorry, but we were unable to resolve the page you "
                                                    "requested. If you believe this is a bug please contact us via our "),
                       &r)
      .Respond(w);
}

void methodNotAllowed(http::Answer& w, http::Request& r, const std::vector<std::string>&) {
  errors::ConstructStd(405, "Method not allowed.",
                       errors::WithIssueTrackerLink("It seems the request you send used an unsupported method. If you "
                                                    "believe this is a bug please contact us via our "),
                       &r)
      .Respond(w);
}

http::Handler projectNotFound(std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
                              std::shared_ptr<const middleware::ProjectStore> projects) {
  return [owners = std::move(owners), projects = std::move(projects)](http::Answer& w, http::Request& r) {
    markAsItsProject(w, r, *owners, *projects);
    notFound(w, r);
  };
}

platform::router::MethodNotAllowedHandler projectMethodNotAllowed(
    std::shared_ptr<const domain::id::ActorExistenceChecker> owners,
    std::shared_ptr<const middleware::ProjectStore> projects) {
  return [owners = std::move(owners), projects = std::move(projects)](http::Answer& w, http::Request& r,
                                                                      const std::vector<std::string>& methods) {
    markAsItsProject(w, r, *owners, *projects);
    methodNotAllowed(w, r, methods);
  };
}

void panic(http::Answer& w, http::Request& r, const platform::router::Failure& caught) {
  // The router dropped the headers with everything else the handler wrote.
  middleware::MarkPrivate(w, r);
  const Thrown thrown = kindOf(caught.error);
  // A failure of a known kind is no panic: it has its own answer.
  if (thrown == Thrown::Answer || failure::KindOf(caught.error) != failure::Kind::Internal) {
    return errors::Handle(caught.error, w, r);
  }
  if (thrown == Thrown::Error) {
    VRN_LOG_ERROR("Recovered from panic with following error:");
    errors::Handle(caught.error, w, r);
  } else {
    VRN_LOG_ERROR("Recovered from panic with following content:\n{}", caught.message);
    errors::ConstructStd(500, "An unexpected error occurred.",
                         errors::WithIssueTrackerLink("It seems your request couldn't be handled correctly. This is "
                                                      "most likely a bug. If you want  please contact us via our "),
                         &r)
        .Respond(w);
  }
  // The stack belongs with the line above, not in a log entry of its own.
  std::fputs(caught.stack.c_str(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace vrn::web::routing
