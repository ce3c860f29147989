// The print views of the sequence list and of one test sequence.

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

// Answers requests for the print views of a project's sequence list and of one sequence with its
// chosen version. Both handlers open the project page with the DisplayProject permission, put
// their records into the page's context and then print it in the print frame, so the context has
// to be complete before Print.
constexpr std::string_view kSequenceList = "tab-project/testsequences/list-print";
constexpr std::string_view kSequence = "tab-project/testsequences/show-print";

void printTestSequence(Page& page, const domain::test::Sequence& ts, const domain::test::SequenceVersion& version) {
  page.Context.With("Project", display::ShownProject(page.Project()))
      .With("TestSequence", context::View(ts))
      .With("TestSequenceVersion", context::View(version));
}

}  // namespace

// The handler keeps its own share of the lister, so it can outlive the call that registers it.
http::Handler SequencesListGet(std::shared_ptr<const TestSequenceLister> lister) {
  return [lister = std::move(lister)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const std::vector<domain::test::Sequence> sequences = lister->List(page.Project().ID());
    page.Context.With("Project", display::ShownProject(page.Project()))
        .With("TestSequences", context::View(sequences));
    page.Print(w, r, Frame::Print, {kSequenceList}, {kSequenceList});
  };
}

void SequenceGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  // The pointer is empty when the request has no sequence to show; the error kept with the
  // entities is thrown before anything dereferences it.
  if (!page.Entities.Sequence) throw page.Entities.Err();
  domain::test::Sequence& ts = *page.Entities.Sequence;
  const domain::test::SequenceVersion& version = GetTestSequenceVersion(r, ts);
  printTestSequence(page, ts, version);
  page.Print(w, r, Frame::Print, {kSequence}, {kSequence});
}

}  // namespace vrn::web::handler::printing
