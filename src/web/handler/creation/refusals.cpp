/*
 * Throws a failure of kind StaleVersion whose text ends with the caller's own words, leaving the
 * request unread.
 */
#include "web/handler/creation/refusals.h"

#include "web/errors/errors.h"

namespace vrn::web::handler::creation {

void RefuseStaleVersion(const platform::http::Request&, const std::string& what) {
  throw failure::Failure(failure::Kind::StaleVersion,
                         "The client edited a version that is no longer the newest: " + what);
}

}  // namespace vrn::web::handler::creation
