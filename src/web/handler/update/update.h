#pragma once
// The edits of a test case and a test sequence (and, last below, of a
// comment). An edit sends the whole test as it should be; a new name renames
// it, new content becomes a new version numbered one above the newest, and
// when neither differs nothing is written. Names are trimmed and checked as
// for a new test. The rename and the new version are stored in one
// transaction, so a failing save leaves the old name.
//
// The forms send the number of the version the edit started from ("BaseVersion"
// of the case body, "baseVersion" of the sequence form); without it the edit
// starts from the newest version the request found. When that is no longer
// the newest stored version (another edit was saved meanwhile, or the form
// was opened on an older one), the edit is refused with 409 and nothing is
// stored; so is a rename to a name that another request took between the
// check and the write (NameTakenMeanwhile), and an edit of a test that
// another edit renamed after this request read it. A test deleted between
// the read and the write is the 404 "Test not found".
//
// Success is 201 with the test's page and the header "newName" holding the
// name after the edit, URL-encoded. The case page shows the version the
// request names, the newest by default; the sequence page always the newest.

#include <memory>

#include "domain/id/id.h"
#include "domain/test/test.h"
#include "platform/http/handler.h"
#include "ports/cases.h"
#include "ports/sequences.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::update {

// The edits of tests, each saved in one transaction (ports/cases.h,
// ports/sequences.h).
using ports::TestCaseEditor;
using ports::TestSequenceEditor;

// PUT P/testcases/:testcase/update (EditCase): a JSON body {"IsMinor",
// "InputCommitMessage", "Data" (the case form's content), "BaseVersion"}.
// The answer is the case's page, with the sequences that keep it.
struct CaseEditStores {
  std::shared_ptr<const TestCaseEditor> Cases;
  std::shared_ptr<const domain::id::TestExistenceChecker> Names;  // checks a new name
  std::shared_ptr<const ports::Comments> Comments;
  std::shared_ptr<const TaskAssigneeGetter> Assignees;
  std::shared_ptr<const CaseHolderLister> Holders;
};
platform::http::Handler CasePut(CaseEditStores stores);

// PUT P/testsequences/:testsequence/update (EditSequence): the sequence
// form's fields with "inputCommitMessage", "isMinor" and "baseVersion".
struct SequenceEditStores {
  std::shared_ptr<const TestCaseGetter> Cases;  // the cases the edit lists
  std::shared_ptr<const TestSequenceEditor> Sequences;
  std::shared_ptr<const domain::id::TestExistenceChecker> Names;  // checks a new name
  std::shared_ptr<const ports::Comments> Comments;
  std::shared_ptr<const TaskAssigneeGetter> Assignees;
};
platform::http::Handler SequencePut(SequenceEditStores stores);

// PUT P/comment: the signed-in author changes the text of a comment of the
// path's project, given by "commentId", to "commentText". The answer is the
// comment's fragment, marked as edited. A visitor, a user who may no longer
// see the project and anyone but the author get 403; an id that is no number
// and an empty text 400; a comment the project does not hold 404. Nothing is
// stored on a refusal.
platform::http::Handler CommentPut(std::shared_ptr<const Comments> commentStore);

}  // namespace vrn::web::handler::update
