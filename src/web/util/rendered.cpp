#include "web/util/rendered.h"

namespace vrn::web::util {

std::string RenderedTexts::Get(std::string_view text) {
  const std::size_t hash = hash_(text);
  {
    std::lock_guard lock(mu_);
    const auto it = byHash_.find(hash);
    if (it != byHash_.end() && it->second->text == text) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->html;
    }
  }
  // Rendered outside the lock: two requests may render one text at once,
  // and the second keeps what the first kept.
  std::string html = render_(text);
  keep(hash, text, html);
  return html;
}

void RenderedTexts::keep(std::size_t hash, std::string_view text, const std::string& html) {
  const std::size_t size = text.size() + html.size();
  if (size > maxBytes_ / 4) return;
  std::lock_guard lock(mu_);
  if (const auto it = byHash_.find(hash); it != byHash_.end()) {
    // The same text kept meanwhile, or another of the same hash: the newer one stays.
    bytes_ -= it->second->text.size() + it->second->html.size();
    entries_.erase(it->second);
    byHash_.erase(it);
  }
  while (!entries_.empty() && bytes_ + size > maxBytes_) {
    const Entry& last = entries_.back();
    bytes_ -= last.text.size() + last.html.size();
    byHash_.erase(last.hash);
    entries_.pop_back();
  }
  entries_.push_front(Entry{hash, std::string(text), html});
  byHash_.emplace(hash, entries_.begin());
  bytes_ += size;
}

std::size_t RenderedTexts::KeptBytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

}  // namespace vrn::web::util
