// The print views of the protocol list and of the chosen test's protocols.

#include <string_view>
#include <utility>

#include "domain/project/permissions.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/list/list.h"
#include "web/handler/printing/printing.h"

namespace vrn::web::handler::printing {

namespace http = platform::http;
using domain::project::Permissions;

namespace {

constexpr std::string_view kPrintRows = "tab-project/protocols/print-rows";

// The protocols of the test that the cookies choose, in the project's frame.
void printTabTestProtocols(http::Answer& w, http::Request& r, std::string_view file) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  const list::Selection s = list::GetSelection(r);
  page.Context.With("SelectedTestCase", s.SelectedCase)
      .With("SelectedTestSequence", s.SelectedSequence)
      .With("SelectedType", s.SelectedType)
      .With("Project", display::ShownProject(page.Project()));
  page.Print(w, r, Frame::Project, {file, kPrintRows});
}

}  // namespace

// The list page's own handler: the print view shows the same page, and the
// print stylesheet leaves out what does not belong on paper.
http::Handler ProtocolsListGet(list::ProtocolListStores stores) { return list::ProtocolsGet(std::move(stores)); }

void CaseProtocolsGet(http::Answer& w, http::Request& r) {
  printTabTestProtocols(w, r, "tab-project/protocols/testcase-print");
}

void SequenceProtocolsGet(http::Answer& w, http::Request& r) {
  printTabTestProtocols(w, r, "tab-project/protocols/testsequence-print");
}

}  // namespace vrn::web::handler::printing
