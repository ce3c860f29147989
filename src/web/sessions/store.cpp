#include <fmt/format.h>

#include <utility>

#include "platform/abort/abort.h"
#include "web/sessions/sessions.h"

namespace vrn::web::sessions {
namespace {

namespace securecookie = platform::securecookie;

// The session value that holds the signed-in user's name.
constexpr char kUserKey[] = "ID";

// Lax keeps the cookie off other sites' form posts; no script needs it.
securecookie::Options cookieOptions(int maxAge) {
  return {.path = "/", .maxAge = maxAge, .httpOnly = true, .sameSite = platform::http::SameSite::Lax};
}

}  // namespace

std::string CookieName(const platform::timeutil::Time& bootTime) {
  const auto t = bootTime.UTC();
  return fmt::format("User-Session{}{}{}{}{}", t.Year(), t.YearDay(), t.Hour(), t.Minute(), t.Second());
}

Store::Store(securecookie::Store store, std::shared_ptr<const userDAO> users, platform::timeutil::Time bootTime)
    : store_(std::move(store)),
      users_(std::move(users)),
      bootTime_(bootTime.UTC()),
      cookieName_(sessions::CookieName(bootTime_)) {
  if (!users_) platform::abort::Throw("The session store needs a user source");
}

std::optional<domain::user::User> Store::GetCurrent(platform::http::Request& request) const {
  const securecookie::Session& session = store_.Get(request, cookieName_);
  const auto id = session.values.find(kUserKey);
  if (id == session.values.end()) return std::nullopt;
  auto user = users_->Get(domain::id::ActorID(id->second));
  if (!user) throw Error("couldn't resolve user with id " + id->second);
  return user;
}

void Store::StartFor(platform::http::Answer& answer, platform::http::Request& request,
                     const domain::user::User& user) const {
  securecookie::Session& session = store_.Get(request, cookieName_);
  session.options = cookieOptions(cookieAge);
  session.values[kUserKey] = user.Name;
  store_.Save(answer, session);
}

void Store::EndFor(platform::http::Answer& answer, platform::http::Request& request, const domain::user::User&) const {
  securecookie::Session& session = store_.Get(request, cookieName_);
  session.values.clear();
  session.options = cookieOptions(-1);
  store_.Save(answer, session);
}

void Store::Expire(platform::http::Answer& answer) const {
  store_.Save(answer, securecookie::Session{.name = cookieName_, .options = cookieOptions(-1)});
}

}  // namespace vrn::web::sessions
