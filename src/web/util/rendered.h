#pragma once
// RenderedTexts: the HTML that one rendering made of each text, kept for
// the texts asked for most lately, so that a page that shows the same
// description on every request renders it once. A text is found by the
// hash of its content and then compared whole, so an answer is always the
// rendering of exactly the text asked for. What is kept stays within a
// bound of bytes (texts and their HTML together); the texts asked for
// least lately go first. Safe to use from many threads at once.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vrn::web::util {

class RenderedTexts {
 public:
  using Render = std::function<std::string(std::string_view)>;
  using Hash = std::function<std::size_t(std::string_view)>;

  // render must give the same HTML for the same text every time. A text
  // whose text and HTML alone exceed a quarter of the bound is rendered
  // every time and not kept. Of two texts with the same hash the one asked
  // for later is kept.
  RenderedTexts(Render render, std::size_t maxBytes, Hash hash = std::hash<std::string_view>{})
      : render_(std::move(render)), hash_(std::move(hash)), maxBytes_(maxBytes) {}

  // The HTML of the text, rendered now or kept from before.
  std::string Get(std::string_view text);

  // The bytes kept now (texts and HTML), for tests.
  std::size_t KeptBytes() const;

 private:
  struct Entry {
    std::size_t hash;
    std::string text;
    std::string html;
  };
  void keep(std::size_t hash, std::string_view text, const std::string& html);

  Render render_;
  Hash hash_;
  std::size_t maxBytes_;
  mutable std::mutex mu_;
  std::list<Entry> entries_;  // most lately asked first
  std::unordered_map<std::size_t, std::list<Entry>::iterator> byHash_;
  std::size_t bytes_ = 0;
};

}  // namespace vrn::web::util
