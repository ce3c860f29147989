#pragma once
// A regular file opened to be the body of answers. It is sent from the
// descriptor opened here, so a file replaced on disk meanwhile goes out as
// it was when it was opened, and many answers may send one BodyFile at once.
// A small file keeps its bytes in memory as well, so that its answer goes
// out in the same write as the head.

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vrn::platform::http {

class BodyFile {
 public:
  // Files up to this size keep their bytes.
  static constexpr std::size_t kKeptBytes = std::size_t{16} << 10;

  // None when path names no regular file that can be read.
  static std::shared_ptr<const BodyFile> Open(const std::string& path);
  // The file open for reading at fd, which it takes over, closed when it
  // goes (at once when fd is no regular file: none then).
  static std::shared_ptr<const BodyFile> Adopt(int fd);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  int Descriptor() const { return fd_; }
  // The file's status as it was opened: size, modification time, inode.
  const struct stat& Status() const { return status_; }
  std::size_t Size() const { return static_cast<std::size_t>(status_.st_size); }
  // The whole content of a file of at most kKeptBytes, else empty.
  std::string_view Kept() const { return kept_ ? std::string_view(prefix_) : std::string_view(); }
  // Its first bytes, as many as content sniffing reads.
  std::string_view Prefix() const { return std::string_view(prefix_).substr(0, 512); }
  // The whole content, read now (for answers without a server).
  std::string ReadAll() const;

 private:
  BodyFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}

  int fd_;
  struct stat status_;
  std::string prefix_;  // the whole content when kept_, else the first 512 bytes
  bool kept_ = false;
};

}  // namespace vrn::platform::http
