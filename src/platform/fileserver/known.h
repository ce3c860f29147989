#pragma once
// What a file route learnt of the files it served, by the path it was asked
// for, so that a request for a known file costs one stat: the answer comes
// from the descriptor opened when the file was learnt for as long as that
// path names the same file, unchanged (device, inode, size and modification
// time alike). A file that changed, moved or went is looked up anew. Only a
// small file, whose bytes are kept, can be seen stale: when it is rewritten
// with the same size within one tick of the file system's clock after its
// previous change, the new bytes show from its next change on. The table is
// bounded; when it is full it starts again empty.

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
  explicit KnownFiles(std::size_t most = 1024) : most_(most) {}

  // The file the path named when it was learnt, if it still names it.
  std::shared_ptr<const KnownFile> Find(const std::string& path) const;
  void Learn(std::string path, std::shared_ptr<const KnownFile> known);

 private:
  const std::size_t most_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const KnownFile>> files_;
};

}  // namespace vrn::platform::fileserver
