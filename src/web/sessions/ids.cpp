/*
 * Hands out random session ids and keeps, behind one mutex, whose they are and until when they
 * hold. Start sweeps what has run out, makes room and then adds; Valid and End turn the text back
 * into a key first. Four indexes describe the same sessions, and add and erase change them
 * together, so other code must go through these two. The private methods that touch the indexes
 * take no lock themselves and expect mu_ to be held.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/securecookie/codec.h"
#include "platform/securecookie/securecookie.h"
#include "web/sessions/sessions.h"

namespace vrn::web::sessions {
namespace {

// 128 bits: an id that nobody can guess while the session lasts.
constexpr std::size_t kIDBytes = 16;

}  // namespace

// Both bounds are at least 1: with a maximum of 0, makeRoomFor would read the last rank of an
// empty store.
SessionIDs::SessionIDs(Clock now, std::size_t maxSessions, std::size_t maxPerUser)
    : now_(std::move(now)),
      max_(std::max<std::size_t>(maxSessions, 1)),
      maxPerUser_(std::max<std::size_t>(maxPerUser, 1)) {}

std::optional<SessionIDs::Key> SessionIDs::keyOf(std::string_view id) {
  const auto bytes = platform::securecookie::HexDecode(id);
  if (!bytes || bytes->size() != kIDBytes) return std::nullopt;
  Key k;
  std::memcpy(&k.hi, bytes->data(), sizeof k.hi);
  std::memcpy(&k.lo, bytes->data() + sizeof k.hi, sizeof k.lo);
  return k;
}

std::string SessionIDs::Start(const std::string& user) {
  const std::string id = platform::securecookie::HexEncode(platform::securecookie::RandomKey(kIDBytes));
  // The text was just encoded from kIDBytes bytes, so keyOf finds a key.
  const Key key = *keyOf(id);
  const int64_t now = now_().Unix();
  std::lock_guard lock(mu_);
  sweep(now);
  makeRoomFor(user);
  add(key, user, now + cookieAge);
  return id;
}

bool SessionIDs::Valid(const std::string& id, const std::string& user) const {
  const auto key = keyOf(id);
  if (!key) return false;
  const int64_t now = now_().Unix();
  std::lock_guard lock(mu_);
  const auto it = entries_.find(*key);
  // The last second counts, matching sweep's strict comparison. Ids past it may still be stored
  // until the next Start.
  return it != entries_.end() && it->second.user == user && now <= it->second.expires;
}

void SessionIDs::End(const std::string& id) {
  const auto key = keyOf(id);
  if (!key) return;
  std::lock_guard lock(mu_);
  if (const auto it = entries_.find(*key); it != entries_.end()) erase(it);
}

void SessionIDs::EndAllOf(const std::string& user) {
  std::lock_guard lock(mu_);
  while (byUser_.contains(user)) endOldestOf(user);
}

std::size_t SessionIDs::Size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

// unrank must come first, since it rebuilds the stored tuple from the count and first expiry as
// they are before the change.
void SessionIDs::add(const Key& id, const std::string& user, int64_t expires) {
  unrank(user);
  entries_.emplace(id, Entry{user, expires});
  byExpiry_.emplace(expires, id);
  byUser_[user].emplace(expires, id);
  rank(user);
}

void SessionIDs::erase(Entries::iterator it) {
  // Copied, because rank needs the name after the entry is gone.
  const std::string user = it->second.user;
  const std::pair<int64_t, Key> key{it->second.expires, it->first};
  unrank(user);
  byExpiry_.erase(key);
  const auto own = byUser_.find(user);
  own->second.erase(key);
  // No empty set stays behind: contains(user) means a session is held, and begin() may be read.
  if (own->second.empty()) byUser_.erase(own);
  entries_.erase(it);
  rank(user);
}

void SessionIDs::endOldestOf(const std::string& user) {
  erase(entries_.find(byUser_.at(user).begin()->second));
}

// The user's own sessions go first; another user's only when the store is
// full and the user holds none, and then those of whoever holds the most.
void SessionIDs::makeRoomFor(const std::string& user) {
  const auto own = byUser_.find(user);
  if (own != byUser_.end() && own->second.size() >= maxPerUser_) endOldestOf(user);
  if (entries_.size() < max_) return;
  endOldestOf(byUser_.contains(user) ? user : std::get<std::string>(*byRank_.rbegin()));
}

// The expiry is negated so that among equal counts the earliest ranks last: -1000 comes after
// -1005.
void SessionIDs::unrank(const std::string& user) {
  const auto own = byUser_.find(user);
  if (own != byUser_.end()) byRank_.erase({own->second.size(), -own->second.begin()->first, user});
}

void SessionIDs::rank(const std::string& user) {
  const auto own = byUser_.find(user);
  if (own != byUser_.end()) byRank_.emplace(own->second.size(), -own->second.begin()->first, user);
}

void SessionIDs::sweep(int64_t now) {
  while (!byExpiry_.empty() && byExpiry_.begin()->first < now) erase(entries_.find(byExpiry_.begin()->second));
}

}  // namespace vrn::web::sessions
