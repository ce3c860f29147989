// The print views of the case and sequence lists and of one test case or
// test sequence: one page for both kinds, each with its own files and keys.

#include <memory>
#include <string_view>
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

// Builds the print views of lists and single tests for cases and sequences from two shared
// templates. CaseViews and SequenceViews supply what differs: the record type, the template files,
// the context keys and the access to entity and version. listGet and testGet open the project page
// with the DisplayProject permission, fill its context and print it, and the public functions at
// the end only choose the kind.
struct CaseViews {
  using Test = domain::test::Case;
  static constexpr std::string_view kList = "tab-project/testcases/list-print";
  static constexpr std::string_view kShow = "tab-project/testcases/show-print";
  static constexpr std::string_view kListKey = "TestCases";
  static constexpr std::string_view kTestKey = "TestCase";
  static constexpr std::string_view kVersionKey = "TestCaseVersion";
  static std::shared_ptr<Test>& Of(ContextEntities& e) { return e.Case; }
  static auto& Version(const http::Request& r, Test& t) { return GetTestCaseVersion(r, t); }
  // A case's print view shows its version's estimated duration.
  static void AddVersion(context::Context& ctx, const domain::test::CaseVersion& v) {
    display::WithDuration(ctx, v.Duration);
  }
};

// Must offer the same member names as CaseViews, because the templates below use them for either
// kind and a missing one fails to compile.
struct SequenceViews {
  using Test = domain::test::Sequence;
  static constexpr std::string_view kList = "tab-project/testsequences/list-print";
  static constexpr std::string_view kShow = "tab-project/testsequences/show-print";
  static constexpr std::string_view kListKey = "TestSequences";
  static constexpr std::string_view kTestKey = "TestSequence";
  static constexpr std::string_view kVersionKey = "TestSequenceVersion";
  static std::shared_ptr<Test>& Of(ContextEntities& e) { return e.Sequence; }
  static auto& Version(const http::Request& r, Test& t) { return GetTestSequenceVersion(r, t); }
  // Adds nothing, but has to exist because testGet calls it for both kinds.
  static void AddVersion(context::Context&, const domain::test::SequenceVersion&) {}
};

// Views comes first because it cannot be deduced and is named by the caller, while Lister follows
// from the argument.
template <class Views, class Lister>
http::Handler listGet(std::shared_ptr<const Lister> lister) {
  // The closure owns a share of the lister, so the handler stays usable after listGet has
  // returned.
  return [lister = std::move(lister)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const std::vector<typename Views::Test> tests = lister->List(page.Project().ID());
    page.Context.With("Project", display::ShownProject(page.Project())).With(Views::kListKey, context::View(tests));
    page.Print(w, r, Frame::Print, {Views::kList});
  };
}

template <class Views>
void testGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  // Has to come before the dereference below: without a loaded entity of this kind, the error kept
  // with the entities is thrown.
  if (!Views::Of(page.Entities)) throw page.Entities.Err();
  typename Views::Test& test = *Views::Of(page.Entities);
  const auto& version = Views::Version(r, test);
  page.Context.With("Project", display::ShownProject(page.Project()))
      .With(Views::kTestKey, context::View(test))
      .With(Views::kVersionKey, context::View(version));
  // Runs after the common keys and before Print, so what a kind adds is in the context when the
  // page is rendered.
  Views::AddVersion(page.Context, version);
  page.Print(w, r, Frame::Print, {Views::kShow});
}

}  // namespace

http::Handler CasesListGet(std::shared_ptr<const TestCaseLister> lister) {
  return listGet<CaseViews>(std::move(lister));
}

void CaseGet(http::Answer& w, http::Request& r) { testGet<CaseViews>(w, r); }

http::Handler SequencesListGet(std::shared_ptr<const TestSequenceLister> lister) {
  return listGet<SequenceViews>(std::move(lister));
}

void SequenceGet(http::Answer& w, http::Request& r) { testGet<SequenceViews>(w, r); }

}  // namespace vrn::web::handler::printing
