/*
 * Collects an answer's body in a temporary file and bounds what such files take of the disk. Begin
 * counts the stream in for its key, Append opens the file with the first bytes and checks the cap
 * and the free room, File hands the descriptor on, and Drop gives back what is left. The spools
 * share one SpoolLimits, whose counts and last logged cause are guarded by its mutex. A failure
 * after the count goes through refuse, which drops everything and then keeps the status.
 */
#include "platform/http/spool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log/log.h"

namespace vrn::platform::http {
namespace {

// How many bytes a spool appends between two looks at its file system's room.
constexpr std::size_t kRoomCheckBytes = std::size_t{1} << 20;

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
  // O_TMPFILE is given the folder itself, not a file name. Any failure here falls through to
  // mkostemp, which writes the final name over the six X's and so needs a buffer it may change.
  if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) return fd;
  std::string name = (folder / "vrn-spool-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the view is shortened by what went out and the
    // loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The bytes of the regular files right in folder: a database with its log.
std::uint64_t filesIn(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  // A folder that cannot be opened counts as 0 bytes, and an error on the way ends the walk with
  // the sum so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored)) total += it->file_size(ignored);
  }
  return total;
}

}  // namespace

SpoolLimits::SpoolLimits(std::filesystem::path folder, Caps caps)
    : folder_(folderOrTemporary(std::move(folder))), caps_(std::move(caps)) {}

bool SpoolLimits::enter(const std::string& key) {
  if (caps_.perKey == 0) return true;
  std::lock_guard lock(mu_);
  auto& n = spools_[key];
  // With a cap of 2 the third spool is refused. A refused key already has a count of at least 1,
  // so no entry of zero stays in the map.
  if (n >= caps_.perKey) return false;
  ++n;
  return true;
}

void SpoolLimits::leave(const std::string& key) {
  if (caps_.perKey == 0) return;
  std::lock_guard lock(mu_);
  const auto it = spools_.find(key);
  if (it != spools_.end() && --it->second == 0) spools_.erase(it);
}

bool SpoolLimits::roomFor(std::size_t more) {
  struct statvfs fs {};
  if (::statvfs(folder_.c_str(), &fs) != 0) {
    failed(fmt::format("the folder cannot be looked at: {}", std::strerror(errno)));
    return false;
  }
  std::uint64_t keep = caps_.reserve;
  struct stat spool {}, data {};
  // The folder's size is added only when both paths lie on the same device. With a reserve of 1024
  // MiB and 200 MiB of files, 1224 MiB must stay free, and an append of 1 MiB needs 1225.
  if (!caps_.keepRoomFor.empty() && ::stat(folder_.c_str(), &spool) == 0 &&
      ::stat(caps_.keepRoomFor.c_str(), &data) == 0 && spool.st_dev == data.st_dev) {
    keep += filesIn(caps_.keepRoomFor);
  }
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (free >= keep + more) return true;
  failed(fmt::format("its file system has {} MiB free, and keeps {} MiB", free >> 20, keep >> 20));
  return false;
}

void SpoolLimits::failed(const std::string& cause) {
  std::lock_guard lock(mu_);
  failing_ = true;
  if (cause == failure_) return;
  failure_ = cause;
  VRN_LOG_ERROR("http: long answers cannot be spooled in {} and are answered 507: {}", folder_.string(), cause);
}

void SpoolLimits::succeeded() {
  // Read without the lock so that the usual case, with no failure, costs no mutex. Clearing the
  // text lets the same cause be logged again later.
  if (!failing_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mu_);
  failing_ = false;
  failure_.clear();
}

Spool::Spool(SpoolLimits& limits, std::string address) : limits_(limits), address_(std::move(address)) {}

Spool::~Spool() { Drop(); }

bool Spool::Begin(const std::string& key) {
  if (Refused()) return false;
  // A second Begin changes nothing: the key and its count stay as they are.
  if (counted_) return true;
  key_ = key.empty() ? address_ : key;
  if (!limits_.enter(key_)) {
    // Set directly and not through refuse, as nothing has been counted or opened yet that would
    // have to be given back.
    refusal_ = 503;
    return false;
  }
  counted_ = true;
  if (!limits_.roomFor(0)) {
    refuse(507);
    return false;
  }
  if (onBegin_) onBegin_();
  return true;
}

bool Spool::Append(std::string_view bytes) {
  // An opened spool without a descriptor has passed its file on through File, and can take no
  // more.
  if (Refused() || (opened_ && fd_ < 0)) return false;
  if (bytes.empty()) return true;
  if (written_ + bytes.size() > limits_.caps_.perAnswer) {
    limits_.failed(fmt::format("an answer outgrew the {} KiB that one may spool", limits_.caps_.perAnswer >> 10));
    refuse(507);
    return false;
  }
  if (!opened_) {
    opened_ = true;
    fd_ = openUnnamed(limits_.Folder());
    if (fd_ < 0) {
      limits_.failed(fmt::format("no file can be made there: {}", std::strerror(errno)));
      refuse(507);
      return false;
    }
  }
  // From a checked_ of 0, small appends go unchecked until the total reaches 1 MiB; the next look
  // comes 1 MiB after that. A single append of 1 MiB or more is checked every time.
  if (written_ + bytes.size() >= checked_ + kRoomCheckBytes) {
    if (!limits_.roomFor(bytes.size())) {
      refuse(507);
      return false;
    }
    checked_ = written_ + bytes.size();
  }
  if (const int error = writeAll(fd_, bytes); error != 0) {
    limits_.failed(fmt::format("a file there cannot be written: {}", std::strerror(error)));
    refuse(507);
    return false;
  }
  written_ += bytes.size();
  return true;
}

void Spool::Written() {
  // Once a file was opened the count stays, even after File, until Drop.
  if (counted_ && !opened_) {
    limits_.leave(key_);
    counted_ = false;
  }
}

std::string Spool::Read() const {
  std::string out(written_, '\0');
  std::size_t got = 0;
  while (fd_ >= 0 && got < out.size()) {
    // pread leaves the file's own position alone, so a later Append still writes at the end.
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
  // Cleared before the descriptor is passed on, so that Drop cannot close it a second time.
  fd_ = -1;
  auto file = BodyFile::Adopt(fd);
  if (file) limits_.succeeded();
  return file;
}

void Spool::refuse(int status) {
  // Drop also resets refusal_, so the status must be set after it.
  Drop();
  refusal_ = status;
}

// May be called again at any time, as each thing given back is marked so. The flag of a gone
// client is not reset: such a spool stays refused.
void Spool::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_ = false;
  written_ = checked_ = 0;
  if (counted_) limits_.leave(key_);
  counted_ = false;
  refusal_ = 0;
}

}  // namespace vrn::platform::http
