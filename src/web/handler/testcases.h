#pragma once
// Loading several test cases by id.

#include <vector>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler {

// The cases of the ids that exist, in the order of the ids; ids of cases
// that do not exist are skipped. The first failure of the getter passes on
// unchanged and ends the call, and the cases found before it are dropped:
// every caller answers the failure and none can use part of the list, and
// a part handed back beside a failure could be shown as if it were whole.
std::vector<domain::test::Case> GetTestCases(const TestCaseGetter& getter, const std::vector<domain::id::TestID>& ids);

}  // namespace vrn::web::handler
