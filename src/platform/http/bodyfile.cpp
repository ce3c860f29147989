#include "platform/http/bodyfile.h"

#include <fcntl.h>
#include <unistd.h>

namespace vrn::platform::http {
namespace {

// Reads up to n bytes from offset on; fewer when the file is shorter.
std::string readAt(int fd, std::size_t n, off_t offset) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, offset + static_cast<off_t>(got));
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

}  // namespace

std::shared_ptr<const BodyFile> BodyFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return Adopt(fd);
}

std::shared_ptr<const BodyFile> BodyFile::Adopt(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<BodyFile> f(new BodyFile(fd, st));
  const std::size_t size = f->Size();
  f->kept_ = size <= kKeptBytes;
  f->prefix_ = readAt(fd, f->kept_ ? size : 512, 0);
  // The length sent must be that of the bytes kept, should the file have
  // shrunk while it was read.
  if (f->kept_ && f->prefix_.size() != size) f->status_.st_size = static_cast<off_t>(f->prefix_.size());
  return f;
}

BodyFile::~BodyFile() { ::close(fd_); }

std::string BodyFile::ReadAll() const {
  if (kept_) return prefix_;
  return readAt(fd_, Size(), 0);
}

}  // namespace vrn::platform::http
