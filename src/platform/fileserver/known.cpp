#include "platform/fileserver/known.h"

#include <sys/stat.h>

#include <mutex>

namespace vrn::platform::fileserver {
namespace {

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<const KnownFile> KnownFiles::Find(const std::string& path) const {
  std::shared_ptr<const KnownFile> known;
  {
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
  std::unique_lock lock(mu_);
  if (files_.size() >= most_ && !files_.contains(path)) files_.clear();
  files_.insert_or_assign(std::move(path), std::move(known));
}

}  // namespace vrn::platform::fileserver
