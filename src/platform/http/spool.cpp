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

SpoolLimits::SpoolLimits(std::filesystem::path folder, std::size_t totalBytes, std::size_t perAddress)
    : folder_(folderOrTemporary(std::move(folder))), bytes_(totalBytes), perAddress_(perAddress) {}

bool SpoolLimits::enter(const std::string& address) {
  if (perAddress_ == 0) return true;
  std::lock_guard lock(mu_);
  auto& n = spools_[address];
  if (n >= perAddress_) return false;
  ++n;
  return true;
}

void SpoolLimits::leave(const std::string& address) {
  if (perAddress_ == 0) return;
  std::lock_guard lock(mu_);
  const auto it = spools_.find(address);
  if (it != spools_.end() && --it->second == 0) spools_.erase(it);
}

Spool::Spool(SpoolLimits& limits, std::string address) : limits_(limits), address_(std::move(address)) {}

Spool::~Spool() { Drop(); }

bool Spool::Append(std::string_view bytes) {
  if (refused_) return false;
  if (bytes.empty()) return true;
  if (fd_ < 0 && (counted_ || !open())) {
    refuse();
    return false;
  }
  if (!limits_.bytes_.TryTake(bytes.size())) {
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

bool Spool::open() {
  if (!limits_.enter(address_)) return false;
  counted_ = true;
  fd_ = openUnnamed(limits_.Folder());
  return fd_ >= 0;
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
  limits_.bytes_.Give(paid_);
  paid_ = 0;
  if (counted_) limits_.leave(address_);
  counted_ = false;
  refused_ = false;
}

}  // namespace vrn::platform::http
