#pragma once
// The deletion of a test case and a test sequence. A delete removes the test
// with everything that hangs on it (versions, protocols, comments, tasks and,
// for a case, its places in sequences) in one transaction, or nothing.
// Success is a 303 to the project's own path as a fragment
// ("/owner/project?fragment=true"). Without the permission (a visitor too)
// the answer is 403; a test that is gone by the time of the delete, 404.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/stores.h"

namespace vrn::web::handler::deletion {

// DELETE P/testcases/:testcase (DeleteCase), served as the case's address
// with its trailing slash, as the router does.
platform::http::Handler CaseDelete(std::shared_ptr<const TestCaseDeleter> cases);

// DELETE P/testsequences/:testsequence (DeleteSequence).
platform::http::Handler SequenceDelete(std::shared_ptr<const TestSequenceDeleter> sequences);

}  // namespace vrn::web::handler::deletion
