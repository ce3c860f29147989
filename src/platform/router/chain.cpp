#include "platform/router/chain.h"

namespace vrn::platform::router {

Chain::Chain(std::initializer_list<Filter> filters) : Chain(std::vector<Filter>(filters)) {}

Chain::Chain(std::vector<Filter> filters) {
  if (!filters.empty()) filters_ = std::make_shared<const std::vector<Filter>>(std::move(filters));
}

Chain Chain::Append(std::initializer_list<Filter> filters) const { return Extend(Chain(filters)); }

Chain Chain::Extend(const Chain& more) const {
  std::vector<Filter> all;
  if (filters_) all = *filters_;
  if (more.filters_) all.insert(all.end(), more.filters_->begin(), more.filters_->end());
  return Chain(std::move(all));
}

http::Handler Chain::Then(http::Handler handler) const {
  if (!filters_) return handler;
  // Built once, from the end: each step holds the filter and the rest of the
  // chain, so running a chain allocates nothing.
  http::Handler next = std::move(handler);
  for (auto it = filters_->rbegin(); it != filters_->rend(); ++it) {
    next = [filter = *it, rest = std::move(next)](http::Answer& a, http::Request& r) { filter(a, r, rest); };
  }
  return next;
}

}  // namespace vrn::platform::router
