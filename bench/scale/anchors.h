#pragma once
// The plain SQL beside a request: the statements that read what its answer
// shows from the stored rows, run on the raw C API with every column of
// every row read as text, and nothing else. The ratio of a request to its
// anchor is what the server, the stores and the page cost on top.

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace vrn::bench {

struct Anchor {
  std::string name;
  std::vector<std::string> statements;  // run one after the other, each to its last row
};

// The anchors of the data set's requests, by the request's name.
std::vector<Anchor> ScaleAnchors();

class AnchorRunner {
 public:
  explicit AnchorRunner(const std::filesystem::path& database);
  ~AnchorRunner();
  AnchorRunner(const AnchorRunner&) = delete;
  AnchorRunner& operator=(const AnchorRunner&) = delete;

  // Seconds for one run of the statements; rows counts the rows read.
  double Run(const Anchor& a, std::size_t& rows);

 private:
  ::sqlite3* db_ = nullptr;
};

}  // namespace vrn::bench
