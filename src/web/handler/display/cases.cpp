// The pages of one test case.

#include <utility>

#include "domain/modal/modal.h"
#include "web/context/records.h"
#include "web/handler/display/display.h"
#include "web/handler/display/page.h"
#include "web/handler/print.h"
#include "web/handler/trees.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::project::Permissions;
using domain::test::Case;
using domain::test::CaseVersion;

namespace {

platform::tmpl::Template getTabTestCaseShow(const http::Request& r) {
  return PageTemplate(r, Frame::NoSideBar,
                      {"tab-project/content-project-tabs", "tab-project/testcases/show", "tab-project/comments",
                       "tab-project/comment", "modal/delete-pop-up", "modal/tester-assignment"},
                      {"tab-project/testcases/show", "tab-project/comments", "tab-project/comment",
                       "modal/delete-pop-up", "modal/tester-assignment"});
}

platform::tmpl::Template getTestCaseNewFragment(const http::Request& r) {
  return PageTemplate(r, Frame::NoSideBar,
                      {"tab-project/content-project-tabs", "modal/teststep-edit", "modal/manage-versions",
                       "modal/delete-pop-up", "tab-project/testcases/new"},
                      {"tab-project/testcases/new", "modal/teststep-edit", "modal/manage-versions",
                       "modal/delete-pop-up"});
}

platform::tmpl::Template getTabTestCaseEdit(const http::Request& r) {
  return PageTemplate(r, Frame::NoSideBar,
                      {"tab-project/content-project-tabs", "modal/teststep-edit", "modal/manage-versions",
                       "tab-project/testcases/edit"},
                      {"tab-project/testcases/edit", "modal/teststep-edit", "modal/manage-versions"});
}

platform::tmpl::Template getTabTestCaseHistory(const http::Request& r) {
  return PageTemplate(r, Frame::NoSideBar, {"tab-project/content-project-tabs", "tab-project/testcases/history"},
                      {"tab-project/testcases/history"});
}

// The estimated duration in whole hours (not wrapped at 24), minutes and seconds.
void withDuration(context::Context& ctx, const CaseVersion& v) {
  const auto hms = v.Duration.ConvertToHHMMSS();
  ctx.With("DurationHours", hms.Hours).With("DurationMin", hms.Minutes).With("DurationSec", hms.Seconds);
}

}  // namespace

void ShowCase(const domain::project::Project& p, Case& tc, const std::vector<domain::comment::Comment>& c,
              const std::vector<domain::user::User>& testers, http::Answer& w, const http::Request& r) {
  AnswerPage(w, r, [&](http::Answer& page) {
    const platform::tmpl::Template tmpl = getTabTestCaseShow(r);
    const CaseVersion& version = GetTestCaseVersion(r, tc);
    const std::vector<domain::user::User> shownTesters = ShownUsers(testers);
    const std::vector<domain::comment::Comment> shownComments = ShownComments(c);
    context::Context ctx = PageContext(r);
    ctx.With("Project", ShownProject(p))
        .With("TestCase", context::View(tc))
        .With("TestCaseVersion", context::View(version))
        .With("Testers", context::View(shownTesters));
    withDuration(ctx, version);
    ctx.With("Comments", context::View(shownComments))
        .With("DeleteTestCase", context::View(domain::modal::TestCaseDeleteMessage));
    PrintTmpl(ctx, tmpl, page, r);
  });
}

http::Handler ShowCaseGet(std::shared_ptr<const Comments> comments,
                          std::shared_ptr<const TaskAssigneeGetter> assignees) {
  return [comments = std::move(comments), assignees = std::move(assignees)](http::Answer& w, http::Request& r) {
    Serve(w, r, [&] {
      const ContextEntities e = StartPage(r, Needs::Case, &Permissions::DisplayProject);
      const auto c = comments->GetCommentsForTest(*e.Case, *e.Project, e.User.get());
      const auto testers = assignees->GetAssigneesForTest(e.Case->ID());
      ShowCase(*e.Project, *e.Case, c, testers, w, r);
    });
  };
}

void CreateCaseGet(http::Answer& w, http::Request& r) {
  Serve(w, r, [&] {
    const ContextEntities e = StartPage(r, Needs::Project, &Permissions::CreateCase);
    const platform::tmpl::Template tmpl = getTestCaseNewFragment(r);
    context::Context ctx = PageContext(r);
    ctx.With("Project", ShownProject(*e.Project));
    PrintTmpl(ctx, tmpl, w, r);
  });
}

void EditCaseGet(http::Answer& w, http::Request& r) {
  Serve(w, r, [&] {
    const ContextEntities e = StartPage(r, Needs::Case, &Permissions::EditCase);
    const platform::tmpl::Template tmpl = getTabTestCaseEdit(r);
    const CaseVersion& version = GetLatestTestCaseVersion(r, *e.Case);
    context::Context ctx = PageContext(r);
    ctx.With("Project", ShownProject(*e.Project))
        .With("TestCase", context::View(*e.Case))
        .With("TestCaseVersion", context::View(version));
    withDuration(ctx, version);
    PrintTmpl(ctx, tmpl, w, r);
  });
}

void HistoryCaseGet(http::Answer& w, http::Request& r) {
  Serve(w, r, [&] {
    const ContextEntities e = StartPage(r, Needs::Case, &Permissions::DisplayProject);
    const platform::tmpl::Template tmpl = getTabTestCaseHistory(r);
    context::Context ctx = PageContext(r);
    ctx.With("Project", ShownProject(*e.Project)).With("TestCase", context::View(*e.Case));
    PrintTmpl(ctx, tmpl, w, r);
  });
}

}  // namespace vrn::web::handler::display
