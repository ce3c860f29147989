/*
 * Holds a sign-in back by the longer of two waits: the address's, kept by addresses_, and the
 * identifier's, worked out here from a list of timed failures. A caller asks RetryAfter before
 * checking a password and reports the outcome with Failed or Succeeded; asking records nothing in
 * identifiers_. The lock covers only identifiers_ and sweptAt_, so the two counts do not change as
 * one step.
 */
#include "web/handler/usersession/throttle.h"

#include <algorithm>
#include <utility>

namespace vrn::web::handler::usersession {

namespace {

using platform::allowance::CountedAddress;
using platform::allowance::SecondsUntil;

bool ended(const auto& failure, std::chrono::steady_clock::time_point now) {
  // The window's end is exclusive: a failure at second 0 has ended at second 60.
  return failure.at + Throttle::kWindow <= now;
}

}  // namespace

// now_ is declared before addresses_ and sweptAt_, whose initialisers read it.
Throttle::Throttle(Clock now) : now_(std::move(now)), addresses_(kMaxFailures, kWindow, now_), sweptAt_(now_()) {}

Throttle::Key Throttle::addressKey(std::string_view remoteAddr) const {
  return keyer_.Of("address", CountedAddress(remoteAddr));
}

Throttle::Key Throttle::identifierKey(std::string_view identifier) const { return keyer_.Of("identifier", identifier); }

int Throttle::RetryAfter(std::string_view remoteAddr, std::string_view identifier) const {
  const Key address = addressKey(remoteAddr);
  const Key id = identifierKey(identifier);
  const int byAddress = addresses_.RetryAfter(address);
  const auto now = now_();
  std::lock_guard lock(mu_);
  return std::max(byAddress, identifierWait(id, address, now));
}

// An address that took part in the identifier's failures waits while they
// are at their limit, and no longer than until its own last one there ends.
int Throttle::identifierWait(const Key& identifier, const Key& address, TimePoint now) const {
  const auto it = identifiers_.find(identifier);
  if (it == identifiers_.end()) return 0;
  const Failures& failures = it->second;
  // This lookup prunes nothing, so ended failures may still lead the list; as it is ordered by
  // time, all from here on are live.
  const auto live = std::find_if(failures.begin(), failures.end(), [&](const Failure& f) { return !ended(f, now); });
  const auto count = failures.end() - live;
  if (count < kMaxFailures) return 0;
  const auto own = std::find_if(failures.rbegin(), std::make_reverse_iterator(live),
                                [&](const Failure& f) { return f.address == address; });
  if (own == std::make_reverse_iterator(live)) return 0;
  // The count drops below the limit when the tenth newest failure ends: of 12 live ones that is
  // the third oldest, which leaves nine.
  const TimePoint belowLimit = (failures.end() - kMaxFailures)->at + kWindow;
  return SecondsUntil(std::min(belowLimit, own->at + kWindow), now);
}

void Throttle::Failed(std::string_view remoteAddr, std::string_view identifier) {
  const Key address = addressKey(remoteAddr);
  const Key id = identifierKey(identifier);
  addresses_.Count(address, id);
  const auto now = now_();
  std::lock_guard lock(mu_);
  // Sweeping erases entries, so it comes before the reference below is taken.
  if (now >= sweptAt_ + kWindow) sweep(now);
  Failures& failures = identifiers_[id];
  std::erase_if(failures, [&](const Failure& f) { return ended(f, now); });
  failures.push_back({now, address});
}

void Throttle::Succeeded(std::string_view remoteAddr, std::string_view identifier) {
  const Key address = addressKey(remoteAddr);
  const Key id = identifierKey(identifier);
  addresses_.Forget(address, id);
  std::lock_guard lock(mu_);
  const auto it = identifiers_.find(id);
  if (it == identifiers_.end()) return;
  std::erase_if(it->second, [&](const Failure& f) { return f.address == address; });
  if (it->second.empty()) identifiers_.erase(it);
}

std::size_t Throttle::Kept() const {
  const std::size_t addresses = addresses_.Size();
  std::lock_guard lock(mu_);
  return addresses + identifiers_.size();
}

void Throttle::sweep(TimePoint now) {
  // back() needs a non-empty list: Failed adds one after pruning, and Succeeded erases an entry it
  // empties.
  std::erase_if(identifiers_, [&](const auto& entry) { return ended(entry.second.back(), now); });
  for (auto& [id, failures] : identifiers_) {
    std::erase_if(failures, [&](const Failure& f) { return ended(f, now); });
    // What a burst of guesses on one identifier left behind.
    if (failures.capacity() > 2 * failures.size() + 16) failures.shrink_to_fit();
  }
  // Erasing entries does not shrink the bucket array, so a sparse map is rebuilt with its lists
  // moved over.
  if (identifiers_.bucket_count() > 4 * identifiers_.size() + 64) {
    decltype(identifiers_) kept(std::make_move_iterator(identifiers_.begin()),
                                std::make_move_iterator(identifiers_.end()));
    identifiers_.swap(kept);
  }
  sweptAt_ = now;
}

}  // namespace vrn::web::handler::usersession
