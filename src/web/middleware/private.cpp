/*
 * Marks answers that shared or browser caches must not keep, judged by the user and project in the
 * context.
 */
#include "domain/visibility/visibility.h"
#include "web/middleware/filters.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

void NoStore(platform::http::Answer& w) { w.Header().Set("Cache-Control", "no-store"); }

void MarkPrivate(platform::http::Answer& w, const platform::http::Request& r) {
  const UserEntry* user = r.Value(UserKey());
  const ProjectEntry* project = r.Value(ProjectKey());
  if ((user && *user) || (project && *project && (*project)->Visibility != domain::visibility::Public)) NoStore(w);
}

platform::router::Filter PrivateAnswers() {
  return [](platform::http::Answer& w, platform::http::Request& r, const platform::http::Handler& next) {
    // Runs before next, so the header is set before a handler writes; a project loaded further on
    // is not seen here.
    MarkPrivate(w, r);
    next(w, r);
  };
}

}  // namespace vrn::web::middleware
