#pragma once
// The pages of one test case or test sequence: its page in any stored
// version, the forms for a new one and for an edit (on the newest version
// only) and its history; all GET routes below the project prefix that only
// read. Each answers a full page in the project's frame, or the page's
// content alone for a fragment request ("fragment" true).
//
// ShowCase and ShowSequence render the test pages for the handlers here and
// again for the edits and duplications, which write their status and
// headers first.

#include <memory>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "web/handler/stores.h"

namespace vrn::web::handler::display {

// GET P/testcases/:testcase/: the case with its comments and testers (DisplayProject).
platform::http::Handler ShowCaseGet(std::shared_ptr<const Comments> comments,
                                    std::shared_ptr<const TaskAssigneeGetter> assignees);
// GET P/testcases/new (CreateCase).
void CreateCaseGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/testcases/:testcase/edit, only on the newest version (EditCase).
void EditCaseGet(platform::http::Answer& w, platform::http::Request& r);
// GET P/testcases/:testcase/history (DisplayProject).
void HistoryCaseGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/testsequences/:testsequence/ (DisplayProject).
platform::http::Handler ShowSequenceGet(std::shared_ptr<const Comments> comments,
                                        std::shared_ptr<const TaskAssigneeGetter> assignees);
// GET P/testsequences/new, with the project's cases to choose from (CreateSequence).
platform::http::Handler CreateSequenceGet(std::shared_ptr<const TestCaseLister> cases);
// GET P/testsequences/:testsequence/edit, only on the newest version (EditSequence).
platform::http::Handler EditSequenceGet(std::shared_ptr<const TestCaseLister> cases);
// GET P/testsequences/:testsequence/history (DisplayProject).
void HistorySequenceGet(platform::http::Answer& w, platform::http::Request& r);

// The case page of the version the request selects. Comments and testers
// are shown as given; testers and comment authors by name only. A status
// and headers the caller wrote before stay only when the page renders: an
// invalid version (400) or a page that cannot be printed (500) is thrown,
// and the route table's answer to it replaces everything the caller wrote.
void ShowCase(const domain::project::Project& p, domain::test::Case& tc,
              const std::vector<domain::comment::Comment>& c, const std::vector<domain::user::User>& testers,
              platform::http::Answer& w, const platform::http::Request& r);

// The same for a sequence. The selected version's SequenceInfo is computed
// anew in place from its cases, which stay as they are.
void ShowSequence(const domain::project::Project& p, domain::test::Sequence& ts,
                  const std::vector<domain::comment::Comment>& c, const std::vector<domain::user::User>& testers,
                  platform::http::Answer& w, const platform::http::Request& r);

}  // namespace vrn::web::handler::display
