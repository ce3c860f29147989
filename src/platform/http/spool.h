#pragma once
// Where a spooled answer waits until it goes out. Its handler writes the
// whole body into a spool while it runs, and the server sends the spool only
// once the handler has returned: however slowly a client reads, it holds no
// worker thread, and nothing the handler held while it wrote (a database
// connection, a read transaction), beyond the time the handler takes. What
// is spooled goes into a temporary file without a name, which is gone with
// its last descriptor, and is sent from there with sendfile like any file.
//
// What one client can take of the disk is bounded, and nothing it does
// takes another's share: an answer spools at most its cap of bytes; a client
// (an address, or the key its answers are counted as) has at most a few
// spools at once, from the start of the stream until it went out; and no
// spool takes the file system below the free room that it keeps (the
// database may lie on the same disk and must stay writable). A stream
// beyond is refused before anything of it is made, or, when it outgrows
// its room, then: with 503 and Retry-After while the client's own spools
// wait, since they will go; with 507 when the answer or the disk has no
// room, or the spool cannot be written, which a retry in a moment does
// not mend. That the spool cannot be written is logged once, with its
// cause, until a spool is written again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/http/bodyfile.h"

namespace vrn::platform::http {

// What the spools of a server share.
class SpoolLimits {
 public:
  struct Caps {
    std::size_t perAnswer;  // bytes one answer may spool
    std::size_t perKey;     // spools of one client at once; 0: no cap
    // Free bytes the spool's file system keeps, and a folder (the data
    // directory) whose files' size it keeps besides when it lies on the
    // same file system, so that they may grow as large again.
    std::uint64_t reserve = 0;
    std::filesystem::path keepRoomFor{};
  };
  // folder empty: the system's temporary folder ($TMPDIR, else /tmp).
  SpoolLimits(std::filesystem::path folder, Caps caps);

  const std::filesystem::path& Folder() const { return folder_; }
  // What the 503 of a refused answer asks its client to wait, in seconds.
  static constexpr int kRetryAfterSeconds = 5;

 private:
  friend class Spool;
  // Counts a new spool of the key in; false when the key has as many as it may.
  bool enter(const std::string& key);
  void leave(const std::string& key);
  // Whether the file system has room for more bytes above what it keeps.
  bool roomFor(std::size_t more);
  // Logs why spools cannot be written, once until one is written again.
  void failed(const std::string& cause);
  void succeeded();

  const std::filesystem::path folder_;
  const Caps caps_;
  std::mutex mu_;
  std::unordered_map<std::string, std::size_t> spools_;  // by key
  std::string failure_;                                   // logged last, until a spool is written
  std::atomic<bool> failing_{false};
};

// The spool of one answer, for the client at address (its IP address, no
// port). Used by one thread at a time: the handler's, then the connection's;
// but its flag of a client that went may be set from another.
class Spool {
 public:
  Spool(SpoolLimits& limits, std::string address);
  ~Spool();  // gives back what it holds
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // The stream begins: it counts for key (empty: the address) from now on.
  // False (and the spool refused) when the key has as many spools as it
  // may, or the file system too little room already.
  bool Begin(const std::string& key = {});
  // Appends the bytes to the file, opened with the first; false when the
  // answer's cap, the file system or the client refuses them: the spool is
  // then refused, holds nothing, and takes nothing more.
  bool Append(std::string_view bytes);
  bool Refused() const { return refusal_ != 0 || gone_->load(std::memory_order_relaxed); }
  // The status of a refused spool's answer: 503 while the client's other
  // spools wait, 507 for a lack of room.
  int RefusalStatus() const { return refusal_ != 0 ? refusal_ : 503; }
  // Whether its client went while the stream was written.
  bool Gone() const { return gone_->load(std::memory_order_relaxed); }
  // The flag that tells so, for the connection that watches the client;
  // it may outlive the spool.
  std::shared_ptr<std::atomic<bool>> GoneFlag() const { return gone_; }
  // Called on the handler's thread once Begin has counted the stream in:
  // the connection watches its client from then on.
  void OnBegin(std::function<void()> begun) { onBegin_ = std::move(begun); }
  // What was appended so far (for answers without a server).
  std::string Read() const;
  // The handler has written the stream: it no longer counts for its key
  // unless its bytes wait in the file.
  void Written();
  // What was appended, as the body of the answer. None when nothing was
  // appended, or the file cannot be read back.
  std::shared_ptr<const BodyFile> File();
  // Forgets what was appended and a refusal, and gives back what it held.
  void Drop();

 private:
  void refuse(int status);

  SpoolLimits& limits_;
  const std::string address_;
  std::string key_;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> onBegin_;
  int fd_ = -1;               // until File() hands it on
  bool opened_ = false;       // the file was opened
  bool counted_ = false;      // counts for its key
  std::size_t written_ = 0;   // bytes appended
  std::size_t checked_ = 0;   // bytes appended when the file system's room was last looked at
  int refusal_ = 0;           // the status of a refusal, 0 while none
};

}  // namespace vrn::platform::http
