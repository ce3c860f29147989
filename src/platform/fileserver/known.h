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
  explicit KnownFiles(std::size_t most = 1024, std::chrono::milliseconds settle = std::chrono::seconds(1))
      : most_(most), settle_(settle) {}

  // The file the path named when it was learnt, if it still names it.
  std::shared_ptr<const KnownFile> Find(const std::string& path) const;
  // Keeps the file for the path, unless it changed within the last settle.
  void Learn(std::string path, std::shared_ptr<const KnownFile> known);

 private:
  const std::size_t most_;
  const std::chrono::milliseconds settle_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const KnownFile>> files_;
};

}  // namespace vrn::platform::fileserver
