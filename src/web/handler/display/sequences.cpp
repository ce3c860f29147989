// The pages of one test sequence.

#include <utility>

#include "domain/modal/modal.h"
#include "web/context/records.h"
#include "web/handler/display/display.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/run_ids.h"
#include "web/handler/trees.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::project::Permissions;
using domain::test::Sequence;
using domain::test::SequenceVersion;

// Builds the pages that show, create, edit and list the history of a test sequence. The handlers
// open with StartProjectPage, naming the permission their page needs, and take the project and
// sequence from the entities it returns. Where a page needs an existing sequence, the entities'
// error is thrown before the sequence is used. They then fill the page's context under the keys
// for the templates and call Print last. ShowSequence does this for the show page and is kept
// apart from its handler, so a caller can also have it show the newest version or announce a
// created sequence.
void ShowSequence(const domain::project::Project& p, Sequence& ts, const std::vector<domain::comment::Comment>& c,
                  const std::vector<domain::user::User>& testers, http::Answer& w, const http::Request& r, Shown shown,
                  const std::optional<std::string>& created) {
  // The check for an empty list guards front(), which is undefined on an empty vector. In that
  // case, and when the newest version wasn't asked for, the request decides through
  // GetTestSequenceVersion.
  const bool newest = shown == Shown::Newest && !ts.SequenceVersions.empty();
  // A reference to the version, not a copy; its SequenceInfo is read further down, after
  // UpdateInfo has run.
  SequenceVersion& version =
      domain::test::UpdateInfo(newest ? ts.SequenceVersions.front() : GetTestSequenceVersion(r, ts));
  const std::vector<domain::user::User> shownTesters = ShownUsers(testers);
  const std::vector<domain::comment::Comment> shownComments = ShownComments(c);
  Page page = StartPage(r);
  if (created) page.AnswerCreated(*created);
  // ShownProject is the form without the project's token, which only the project settings show.
  page.Context.With("Project", ShownProject(p))
      .With("TestSequence", context::View(ts))
      .With("TestSequenceVersion", context::View(version))
      .With("Testers", context::View(shownTesters))
      .With("SequenceInfo", context::Owned(version.SequenceInfo))
      .With("Comments", context::View(shownComments))
      .With("CommentRunID", NewRunID())
      .With("DeleteTestSequence", context::View(domain::modal::TestSequenceDeleteMessage));
  page.Print(w, r, Frame::Project,
             {"tab-project/testsequences/show", "tab-project/comments", "tab-project/comment",
              "modal/tester-assignment", "modal/delete-pop-up"});
}

http::Handler ShowSequenceGet(SequencePageStores stores) {
  // The stores move into the handler, which is called long after this function has returned.
  return [comments = std::move(stores.Comments), assignees = std::move(stores.Assignees)](http::Answer& w,
                                                                                          http::Request& r) {
    const Page page = StartProjectPage(r, &Permissions::DisplayProject);
    // A reference into page, so page has to stay alive as long as e is used.
    const ContextEntities& e = page.Entities;
    // Must come before the reads below, which dereference the sequence.
    if (!e.Sequence) throw e.Err();
    const auto c = comments->GetCommentsForTest(*e.Sequence, *e.Project, e.User.get());
    const auto testers = assignees->GetAssigneesForTest(e.Sequence->ID());
    ShowSequence(*e.Project, *e.Sequence, c, testers, w, r);
  };
}

http::Handler CreateSequenceGet(std::shared_ptr<const TestCaseLister> cases) {
  return [cases = std::move(cases)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::CreateSequence);
    // The cases of the whole project, offered for selection in the new sequence.
    const std::vector<domain::test::Case> testCases = cases->List(page.Project().ID());
    page.Context.With("Project", ShownProject(page.Project())).With("TestCases", context::View(testCases));
    page.Print(w, r, Frame::Project,
               {"tab-project/testsequences/new", "modal/testcase-selection", "modal/manage-versions"});
  };
}

http::Handler EditSequenceGet(std::shared_ptr<const TestCaseLister> cases) {
  return [cases = std::move(cases)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::EditSequence);
    if (!page.Entities.Sequence) throw page.Entities.Err();
    // Editing starts from the latest version, whereas the show page can show an older one that the
    // request names.
    const SequenceVersion newest = GetLatestTestSequenceVersion(r, *page.Entities.Sequence);
    const std::vector<domain::test::Case> testCases = cases->List(page.Project().ID());
    page.Context.With("Project", ShownProject(page.Project()))
        .With("TestCases", context::View(testCases))
        .With("TestSequence", context::View(*page.Entities.Sequence))
        .With("TestSequenceVersion", context::Owned(newest));
    page.Print(w, r, Frame::Project,
               {"tab-project/testsequences/edit", "modal/testcase-selection", "modal/manage-versions"});
  };
}

void HistorySequenceGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  // No version is chosen here: the template gets the whole sequence.
  if (!page.Entities.Sequence) throw page.Entities.Err();
  page.Context.With("Project", ShownProject(page.Project()))
      .With("TestSequence", context::View(*page.Entities.Sequence));
  page.Print(w, r, Frame::Project, {"tab-project/testsequences/history"});
}

}  // namespace vrn::web::handler::display
