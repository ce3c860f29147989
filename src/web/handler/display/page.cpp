/*
 * Prepares values for the templates. ShownProject and ShownUsers copy what they are given and
 * blank the private field in the copy, so the caller's records keep their token and addresses.
 * ShownUsers and ShownComments share one helper for the address, while WithDuration splits a
 * duration into three context keys.
 */
#include "web/handler/display/page.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::user::User;

namespace {

void hideAddress(User& u) { u.Email.clear(); }

}  // namespace

void WithDuration(context::Context& ctx, domain::duration::Duration d) {
  const auto hms = d.ConvertToHHMMSS();
  ctx.With("DurationHours", hms.Hours).With("DurationMin", hms.Minutes).With("DurationSec", hms.Seconds);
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
    // Either person can be absent, so each is tested before it is dereferenced.
    if (c.Author) hideAddress(*c.Author);
    if (c.Requester) hideAddress(*c.Requester);
  }
  return shown;
}

}  // namespace vrn::web::handler::display
