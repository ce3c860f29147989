// The project's dashboard: the newest result of every test per SUT version
// and variant.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
using domain::dashboard::NewestRun;
using domain::dashboard::VariantHead;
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

// The newest runs of each test by its row id. The store hands a test's runs
// out together, one per SUT version, so each test's are a span of the list.
std::unordered_map<int64_t, std::span<const NewestRun>> runsByTest(const std::vector<NewestRun>& runs) {
  std::unordered_map<int64_t, std::span<const NewestRun>> out;
  out.reserve(runs.size());
  for (std::size_t first = 0; first < runs.size();) {
    const int64_t test = runs[first].Test;
    std::size_t end = first + 1;
    while (end < runs.size() && runs[end].Test == test) ++end;
    out.emplace(test, std::span<const NewestRun>(runs.data() + first, end - first));
    first = end;
  }
  return out;
}

// The run that gives a column its result: the test's newest run on that
// SUT version, where the project's SUT version has the table's variant;
// none otherwise.
const NewestRun* resultRun(std::span<const NewestRun> runs, const domain::project::Version& sut,
                           const std::string& variant) {
  if (!domain::test::ContainsVariant(sut.Variants, variant)) return nullptr;
  for (const NewestRun& r : runs) {
    if (r.SUTVersion == sut.Name) return &r;
  }
  return nullptr;
}

// One row per test, straight from the tests and their newest runs: each
// column's result (not applicable where the test's newest version does not
// list the SUT version with the variant, not assessed where no run gave
// one) and, where a run gave it, the link to its protocol. Links are
// relative to the dashboard's address, P/dashboard/: ../KIND/NAME/ and
// ../protocols/KIND/NAME/NUMBER.
std::vector<dashboardRow> rowsOf(std::vector<VariantHead> tests, const std::vector<NewestRun>& runs,
                                 std::string_view kind, const std::vector<const domain::project::Version*>& versions,
                                 const std::string& variant) {
  const auto byTest = runsByTest(runs);
  std::vector<dashboardRow> rows;
  rows.reserve(tests.size());
  std::string protocols;
  for (VariantHead& test : tests) {
    const std::string segment = http::EscapeSegment(test.Name);
    dashboardRow& row = rows.emplace_back();
    row.Name = std::move(test.Name);
    row.Link.append("../").append(kind).append("/").append(segment).append("/");
    protocols.assign("../protocols/").append(kind).append("/").append(segment).append("/");
    const auto own = byTest.find(test.Row);
    const std::span<const NewestRun> testRuns = own == byTest.end() ? std::span<const NewestRun>() : own->second;
    row.Cells.reserve(versions.size());
    for (const domain::project::Version* sut : versions) {
      dashboardCell& cell = row.Cells.emplace_back();
      if (!std::binary_search(test.Versions.begin(), test.Versions.end(), sut->Name)) {
        cell.Result = domain::test::NotApplicable;
        continue;
      }
      const NewestRun* run = resultRun(testRuns, *sut, variant);
      cell.Result = run ? run->Result : domain::test::NotAssessed;
      if (run && run->ProtocolNr != 0) cell.Link = protocols + std::to_string(run->ProtocolNr);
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

// The project's SUT versions by name, the columns of every view.
std::vector<const domain::project::Version*> columnsOf(const Project& project) {
  std::vector<const domain::project::Version*> versions;
  for (const auto& [name, version] : project.Versions()) versions.push_back(&version);
  std::sort(versions.begin(), versions.end(),
            [](const auto* a, const auto* b) { return a->Name < b->Name; });
  return versions;
}

}  // namespace

http::Handler DashboardGet(std::shared_ptr<const DashboardStore> store) {
  return [store = std::move(store)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const Project project = reloadProject(*store, page.Project().ID(), r);
    // Only the shown variant's runs are read: its results depend on no
    // other's. The page holds the rows it writes and what they are made
    // of, no board of results beside them.
    const std::vector<domain::project::Variant> variants = domain::dashboard::GetVariants(project);
    const std::string shown = shownVariant(variants, r.Query("variant"));
    const std::vector<const domain::project::Version*> columns = columnsOf(project);
    std::vector<std::string> versions;
    for (const auto* v : columns) versions.push_back(v->Name);

    std::vector<dashboardView> views;
    views.reserve(variants.size());
    for (const auto& variant : variants) {
      dashboardView& view = views.emplace_back();
      view.Variant = variant.Name;
      view.Versions = versions;
      if (variant.Name != shown) continue;
      view.Shown = true;
      view.Cases = rowsOf(store->CaseHeads(project.ID(), shown), store->NewestCaseRuns(project.ID(), shown),
                          "testcases", columns, shown);
      view.Sequences = rowsOf(store->SequenceHeads(project.ID(), shown), store->NewestSequenceRuns(project.ID(), shown),
                              "testsequences", columns, shown);
    }

    page.Context.With("Project", ShownProject(project)).With("DashboardViews", context::View(views));
    page.Print(w, r, Frame::Project, {"tab-project/dashboard/dashboard"});
  };
}

}  // namespace vrn::web::handler::display
