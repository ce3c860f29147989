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
platform::http::Handler CasePost(creation::CaseCreationStores stores);

// POST P/testsequences/:testsequence/duplicate (DuplicateSequence).
struct SequenceCopyStores {
  std::shared_ptr<const creation::TestSequenceCreator> Sequences;
  std::shared_ptr<const domain::id::TestExistenceChecker> Names;  // checks the copy's name
};
platform::http::Handler SequencePost(SequenceCopyStores stores);

}  // namespace vrn::web::handler::duplication
