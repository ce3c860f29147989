#pragma once
// The reads of the case and sequence lists (ports/test_lists.h, met by the
// store of the list pages).

#include "ports/test_lists.h"

namespace vrn::web::handler::list {

using ports::TestCaseRowLister;
using ports::TestSequenceRowLister;

}  // namespace vrn::web::handler::list
