#pragma once

#include <stdexcept>

namespace vrn::platform::http {

// A failure of this package: a request target that cannot be read, a port
// that cannot be bound, a server that cannot serve.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vrn::platform::http
