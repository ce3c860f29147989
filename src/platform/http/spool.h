#pragma once
// Where a streamed answer waits until it goes out. Its handler writes the
// whole body into a spool while it runs, and the server sends the spool only
// once the handler has returned: however slowly a client reads, it holds no
// worker thread, and nothing the handler held while it wrote (a database
// connection, a read transaction), beyond the time the handler takes. What
// is spooled goes into a temporary file without a name, which is gone with
// its last descriptor, and is sent from there with sendfile like any file.
//
// Streams are the longest answers to make and the longest to send, and
// clients who ask for them again and again could take the disk and the
// processors: all spools of a server hold at most a total of bytes, only a
// few streams are written at once (a few more wait a moment for their turn,
// on their worker), and the clients of one address have only a few streams
// at once (from the start of the stream until it went out). A stream beyond
// is refused before anything of it is made, or, when the total fills up
// while it is written, then; it goes out as 503 with Retry-After.

#include <chrono>
#include <condition_variable>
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
  struct Caps {
    std::size_t totalBytes;  // spooled in all
    std::size_t writing;     // streams whose handlers write them at one time
    std::size_t perAddress;  // streams of one address at one time; 0: no cap
    // Streams that may wait for their turn to be written, and how long.
    std::size_t waiting = 0;
    std::chrono::milliseconds wait{0};
  };
  // folder empty: the system's temporary folder ($TMPDIR, else /tmp).
  SpoolLimits(std::filesystem::path folder, Caps caps);

  const std::filesystem::path& Folder() const { return folder_; }
  // Bytes spooled now, in all.
  std::size_t Used() const { return bytes_.Used(); }
  // What the 503 of a refused answer asks its client to wait, in seconds.
  static constexpr int kRetryAfterSeconds = 5;

 private:
  friend class Spool;
  // Counts a new stream of the address in, waiting for its turn to be
  // written when it may; false when a cap is reached.
  bool enter(const std::string& address);
  void written();
  void leave(const std::string& address);
  void leaveAddress(const std::string& address);  // under the lock

  const std::filesystem::path folder_;
  const Caps caps_;
  Budget bytes_;
  std::mutex mu_;
  std::condition_variable turn_;
  std::size_t writing_ = 0;
  std::size_t waiting_ = 0;
  std::unordered_map<std::string, std::size_t> streams_;  // by address
};

// The spool of one answer, for the client at address (its IP address, no
// port). Used by one thread at a time: the handler's, then the connection's.
class Spool {
 public:
  Spool(SpoolLimits& limits, std::string address);
  ~Spool();  // gives back what it holds
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // The stream begins: it counts as written and for the address from now
  // on. False (and the spool refused) when a cap is reached already.
  bool Begin();
  // Appends the bytes to the file, opened with the first; false when the
  // total or the disk refuses them: the spool is then refused, holds
  // nothing, and takes nothing more.
  bool Append(std::string_view bytes);
  bool Refused() const { return refused_; }
  // What was appended so far (for answers without a server).
  std::string Read() const;
  // The handler has written the stream: it counts no more as written, and
  // no more for the address unless its bytes wait in the file.
  void Written();
  // What was appended, as the body of the answer; the bytes stay counted
  // until the spool goes. None when nothing was appended, or the file
  // cannot be read back.
  std::shared_ptr<const BodyFile> File();
  // Forgets what was appended and a refusal, and gives back what it held.
  void Drop();

 private:
  void refuse();

  SpoolLimits& limits_;
  const std::string address_;
  int fd_ = -1;              // until File() hands it on
  bool opened_ = false;      // the file was opened
  bool writing_ = false;     // counts as written
  bool counted_ = false;     // counts for the address
  std::size_t paid_ = 0;     // bytes taken from the total
  bool refused_ = false;
};

}  // namespace vrn::platform::http
