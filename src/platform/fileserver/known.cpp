#include "platform/fileserver/known.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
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
  return at(now) - at(st.st_ctim) < span;
}

// The calling thread's place among the threads that keep tables of their
// own, given on its first call; the same for every table.
std::size_t threadPlace() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t place = next++;
  return place;
}

// What a thread without a table of its own found last, until it finds the next.
std::shared_ptr<const KnownFile>& heldHere() {
  thread_local std::shared_ptr<const KnownFile> held;
  return held;
}

}  // namespace

KnownFiles::KnownFiles(std::size_t most, std::chrono::milliseconds settle) : most_(most), settle_(settle) {}

KnownFiles::Table* KnownFiles::own() const {
  const std::size_t place = threadPlace();
  if (place >= own_.size()) return nullptr;
  if (!own_[place]) own_[place] = std::make_unique<Table>();
  return own_[place].get();
}

const KnownFile* KnownFiles::Find(const std::string& path) const {
  Table* mine = own();
  const KnownFile* known = nullptr;
  if (mine) {
    if (const auto it = mine->find(path); it != mine->end()) known = it->second.get();
  }
  if (!known) {
    auto shared = findShared(path);
    if (!shared) return nullptr;
    known = shared.get();
    if (mine) {
      keep(*mine, path, std::move(shared));
    } else {
      heldHere() = std::move(shared);
    }
  }
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || !same(now, known->file->Status())) {
    if (mine) mine->erase(path);
    return nullptr;
  }
  return known;
}

std::shared_ptr<const KnownFile> KnownFiles::findShared(const std::string& path) const {
  std::shared_lock lock(mu_);
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

void KnownFiles::keep(Table& table, const std::string& path, std::shared_ptr<const KnownFile> known) const {
  if (table.size() >= most_ && !table.contains(path)) table.clear();
  table.insert_or_assign(path, std::move(known));
}

void KnownFiles::Learn(const std::string& path, std::shared_ptr<const KnownFile> known) {
  if (changedWithin(known->file->Status(), settle_)) return;
  if (Table* mine = own()) keep(*mine, path, known);
  std::unique_lock lock(mu_);
  keep(files_, path, std::move(known));
}

}  // namespace vrn::platform::fileserver
