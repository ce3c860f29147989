#include "platform/http/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vrn::platform::http {
namespace {

std::filesystem::path folderOrTemporary(std::filesystem::path folder) {
  if (!folder.empty()) return folder;
  std::error_code ec;
  folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

// A file that no name leads to: nobody else can open it, and it leaves
// nothing behind when the process ends, however it ends. Where the file
// system cannot make one without a name, the name goes at once.
int openUnnamed(const std::filesystem::path& folder) {
  if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) return fd;
  std::string name = (folder / "vrn-spool-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the disk is full, or the file system failed
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

SpoolLimits::SpoolLimits(std::filesystem::path folder, Caps caps)
    : folder_(folderOrTemporary(std::move(folder))), caps_(caps), bytes_(caps.totalBytes) {}

bool SpoolLimits::enter(const std::string& address) {
  std::unique_lock lock(mu_);
  if (bytes_.Used() >= caps_.totalBytes) return false;
  if (caps_.perAddress > 0) {
    auto& n = streams_[address];
    if (n >= caps_.perAddress) return false;
    ++n;
  }
  if (writing_ >= caps_.writing && waiting_ < caps_.waiting) {
    ++waiting_;
    turn_.wait_for(lock, caps_.wait, [this] { return writing_ < caps_.writing; });
    --waiting_;
  }
  if (writing_ >= caps_.writing) {
    leaveAddress(address);
    return false;
  }
  ++writing_;
  return true;
}

void SpoolLimits::written() {
  {
    std::lock_guard lock(mu_);
    --writing_;
  }
  turn_.notify_one();
}

void SpoolLimits::leave(const std::string& address) {
  std::lock_guard lock(mu_);
  leaveAddress(address);
}

void SpoolLimits::leaveAddress(const std::string& address) {
  if (caps_.perAddress == 0) return;
  const auto it = streams_.find(address);
  if (it != streams_.end() && --it->second == 0) streams_.erase(it);
}

Spool::Spool(SpoolLimits& limits, std::string address) : limits_(limits), address_(std::move(address)) {}

Spool::~Spool() { Drop(); }

bool Spool::Begin() {
  if (refused_) return false;
  if (counted_) return true;
  if (!limits_.enter(address_)) {
    refused_ = true;
    return false;
  }
  counted_ = writing_ = true;
  return true;
}

bool Spool::Append(std::string_view bytes) {
  if (refused_ || (opened_ && fd_ < 0)) return false;
  if (bytes.empty()) return true;
  if (!opened_) {
    opened_ = true;
    fd_ = openUnnamed(limits_.Folder());
  }
  if (fd_ < 0 || !limits_.bytes_.TryTake(bytes.size())) {
    refuse();
    return false;
  }
  paid_ += bytes.size();
  if (!writeAll(fd_, bytes)) {
    refuse();
    return false;
  }
  return true;
}

void Spool::Written() {
  if (writing_) limits_.written();
  writing_ = false;
  if (counted_ && !opened_) limits_.leave(address_);
  if (!opened_) counted_ = false;
}

std::string Spool::Read() const {
  std::string out(paid_, '\0');
  std::size_t got = 0;
  while (fd_ >= 0 && got < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

std::shared_ptr<const BodyFile> Spool::File() {
  if (fd_ < 0) return nullptr;
  const int fd = fd_;
  fd_ = -1;
  return BodyFile::Adopt(fd);
}

void Spool::refuse() {
  Drop();
  refused_ = true;
}

void Spool::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_ = false;
  limits_.bytes_.Give(paid_);
  paid_ = 0;
  if (writing_) limits_.written();
  writing_ = false;
  if (counted_) limits_.leave(address_);
  counted_ = false;
  refused_ = false;
}

}  // namespace vrn::platform::http
