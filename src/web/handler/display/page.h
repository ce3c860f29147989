#pragma once
// What the pages of this package share: the start every handler makes, the
// page context with the records in the form the pages may show, and the
// answer that keeps a caller's status only for a page that rendered.

#include <functional>
#include <memory>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/project/permissions.h"
#include "domain/project/project.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "web/context/context.h"
#include "web/handler/entities.h"

namespace vrn::web::handler::display {

// The entity a route needs beside its project.
enum class Needs { Project, Case, Sequence };

using Flag = bool domain::project::Permissions::*;

// The request's entities once the route's entity is there and the caller
// holds the flag; throws the entities' preset error (500) or
// UnauthorizedAccess (403) otherwise.
ContextEntities StartPage(const platform::http::Request& r, Needs needs, Flag flag);

// Runs a handler's body: what it throws is answered through errors::Handle,
// except an abort, which goes on to the router's failure handler.
void Serve(platform::http::Answer& w, const platform::http::Request& r, const std::function<void()>& body);

// Renders into w what render writes. When render fails, or writes an error
// status, that answer replaces whatever the caller wrote to w before, its
// headers excepted; a page that rendered keeps the caller's status.
void AnswerPage(platform::http::Answer& w, const platform::http::Request& r,
                const std::function<void(platform::http::Answer&)>& render);

// New() with the user's information: the base keys of every page.
context::Context PageContext(const platform::http::Request& r);

// The project as pages show it: without its token, which only the project's
// settings show.
std::shared_ptr<const domain::project::Project> ShownProject(const domain::project::Project& p);

// People as lists show them: by name and display name, without the address.
std::vector<domain::user::User> ShownUsers(const std::vector<domain::user::User>& users);
std::vector<domain::comment::Comment> ShownComments(const std::vector<domain::comment::Comment>& comments);

}  // namespace vrn::web::handler::display
