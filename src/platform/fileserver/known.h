#pragma once
// What a file route learnt of the files it served, by the path it was asked
// for, so that a request for a known file costs one stat: the answer comes
// from the descriptor opened when the file was learnt for as long as that
// path names the same file, unchanged (device, inode, size, modification
// and status change time alike; the last is set by every write and cannot
// be set back, so that a file rewritten with its old size and modification
// time is seen as changed). A file that changed, moved or went is looked up
// anew. A file whose status changed less than a moment (settle) before it
// was learnt is not kept: the file system's clock moves in ticks, and a
// file written again within the tick of its last change keeps its times.
// The table is bounded; when it is full it starts again empty.
//
// Every thread keeps what it found in the table for itself as well, so
// that the threads that serve files at once share nothing on the way of a
// known file: no lock, no count of its holders.

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/http/bodyfile.h"

namespace vrn::platform::fileserver {

// A file as its answers need it.
struct KnownFile {
  std::shared_ptr<const http::BodyFile> file;
  std::string type;          // the Content-Type
  std::string mediaType;     // the type without parameters and blanks
  std::string lastModified;  // empty for a file without a modification time
};

class KnownFiles {
 public:
  explicit KnownFiles(std::size_t most = 1024, std::chrono::milliseconds settle = std::chrono::seconds(1));
  KnownFiles(const KnownFiles&) = delete;
  KnownFiles& operator=(const KnownFiles&) = delete;

  // The file the path named when it was learnt, if it still names it; on
  // the calling thread it stays until the thread's next call of the table.
  const KnownFile* Find(const std::string& path) const;
  // Keeps the file for the path, unless it changed within the last settle.
  void Learn(const std::string& path, std::shared_ptr<const KnownFile> known);

 private:
  using Table = std::unordered_map<std::string, std::shared_ptr<const KnownFile>>;
  // What one thread found. So many threads have one; those beyond use the
  // shared table alone.
  static constexpr std::size_t kThreadsWithOwn = 64;

  // The calling thread's own table, made on its first call; none beyond kThreadsWithOwn.
  Table* own() const;
  std::shared_ptr<const KnownFile> findShared(const std::string& path) const;
  // Puts the file into the table, which starts again empty when it is full.
  void keep(Table& table, const std::string& path, std::shared_ptr<const KnownFile> known) const;

  const std::size_t most_;
  const std::chrono::milliseconds settle_;
  mutable std::shared_mutex mu_;
  Table files_;
  // Each made, written and read by its thread alone.
  mutable std::array<std::unique_ptr<Table>, kThreadsWithOwn> own_;
};

}  // namespace vrn::platform::fileserver
