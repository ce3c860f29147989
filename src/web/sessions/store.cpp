#include <fmt/format.h>

#include <utility>

#include "platform/abort/abort.h"
#include "web/sessions/sessions.h"

namespace vrn::web::sessions {
namespace {

namespace securecookie = platform::securecookie;

// The session value that holds the signed-in user's name.
constexpr char kUserKey[] = "ID";
// The session value that holds the session's id, as SessionIDs knows it.
constexpr char kSessionKey[] = "SID";

std::string valueOf(const securecookie::Session& session, const char* key) {
  const auto it = session.values.find(key);
  return it == session.values.end() ? std::string() : it->second;
}

// Lax keeps the cookie off other sites' form posts; no script needs it.
securecookie::Options cookieOptions(int maxAge) {
  return {.path = "/", .maxAge = maxAge, .httpOnly = true, .sameSite = platform::http::SameSite::Lax};
}

// A cookie of ours is kept by no cache, lest it hand the cookie, or the
// page that set it, to someone else.
void saveInto(platform::http::Answer& answer, const securecookie::Store& store, const securecookie::Session& session) {
  answer.Header().Set("Cache-Control", "no-store");
  store.Save(answer, session);
}

}  // namespace

std::string CookieName(const platform::timeutil::Time& bootTime) {
  const auto t = bootTime.UTC();
  return fmt::format("User-Session{}{}{}{}{}", t.Year(), t.YearDay(), t.Hour(), t.Minute(), t.Second());
}

Store::Store(securecookie::Store store, std::shared_ptr<const userDAO> users, platform::timeutil::Time bootTime,
             std::shared_ptr<SessionIDs> ids)
    : store_(std::move(store)),
      users_(std::move(users)),
      bootTime_(bootTime.UTC()),
      cookieName_(sessions::CookieName(bootTime_)),
      ids_(std::move(ids)) {
  if (!users_) platform::abort::Throw("The session store needs a user source");
  if (!ids_) platform::abort::Throw("The session store needs a place for its session ids");
}

std::optional<domain::user::User> Store::GetCurrent(platform::http::Request& request) const {
  const securecookie::Session& session = store_.Get(request, cookieName_);
  const auto id = session.values.find(kUserKey);
  if (id == session.values.end()) return std::nullopt;
  // A session that was ended is no session, whoever still holds its cookie.
  if (!ids_->Valid(valueOf(session, kSessionKey), id->second)) return std::nullopt;
  auto user = users_->Get(domain::id::ActorID(id->second));
  if (!user) throw Error("couldn't resolve user with id " + id->second);
  return user;
}

void Store::StartFor(platform::http::Answer& answer, platform::http::Request& request,
                     const domain::user::User& user) const {
  securecookie::Session& session = store_.Get(request, cookieName_);
  session.options = cookieOptions(cookieAge);
  const std::string previous = valueOf(session, kSessionKey);
  session.values[kUserKey] = user.Name;
  session.values[kSessionKey] = ids_->Start(user.Name);
  saveInto(answer, store_, session);
  if (!previous.empty()) ids_->End(previous);
}

void Store::EndFor(platform::http::Answer& answer, platform::http::Request& request, const domain::user::User&) const {
  securecookie::Session& session = store_.Get(request, cookieName_);
  ids_->End(valueOf(session, kSessionKey));
  session.values.clear();
  session.options = cookieOptions(-1);
  saveInto(answer, store_, session);
}

void Store::EndAllOf(const std::string& user) const { ids_->EndAllOf(user); }

void Store::Renew(platform::http::Answer& answer, platform::http::Request& request,
                  const domain::user::User& user) const {
  ids_->EndAllOf(user.Name);
  StartFor(answer, request, user);
}

void Store::Expire(platform::http::Answer& answer) const {
  saveInto(answer, store_, securecookie::Session{.name = cookieName_, .options = cookieOptions(-1)});
}

}  // namespace vrn::web::sessions
