#include "web/handler/display/page.h"

#include <exception>

#include "platform/abort/abort.h"
#include "web/errors/errors.h"
#include "web/handler/answers.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::user::User;

namespace {

void hideAddress(User& u) { u.Email.clear(); }

}  // namespace

ContextEntities StartPage(const http::Request& r, Needs needs, Flag flag) {
  ContextEntities e = GetContextEntities(r);
  const bool missing =
      !e.Project || (needs == Needs::Case && !e.Case) || (needs == Needs::Sequence && !e.Sequence);
  if (missing) throw e.Err();
  if (!(e.Project->GetPermissions(e.User.get()).*flag)) throw UnauthorizedAccess(r);
  return e;
}

void Serve(http::Answer& w, const http::Request& r, const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::abort::Abort&) {
    throw;
  } catch (...) {
    errors::Handle(std::current_exception(), w, r);
  }
}

void AnswerPage(http::Answer& w, const http::Request& r, const std::function<void(http::Answer&)>& render) {
  http::Answer page;
  Serve(page, r, [&] { render(page); });
  if (page.Status() < 400) {
    w.Write(page.Body());
    return;
  }
  const http::Headers callers = w.Header();
  w.Reset();
  w.Header() = callers;
  for (const auto& [name, value] : page.Header().Fields()) w.Header().Set(name, value);
  w.WriteHeader(page.Status());
  w.Write(page.Body());
}

context::Context PageContext(const http::Request& r) {
  context::Context ctx = context::New();
  ctx.WithUserInformation(r);
  return ctx;
}

std::shared_ptr<const domain::project::Project> ShownProject(const domain::project::Project& p) {
  auto shown = std::make_shared<domain::project::Project>(p);
  shown->Token.clear();
  return shown;
}

std::vector<User> ShownUsers(const std::vector<User>& users) {
  std::vector<User> shown = users;
  for (User& u : shown) hideAddress(u);
  return shown;
}

std::vector<domain::comment::Comment> ShownComments(const std::vector<domain::comment::Comment>& comments) {
  std::vector<domain::comment::Comment> shown = comments;
  for (auto& c : shown) {
    if (c.Author) hideAddress(*c.Author);
    if (c.Requester) hideAddress(*c.Requester);
  }
  return shown;
}

}  // namespace vrn::web::handler::display
