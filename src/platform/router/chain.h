#pragma once
// Chains of request filters. A filter gets the answer, the request and the
// rest of the chain; it either calls next once with the same request or
// answers by itself and stops. A chain never changes: extending one makes a
// new chain and leaves the old one as it was.

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/http/handler.h"

namespace vrn::platform::router {

using Filter = std::function<void(http::Answer&, http::Request&, const http::Handler& next)>;

class Chain {
 public:
  Chain() = default;
  Chain(std::initializer_list<Filter> filters);

  // A new chain: this chain's filters, then the given ones.
  Chain Append(std::initializer_list<Filter> filters) const;
  Chain Extend(const Chain& more) const;

  // The handler that runs the filters in order and then the handler.
  http::Handler Then(http::Handler handler) const;

 private:
  explicit Chain(std::vector<Filter> filters);
  std::shared_ptr<const std::vector<Filter>> filters_;
};

}  // namespace vrn::platform::router
