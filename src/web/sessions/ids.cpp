#include <utility>

#include "platform/securecookie/codec.h"
#include "platform/securecookie/securecookie.h"
#include "web/sessions/sessions.h"

namespace vrn::web::sessions {
namespace {

// 128 bits: an id that nobody can guess while the session lasts.
constexpr std::size_t kIDBytes = 16;

}  // namespace

SessionIDs::SessionIDs(Clock now, std::size_t maxSessions) : now_(std::move(now)), max_(maxSessions) {}

std::string SessionIDs::Start(const std::string& user) {
  std::string id = platform::securecookie::HexEncode(platform::securecookie::RandomKey(kIDBytes));
  const int64_t now = now_().Unix();
  std::lock_guard lock(mu_);
  sweep(now);
  while (!entries_.empty() && entries_.size() >= max_) erase(entries_.find(byExpiry_.begin()->second));
  const int64_t expires = now + cookieAge;
  entries_.emplace(id, Entry{user, expires});
  byExpiry_.emplace(expires, id);
  return id;
}

bool SessionIDs::Valid(const std::string& id, const std::string& user) const {
  const int64_t now = now_().Unix();
  std::lock_guard lock(mu_);
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.user == user && now <= it->second.expires;
}

void SessionIDs::End(const std::string& id) {
  std::lock_guard lock(mu_);
  if (const auto it = entries_.find(id); it != entries_.end()) erase(it);
}

void SessionIDs::EndAllOf(const std::string& user) {
  std::lock_guard lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    if (it->second.user == user) erase(it);
    it = next;
  }
}

std::size_t SessionIDs::Size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

void SessionIDs::erase(std::unordered_map<std::string, Entry>::iterator it) {
  auto [first, last] = byExpiry_.equal_range(it->second.expires);
  for (; first != last; ++first) {
    if (first->second == it->first) {
      byExpiry_.erase(first);
      break;
    }
  }
  entries_.erase(it);
}

void SessionIDs::sweep(int64_t now) {
  while (!byExpiry_.empty() && byExpiry_.begin()->first < now) erase(entries_.find(byExpiry_.begin()->second));
}

}  // namespace vrn::web::sessions
