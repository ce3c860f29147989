#pragma once
// New members of a project. Who may give whom which role follows the rules
// of handler/access.h.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"
#include "web/middleware/filter_interfaces.h"

namespace vrn::web::handler::creation {

// PUT P/members/add (EditMembers): the form fields "members" and "roles",
// JSON text of lists of names; member i gets role i. Every name must be a
// user who is no member yet, with a role the project has and whose
// permissions the caller holds (the owner may give any), else nothing is
// added: an unknown user or role, a member, too few roles or a field that
// does not read is a 400 "failed membership", a role above the caller's a
// 403. Roles beyond the names are not read. Success is 200 with an empty
// body; the new members are members since now.
platform::http::Handler MemberPut(MemberStores stores);

}  // namespace vrn::web::handler::creation
