/*
 * Finds and stores opened files by path, trusting an entry only while a fresh stat of the path
 * matches the status held with the file.
 */
#include "platform/fileserver/known.h"

#include <sys/stat.h>
#include <time.h>

#include <mutex>

namespace vrn::platform::fileserver {
namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
         sameTime(a.st_ctim, b.st_ctim);
}

// Whether the file's status changed within the last span (or seems to lie
// ahead, on a clock that went back).
bool changedWithin(const struct stat& st, std::chrono::milliseconds span) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto at = [](const timespec& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec); };
  // With a span of 1 s, a change 0.6 s ago counts as recent. A change time ahead of now gives a
  // negative age, which is recent even for a span of 0.
  return at(now) - at(st.st_ctim) < span;
}

}  // namespace

std::shared_ptr<const KnownFile> KnownFiles::Find(const std::string& path) const {
  std::shared_ptr<const KnownFile> known;
  {
    // Held only to copy the pointer; the stat runs unlocked, and the copy keeps the file alive if
    // the table is cleared meanwhile.
    std::shared_lock lock(mu_);
    const auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    known = it->second;
  }
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || !same(now, known->file->Status())) return nullptr;
  return known;
}

void KnownFiles::Learn(std::string path, std::shared_ptr<const KnownFile> known) {
  if (changedWithin(known->file->Status(), settle_)) return;
  std::unique_lock lock(mu_);
  // Replacing a stale entry adds none, so it does not empty a full table.
  if (files_.size() >= most_ && !files_.contains(path)) files_.clear();
  files_.insert_or_assign(std::move(path), std::move(known));
}

}  // namespace vrn::platform::fileserver
