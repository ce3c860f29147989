#pragma once
// The duplication of a test case or a test sequence into a new one of the
// same project: the copy takes a new name ("inputTestCaseName" or
// "inputTestSequenceName", trimmed and checked as any new name), the labels
// and the versions from 1 up to the one the form value "version" names; newer
// versions, comments, protocols and testers stay with the original. The
// copy's preconditions are stored as rows of its own.
//
// Success is 201 with the header "newName" (the copy's name, URL-encoded) and
// the copy's page at its newest version. A taken or invalid name is 400
// "Invalid name" (409 NameTakenMeanwhile when another request took the name
// between the check and the write), a missing version or one outside 1 to the number of
// versions 400 "Invalid test case version"; nothing is stored then, and
// without the permission (a visitor too) the answer is 403.

#include <memory>

#include "domain/id/id.h"
#include "platform/http/handler.h"
#include "web/handler/creation/creation.h"

namespace vrn::web::handler::duplication {

// POST P/testcases/:testcase/duplicate (DuplicateCase). The name is checked
// against the project's cases.
platform::http::Handler CasePost(std::shared_ptr<const creation::TestCaseCreator> cases,
                                 std::shared_ptr<const domain::id::TestExistenceChecker> caseChecker);

// POST P/testsequences/:testsequence/duplicate (DuplicateSequence).
platform::http::Handler SequencePost(std::shared_ptr<const creation::TestSequenceCreator> sequences,
                                     std::shared_ptr<const domain::id::TestExistenceChecker> sequenceChecker);

}  // namespace vrn::web::handler::duplication
