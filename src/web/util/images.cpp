#include "web/util/images.h"

#include <algorithm>

namespace vrn::web::util {

std::vector<std::string> GetImagesFromMarkdown(std::string_view md) {
  std::vector<std::string> targets;
  std::size_t pos = 0;
  while ((pos = md.find("![", pos)) != std::string_view::npos) {
    const std::size_t lineEnd = std::min(md.find('\n', pos), md.size());
    const std::string_view line = md.substr(0, lineEnd);
    // Only the first "](" can lead to a match: a later one leaves less room
    // for ")". When that fails, every later "![" of the line fails the same
    // way, so the search goes on at the next line.
    const std::size_t open = line.find("](", pos + 2);
    const std::size_t close = open == std::string_view::npos ? open : line.find(')', open + 2);
    if (close == std::string_view::npos) {
      pos = lineEnd;
      continue;
    }
    targets.emplace_back(md.substr(open + 2, close - open - 2));
    pos = close + 1;
  }
  return targets;
}

}  // namespace vrn::web::util
