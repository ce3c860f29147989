#pragma once
// The creation of projects (with an optional import of a project file), of
// test cases and test sequences in a project, and the input records and
// helpers that the edits (package update) read their forms with; new
// comments on tests.
//
// A case comes as one JSON document (TestCaseInput) with the type
// application/json; a sequence as form fields (TestSequenceInput). Every
// check runs before the one store call that inserts the test with its
// version 1; a creation never writes over a stored test, so of two creations
// of one name the second is refused: as any taken name when its check finds
// the first, with the 409 of NameTakenMeanwhile when the store does. Success
// is a 303 to the project's list of that kind as a fragment
// (".?fragment=true") with the header "newName" holding the stored name,
// URL-encoded.

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "ports/cases.h"
#include "ports/projects.h"
#include "ports/sequences.h"
#include "web/handler/entities.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::creation {

// The creations of projects and tests (ports/projects.h, ports/cases.h,
// ports/sequences.h).
using ports::ProjectCreator;
using ports::TestCaseCreator;
using ports::TestSequenceCreator;

// POST /projects/save: a new project of the signed-in user, who becomes its
// member with the role Owner, from the form fields "inputProjectName",
// "inputProjectDesc", "optionsProjectVisibility" (exactly "public",
// "internal" or "private", checked first, else 400), "inputProjectLogo" (an
// image as a data URL, else none) and "inputImport" (empty, or the text of a
// project file, whose SUT versions, labels, roles and tests the project
// takes: importProjectJson). A visitor gets 403; a name that is taken or
// breaks the name rules, an unusable image and a file that cannot be
// imported get 400, a name taken by another request between the check and
// the write 409 (NameTakenMeanwhile); nothing is stored then, nor an image
// file left. Success is 200 with an empty body and the headers "newName"
// (the stored name) and "signedInUser", both URL-encoded.
struct ProjectCreationStores {
  std::shared_ptr<const ProjectCreator> Projects;
  std::shared_ptr<const domain::id::ProjectExistenceChecker> Names;  // checks the new name
};
platform::http::Handler ProjectPost(ProjectCreationStores stores);

// POST P/testcases/save (CreateCase). The name is checked against the
// project's cases only.
struct CaseCreationStores {
  std::shared_ptr<const TestCaseCreator> Cases;
  std::shared_ptr<const domain::id::TestExistenceChecker> Names;  // checks the new name
};
platform::http::Handler CasePost(CaseCreationStores stores);

// POST P/testsequences/save (CreateSequence). The name is checked against
// the project's sequences only; the cases are found by name among the
// project's cases.
struct SequenceCreationStores {
  std::shared_ptr<const TestCaseGetter> Cases;  // the cases the sequence lists
  std::shared_ptr<const TestSequenceCreator> Sequences;
  std::shared_ptr<const domain::id::TestExistenceChecker> Names;  // checks the new name
};
platform::http::Handler SequencePost(SequenceCreationStores stores);

// PUT P/testcases/:testcase/ and PUT P/testsequences/:testsequence/: a new
// comment of the signed-in user (who may see the project) with the form
// value "commentText" (empty allowed) on the test's newest version. The
// answer is the comment's fragment (WriteComment); a visitor and a user who
// may not see the project get 403, and nothing is stored.
platform::http::Handler CaseCommentPut(std::shared_ptr<const CommentAdder> commentAdder);
platform::http::Handler SequenceCommentPut(std::shared_ptr<const CommentAdder> commentAdder);

// The request's entities for a write of a comment: a signed-in user who may
// see the path's project, else UnauthorizedAccess.
ContextEntities StartCommentWrite(const platform::http::Request& r);

// Sends the fragment of one comment ("comment" of tab-project/comment,
// executed with the comment itself), its author's address left out. When it
// does not render, the 500 page is sent instead; the comment stays stored.
void WriteComment(const domain::comment::Comment& c, platform::http::Answer& w, const platform::http::Request& r);

// Stores a built case (a creation, an import): its name checked, then
// created; the store's refusal passes as its failure.
void addCase(const TestCaseCreator& cases, const domain::id::TestExistenceChecker& caseChecker, domain::test::Case& tc);

struct TestSequenceInput;
// The sequence of the input with its version 1 and the chosen cases, its
// name checked; stores nothing.
domain::test::Sequence createTestSequence(const TestCaseGetter& t,
                                          const domain::id::TestExistenceChecker& sequenceChecker,
                                          const domain::project::Project& p, const TestSequenceInput& input,
                                          const platform::http::Request& r);

}  // namespace vrn::web::handler::creation
