#pragma once
// The deletion of a test case and a test sequence. A delete removes the test
// with everything that hangs on it alone (versions, protocols, comments,
// tasks) in one transaction, or nothing. A case that test sequences keep in
// their stored versions or protocols stays: 409, naming them. Success is a
// 303 to the project's own path as a fragment
// ("/owner/project?fragment=true"). Without the permission (a visitor too)
// the answer is 403; a test that is gone by the time of the delete, 404.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::deletion {

// DELETE P/testcases/:testcase (DeleteCase), served as the case's address
// with its trailing slash, as the router does.
platform::http::Handler CaseDelete(std::shared_ptr<const TestCaseDeleter> cases);

// DELETE P/testsequences/:testsequence (DeleteSequence).
platform::http::Handler SequenceDelete(std::shared_ptr<const TestSequenceDeleter> sequences);

}  // namespace vrn::web::handler::deletion
