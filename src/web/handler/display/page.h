#pragma once
// What the pages of this package share: the records in the form the pages
// may show them.

#include <memory>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/duration/duration.h"
#include "domain/project/project.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "platform/tmpl/set.h"
#include "web/context/context.h"

namespace vrn::web::handler::display {

// The keys "DurationHours" (whole hours, not wrapped at 24), "DurationMin"
// and "DurationSec" (whole minutes and seconds within them) of an estimated
// duration.
void WithDuration(context::Context& ctx, domain::duration::Duration d);

// The project as pages show it: without its token, which only the project's
// settings show.
std::shared_ptr<const domain::project::Project> ShownProject(const domain::project::Project& p);

// People as lists show them: by name and display name, without the address.
std::vector<domain::user::User> ShownUsers(const std::vector<domain::user::User>& users);
std::vector<domain::comment::Comment> ShownComments(const std::vector<domain::comment::Comment>& comments);

}  // namespace vrn::web::handler::display
