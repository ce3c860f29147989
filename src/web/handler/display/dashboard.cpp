// The project's dashboard: the newest result of every test per SUT version
// and variant.

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/dashboard/dashboard.h"
#include "platform/http/escape.h"
#include "web/context/record_types.h"
#include "web/context/records.h"
#include "web/errors/errors.h"
#include "web/handler/display/display.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"

namespace vrn::web::handler::display {

// One column of a row: the result and, where a run gave it, the link to
// that run's protocol.
struct dashboardCell {
  domain::test::Result Result = domain::test::NotAssessed;
  std::string Link;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Result", s.Result);
    v("Link", s.Link);
  }
};

struct dashboardRow {
  std::string Name;
  std::string Link;  // the test's page
  std::vector<dashboardCell> Cells;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Link", s.Link);
    v("Cells", s.Cells);
  }
};

// The table of one variant: a column per SUT version. Only the shown view
// has its rows; the page's script fetches another's when it is chosen.
struct dashboardView {
  std::string Variant;
  bool Shown = false;
  std::vector<std::string> Versions;
  std::vector<dashboardRow> Cases;
  std::vector<dashboardRow> Sequences;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Variant", s.Variant);
    v("Shown", s.Shown);
    v("Versions", s.Versions);
    v("Cases", s.Cases);
    v("Sequences", s.Sequences);
  }
};

}  // namespace vrn::web::handler::display

namespace vrn::platform::tmpl {

template <>
const RecordType& RecordTypeOf<web::handler::display::dashboardCell>() {
  static const RecordType type = web::context::DescribedRecord<web::handler::display::dashboardCell>("Cell");
  return type;
}

template <>
const RecordType& RecordTypeOf<web::handler::display::dashboardRow>() {
  static const RecordType type = web::context::DescribedRecord<web::handler::display::dashboardRow>("Row");
  return type;
}

template <>
const RecordType& RecordTypeOf<web::handler::display::dashboardView>() {
  static const RecordType type = web::context::DescribedRecord<web::handler::display::dashboardView>("View");
  return type;
}

}  // namespace vrn::platform::tmpl

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::dashboard::CaseProtocolMap;
using domain::dashboard::SequenceProtocolMap;
using domain::project::Permissions;
using domain::project::Project;

