#pragma once
// The reads of the case and sequence lists (ports/test_lists.h, met by the
// store of the list pages).

#include <memory>

#include "ports/test_lists.h"

namespace vrn::web::handler::list {

using ports::TestCaseRowLister;
using ports::TestSequenceRowLister;

// The stores of the protocol list and its print view, which offer the tests
// to choose from.
struct ProtocolListStores {
  std::shared_ptr<const TestCaseRowLister> Cases;
  std::shared_ptr<const TestSequenceRowLister> Sequences;
};

}  // namespace vrn::web::handler::list
