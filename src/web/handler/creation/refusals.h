#pragma once
// The refusal that creations and edits share before they write: an edit of
// a version that is no longer the newest. What the store refuses when it
// writes (a name taken meanwhile, a newer version stored meanwhile) passes
// the handlers as the store's failure, answered by its kind.

#include <string>

#include "platform/http/request.h"

namespace vrn::web::handler::creation {

// The failure of the kind StaleVersion, answered as the store's own.
[[noreturn]] void RefuseStaleVersion(const platform::http::Request& r, const std::string& what);

}  // namespace vrn::web::handler::creation
