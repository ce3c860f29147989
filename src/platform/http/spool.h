#pragma once
// Where a streamed answer waits until it goes out. Its handler writes the
// whole body into a spool while it runs, and the server sends the spool only
// once the handler has returned: however slowly a client reads, it holds no
// worker thread, and nothing the handler held while it wrote (a database
// connection, a read transaction), beyond the time the handler takes. What
// is spooled goes into a temporary file without a name, which is gone with
// its last descriptor, and is sent from there with sendfile like any file.
//
// Spools take disk, not memory, and clients who ask and never read could
// fill it: all spools of a server hold at most a total of bytes, and one
// address holds at most a few of them at once. An answer that would go
// beyond either is refused, and goes out as 503 with Retry-After.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/http/bodyfile.h"
#include "platform/http/wire.h"

namespace vrn::platform::http {

// What the spools of a server share.
class SpoolLimits {
 public:
  // folder empty: the system's temporary folder ($TMPDIR, else /tmp).
  // perAddress 0: no cap per address.
  SpoolLimits(std::filesystem::path folder, std::size_t totalBytes, std::size_t perAddress);

  const std::filesystem::path& Folder() const { return folder_; }
  // Bytes spooled now, in all.
  std::size_t Used() const { return bytes_.Used(); }
  // What the 503 of a refused answer asks its client to wait, in seconds.
  static constexpr int kRetryAfterSeconds = 10;

 private:
  friend class Spool;
  bool enter(const std::string& address);
  void leave(const std::string& address);

  const std::filesystem::path folder_;
  Budget bytes_;
  const std::size_t perAddress_;
  std::mutex mu_;
  std::unordered_map<std::string, std::size_t> spools_;  // by address
};

// The spool of one answer, for the client at address (its IP address, no
// port). The file is opened with the first bytes appended, and counts for
// the address from then until the spool is dropped or destroyed. Used by
// one thread at a time: the handler's, then the connection's.
class Spool {
 public:
  Spool(SpoolLimits& limits, std::string address);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Appends the bytes; false when the limits or the disk refuse them: the
  // spool is then refused, holds nothing, and takes nothing more.
  bool Append(std::string_view bytes);
  bool Refused() const { return refused_; }
  // What was appended so far (for answers without a server).
  std::string Read() const;
  // What was appended, as the body of the answer, once the last bytes are;
  // the limits stay held until the spool goes. None when nothing was
  // appended, or the file cannot be read back.
  std::shared_ptr<const BodyFile> File();
  // Forgets what was appended and a refusal, and gives back what it held.
  void Drop();

 private:
  // Opens the file and counts it for the address; false when either is refused.
  bool open();
  void refuse();

  SpoolLimits& limits_;
  const std::string address_;
  int fd_ = -1;           // until File() hands it on
  bool counted_ = false;  // counts for the address
  std::size_t paid_ = 0;  // bytes taken from the total
  bool refused_ = false;
};

}  // namespace vrn::platform::http