namespace {

// The project as it is now: one deleted since the request's loader read it
// answers as the loader would have.
Project reloadProject(const DashboardStore& store, const domain::id::ProjectID& id, const http::Request& r) {
  std::optional<Project> p = store.GetProject(id);
  if (!p) {
    throw errors::ConstructStd(404, "The project you requested doesn't exist.",
                               "It seems that you requested a project that doesn't exist anymore.", &r)
        .WithLogf("Project {} was gone when its dashboard was read.", id.DebugString())
        .WithStackTrace(1)
        .Finish();
  }
  return std::move(*p);
}

// The newest runs under their tests, as the dashboard builders take them.
// The store hands a test's runs out together, so each run of them makes
// one entry, mostly in key order.
template <class Map, class Protocol>
Map byTest(std::vector<Protocol> protocols) {
  Map m;
  const auto testOf = [](const Protocol& p) -> const domain::id::TestID& { return p.TestVersion; };
  for (auto first = protocols.begin(); first != protocols.end();) {
    auto end = std::find_if(first, protocols.end(), [&](const Protocol& p) { return !(testOf(p) == testOf(*first)); });
    auto& runs = m.try_emplace(m.end(), testOf(*first))->second;
    runs.reserve(runs.size() + static_cast<std::size_t>(end - first));
    std::move(first, end, std::back_inserter(runs));
    first = end;
  }
  return m;
}

const domain::test::Case& testOf(const domain::dashboard::CaseResult& r) { return *r.TestCase; }
const domain::test::Sequence& testOf(const domain::dashboard::SequenceResult& r) { return *r.TestSequence; }

// One row per test: each column's result and, where the test applies and
// a run gave the result, its protocol (the builders list protocols only
// for the columns that apply). Links are relative to the dashboard's
// address, P/dashboard/: ../KIND/NAME/ and ../protocols/KIND/NAME/NUMBER.
template <class Result>
std::vector<dashboardRow> rowsOf(const std::vector<Result>& results, std::string_view kind,
                                 const std::vector<const domain::project::Version*>& versions,
                                 const std::string& variant) {
  std::vector<dashboardRow> rows;
  rows.reserve(results.size());
  std::string protocols;
  for (const Result& res : results) {
    const auto& test = testOf(res);
    const std::string segment = http::EscapeSegment(test.Name);
    dashboardRow& row = rows.emplace_back();
    row.Name = test.Name;
    row.Link.append("../").append(kind).append("/").append(segment).append("/");
    protocols.assign("../protocols/").append(kind).append("/").append(segment).append("/");
    row.Cells.reserve(versions.size());
    auto protocol = res.Protocols.begin();
    for (std::size_t i = 0; i < versions.size(); ++i) {
      dashboardCell& cell = row.Cells.emplace_back();
      cell.Result = res.Results[i];
      if (!domain::dashboard::AppliesTo(test, *versions[i], variant)) continue;
      if (protocol->ProtocolNr != 0) cell.Link = protocols + std::to_string(protocol->ProtocolNr);
      ++protocol;
    }
  }
  return rows;
}

// The variant named `wanted` where the project has it, else the first.
const std::string& shownVariant(const std::vector<domain::project::Variant>& variants,
                                const std::optional<std::string>& wanted) {
  for (const auto& v : variants) {
    if (wanted && v.Name == *wanted) return v.Name;
  }
  return variants.front().Name;
}

// The views in variant order; the shown one, whose element the boards
// hold alone, with its rows.
std::vector<dashboardView> viewsOf(const domain::dashboard::Dashboard& cases,
                                   const domain::dashboard::Dashboard_Sequences& sequences) {
  std::vector<std::string> versions;
  for (const auto* v : cases.Versions) versions.push_back(v->Name);
  std::vector<dashboardView> views;
  views.reserve(cases.Variants.size());
  for (const auto& variant : cases.Variants) {
    dashboardView& view = views.emplace_back();
    view.Variant = variant.Name;
    view.Versions = versions;
    if (cases.DashboardElements.empty() || variant.Name != cases.DashboardElements.front().Variant.Name) continue;
    const auto& element = cases.DashboardElements.front();
    const auto& sequenceElement = sequences.DashboardElements.front();
    view.Shown = true;
    view.Cases = rowsOf(element.Results, "testcases", element.Versions, view.Variant);
    view.Sequences = rowsOf(sequenceElement.Results, "testsequences", sequenceElement.Versions, view.Variant);
  }
  return views;
}

}  // namespace

http::Handler DashboardGet(std::shared_ptr<const DashboardStore> store) {
  return [store = std::move(store)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const Project project = reloadProject(*store, page.Project().ID(), r);
    // Only the shown variant's runs are read: its results depend on no other's.
    const std::string shown = shownVariant(domain::dashboard::GetVariants(project), r.Query("variant"));
    const CaseProtocolMap caseMap = byTest<CaseProtocolMap>(store->NewestCaseProtocols(project.ID(), shown));
    const SequenceProtocolMap sequenceMap =
        byTest<SequenceProtocolMap>(store->NewestSequenceProtocols(project.ID(), shown));
    const std::vector<domain::test::Case> cases = store->DashboardCases(project.ID());
    const std::vector<domain::test::Sequence> sequences = store->DashboardSequences(project.ID());

    const auto caseBoard = domain::dashboard::NewDashboardOfVariant(project, cases, caseMap, shown);
    const auto sequenceBoard = domain::dashboard::NewDashboardOfVariant_Sequences(project, sequences, sequenceMap, shown);
    const std::vector<dashboardView> views = viewsOf(caseBoard, sequenceBoard);

    page.Context.With("Project", ShownProject(project))
        .With("Dashboard", context::View(caseBoard))
        .With("DashboardSequences", context::View(sequenceBoard))
        .With("DashboardViews", context::View(views));
    page.Print(w, r, Frame::NoSideBar,
               {"tab-project/content-project-tabs", "tab-project/dashboard/dashboard"},
               {"tab-project/dashboard/dashboard"});
  };
}

}  // namespace vrn::web::handler::display
