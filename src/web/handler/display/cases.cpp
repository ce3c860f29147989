// The pages of one test case.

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
using domain::test::Case;
using domain::test::CaseVersion;

// Renders the page for a case that the caller has already loaded and authorised; no permission is
// checked here. When created holds a value, the page is sent as the answer to a creation.
void ShowCase(const domain::project::Project& p, Case& tc, const std::vector<domain::comment::Comment>& c,
              const std::vector<domain::user::User>& testers, const std::vector<std::string>& heldBy, http::Answer& w,
              const http::Request& r, const std::optional<std::string>& created) {
  // The request takes part in choosing the version, so the page may show an older one. EditCaseGet
  // asks for the latest instead.
  const CaseVersion& version = GetTestCaseVersion(r, tc);
  const std::vector<domain::user::User> shownTesters = ShownUsers(testers);
  const std::vector<domain::comment::Comment> shownComments = ShownComments(c);
  Page page = StartPage(r);
  if (created) page.AnswerCreated(*created);
  page.Context.With("Project", ShownProject(p))
      .With("TestCase", context::View(tc))
      .With("TestCaseVersion", context::View(version))
      .With("Testers", context::View(shownTesters));
  WithDuration(page.Context, version.Duration);
  page.Context.With("Comments", context::View(shownComments))
      .With("CommentRunID", NewRunID())
      .With("DeleteTestCase", context::View(domain::modal::TestCaseDeleteMessage))
      .With("HeldBy", context::View(heldBy));
  page.Print(w, r, Frame::Project,
             {"tab-project/testcases/show", "tab-project/comments", "tab-project/comment", "modal/delete-pop-up",
              "modal/tester-assignment"});
}

// An empty result has two meanings: no sequence holds the case, or the user may not delete it. Do
// not read it as leave to delete. The early return also spares the store a query for users who
// cannot delete.
std::vector<std::string> HoldersForDelete(const CaseHolderLister& holders, const domain::project::Project& p,
                                          const domain::user::User* u, const Case& c) {
  if (!p.GetPermissions(u).DeleteCase) return {};
  return holders.SequencesHolding(c.ID());
}

http::Handler ShowCaseGet(CasePageStores stores) {
  return [comments = std::move(stores.Comments), assignees = std::move(stores.Assignees),
          holders = std::move(stores.Holders)](http::Answer& w, http::Request& r) {
    const Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const ContextEntities& e = page.Entities;
    // Checked before the lines below dereference e.Case. e.Project is dereferenced without a
    // check, which relies on StartProjectPage having refused a request without a project.
    if (!e.Case) throw e.Err();
    const auto c = comments->GetCommentsForTest(*e.Case, *e.Project, e.User.get());
    const auto testers = assignees->GetAssigneesForTest(e.Case->ID());
    // The user may be null for a visitor, so he is passed on as a pointer. ShowCase can take the
    // case as non-const although page is const, since that const does not reach through the
    // pointer.
    ShowCase(*e.Project, *e.Case, c, testers, HoldersForDelete(*holders, *e.Project, e.User.get(), *e.Case), w, r);
  };
}

// Needs no case in the request, so unlike its neighbours it looks at the project alone.
void CreateCaseGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::CreateCase);
  page.Context.With("Project", ShownProject(page.Project()));
  page.Print(w, r, Frame::Project,
             {"tab-project/testcases/new", "modal/teststep-edit", "modal/manage-versions", "modal/delete-pop-up"});
}

void EditCaseGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::EditCase);
  if (!page.Entities.Case) throw page.Entities.Err();
  // Editing starts from the newest version, whatever version the request may name, because an edit
  // of an older one is refused as stale when it is saved.
  const CaseVersion& version = GetLatestTestCaseVersion(r, *page.Entities.Case);
  page.Context.With("Project", ShownProject(page.Project()))
      .With("TestCase", context::View(*page.Entities.Case))
      .With("TestCaseVersion", context::View(version));
  WithDuration(page.Context, version.Duration);
  page.Print(w, r, Frame::Project, {"tab-project/testcases/edit", "modal/teststep-edit", "modal/manage-versions"});
}

// Picks no single version: the template gets the whole case and with it the list of its versions.
void HistoryCaseGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  if (!page.Entities.Case) throw page.Entities.Err();
  page.Context.With("Project", ShownProject(page.Project())).With("TestCase", context::View(*page.Entities.Case));
  page.Print(w, r, Frame::Project, {"tab-project/testcases/history"});
}

}  // namespace vrn::web::handler::display
