#pragma once

#include <stdexcept>

namespace vrn::domain::test {

// A record or request that breaks the rules of tests and protocols.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vrn::domain::test
