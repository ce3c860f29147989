// The print views of the case list and of one test case.

#include <utility>
#include <vector>

#include "domain/project/permissions.h"
#include "web/context/records.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/printing/printing.h"
#include "web/handler/versions.h"

namespace vrn::web::handler::printing {

namespace http = platform::http;
using domain::project::Permissions;

namespace {

constexpr std::string_view kCaseList = "tab-project/testcases/list-print";
constexpr std::string_view kCase = "tab-project/testcases/show-print";

// Puts the case and the chosen version into the page's context side by side, since the case holds
// all its versions and the template has to be told which one to print.
void printTestCase(Page& page, const domain::test::Case& tc, const domain::test::CaseVersion& version) {
  page.Context.With("Project", display::ShownProject(page.Project()))
      .With("TestCase", context::View(tc))
      .With("TestCaseVersion", context::View(version));
  display::WithDuration(page.Context, version.Duration);
}

}  // namespace

http::Handler CasesListGet(std::shared_ptr<const TestCaseLister> lister) {
  // The handler keeps its own share of the lister, so it stays alive as long as the route does.
  return [lister = std::move(lister)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    // Read only after StartProjectPage has checked the permission, and limited to the project of
    // this request.
    const std::vector<domain::test::Case> cases = lister->List(page.Project().ID());
    page.Context.With("Project", display::ShownProject(page.Project())).With("TestCases", context::View(cases));
    page.Print(w, r, Frame::Print, {kCaseList}, {kCaseList});
  };
}

void CaseGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  // Has to come before the dereference below: without a case in the request, the error kept with
  // the entities becomes the answer.
  if (!page.Entities.Case) throw page.Entities.Err();
  domain::test::Case& tc = *page.Entities.Case;
  const domain::test::CaseVersion& version = GetTestCaseVersion(r, tc);
  printTestCase(page, tc, version);
  page.Print(w, r, Frame::Print, {kCase}, {kCase});
}

}  // namespace vrn::web::handler::printing
