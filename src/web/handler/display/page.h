#pragma once
// What the pages of this package share: the records in the form the pages
// may show them, and the printing of the two test pages, which the edits
// call after they wrote their status.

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

// Prints the page into w when it renders; the status the caller wrote
// stays. When it does not, the error page is thrown instead, so that it
// replaces everything the caller wrote, its status included.
void PrintOverCaller(const context::Context& ctx, const platform::tmpl::Template& page, platform::http::Answer& w,
                     const platform::http::Request& r);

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
