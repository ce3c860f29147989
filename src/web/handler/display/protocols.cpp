// The pages of one stored run of a test case or a test sequence.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/context/record_types.h"
#include "web/context/records.h"
#include "web/handler/display/display.h"
#include "web/handler/display/page.h"
#include "web/errors/errors.h"
#include "web/handler/handler.h"

namespace vrn::web::handler::display {

// A step of the executed version beside what the run recorded for it;
// either is empty where the other list is longer.
struct protocolStepRow {
  std::optional<domain::test::Step> Step;
  std::optional<domain::test::StepExecutionProtocol> Protocol;

  // Pairs each member with its name for the visitor. Self is a template parameter so that the same
  // list serves const and mutable rows.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Step", s.Step);
    v("Protocol", s.Protocol);
  }
};

// A case run that a sequence run lists; Protocol is empty when the run can
// no longer be read.
struct protocolCaseRun {
  domain::id::ProtocolID ID;
  std::optional<domain::test::CaseExecutionProtocol> Protocol;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("ID", s.ID);
    v("Protocol", s.Protocol);
  }
};

}  // namespace vrn::web::handler::display

namespace vrn::platform::tmpl {

// A specialisation must stand in a namespace that encloses its template and ahead of any use that
// would instantiate it, so the display namespace is closed here and opened again below.
template <>
const RecordType& RecordTypeOf<web::handler::display::protocolStepRow>() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const RecordType type = web::context::DescribedRecord<web::handler::display::protocolStepRow>("StepRow");
  return type;
}

template <>
const RecordType& RecordTypeOf<web::handler::display::protocolCaseRun>() {
  static const RecordType type = web::context::DescribedRecord<web::handler::display::protocolCaseRun>("CaseRun");
  return type;
}

}  // namespace vrn::platform::tmpl

namespace vrn::web::handler::display {

namespace http = platform::http;
using domain::project::Permissions;
using domain::test::CaseExecutionProtocol;
using domain::test::SequenceExecutionProtocol;

namespace {

// The version a run executed, by its number among the test's versions; an
// empty version when the test no longer has it.
template <class Version>
Version executedVersion(const std::vector<Version>& versions, int number) {
  // Matches on VersionNr and not on the position in the list: with versions numbered 3, 2, 1,
  // number 2 finds the middle one whatever the sort order. The result is a copy.
  const auto found =
      std::find_if(versions.begin(), versions.end(), [&](const Version& v) { return v.VersionNr == number; });
  return found == versions.end() ? Version{} : *found;
}

// Pairs by index alone. Three steps and two recorded results give three rows, the last with a Step
// and no Protocol; with the empty version from executedVersion, every row has only its Protocol.
std::vector<protocolStepRow> alignSteps(const std::vector<domain::test::Step>& steps,
                                        const std::vector<domain::test::StepExecutionProtocol>& protocols) {
  std::vector<protocolStepRow> rows(std::max(steps.size(), protocols.size()));
  for (std::size_t i = 0; i < steps.size(); ++i) rows[i].Step = steps[i];
  for (std::size_t i = 0; i < protocols.size(); ++i) rows[i].Protocol = protocols[i];
  return rows;
}

// A run recorded anonymously carries no tester name to any page.
template <class Protocol>
Protocol shownProtocol(Protocol p) {
  // The parameter is a copy, so the name is cleared for display and the caller's record keeps it.
  if (p.IsAnonymous) p.UserName.clear();
  return p;
}

// The single "selected" value goes in under both keys, whichever kind of test it names; "type"
// travels beside it. A missing form value becomes an empty string, so the keys are set on every
// call.
void withSelection(context::Context& ctx, const http::Request& r) {
  const std::string selected = r.FormValue("selected").value_or("");
  ctx.With("SelectedTestCase", selected)
      .With("SelectedTestSequence", selected)
      .With("SelectedType", r.FormValue("type").value_or(""));
}

// A case run of a sequence run; nullopt when it is no longer stored. A
// failing store ends the page.
std::optional<CaseExecutionProtocol> readCaseRun(const CaseProtocolFinder& caseProtocols,
                                                 const domain::id::ProtocolID& id, const http::Request& r) {
  return errors::Try([&] { return caseProtocols.FindCaseProtocol(id); }, [&](std::exception_ptr cause) {
    return errors::ConstructStd(500, "Can't retrieve protocols",
                                "The protocols for the testcase could not be retrieved from the store", &r)
        .WithLog("cannot retrieve case protocols for sequence")
        .WithStackTrace(1)
        .WithCause(cause)
        .WithRequestDump(r);
  });
}

}  // namespace

void CaseProtocolsGet(http::Answer& w, http::Request& r) {
  Page page = StartProjectPage(r, &Permissions::DisplayProject);
  // Both records are dereferenced below, so a request that lacks either one ends here with the
  // error kept in the entities.
  if (!page.Entities.Case || !page.Entities.CaseProtocol) throw page.Entities.Err();
  const domain::test::Case& tc = *page.Entities.Case;
  // Everything below reads this copy. Going back to page.Entities.CaseProtocol would bypass the
  // clearing of an anonymous tester's name.
  const CaseExecutionProtocol protocol = shownProtocol(*page.Entities.CaseProtocol);
  const domain::test::CaseVersion version =
      executedVersion(tc.TestCaseVersions, protocol.TestVersion.TestVersion());
  const std::vector<protocolStepRow> steps = alignSteps(version.Steps, protocol.StepProtocols);

  withSelection(page.Context, r);
  page.Context.With("Project", ShownProject(page.Project()))
      .With("Protocol", context::View(protocol))
      .With("TestCase", context::View(tc))
      .With("TestCaseVersion", context::View(version))
      .With("ExecutionTime", context::Owned(protocol.GetNeededTime()))
      .With("Steps", context::View(steps));
  page.Print(w, r, Frame::Project, {"tab-project/protocols/testcase"});
}

// The returned handler shares ownership of the finder, which therefore lives as long as the
// handler does. The page and the lists are built anew for each request.
http::Handler SequenceProtocolsGet(std::shared_ptr<const CaseProtocolFinder> caseProtocols) {
  return [caseProtocols = std::move(caseProtocols)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    if (!page.Entities.Sequence || !page.Entities.SequenceProtocol) throw page.Entities.Err();
    const domain::test::Sequence& ts = *page.Entities.Sequence;
    const SequenceExecutionProtocol protocol = shownProtocol(*page.Entities.SequenceProtocol);
    const domain::test::SequenceVersion version =
        executedVersion(ts.SequenceVersions, protocol.TestVersion.TestVersion());

    // runs gets an entry for every listed ID, found only for those still stored. With three IDs of
    // which the second is gone, runs has three entries and found two, so an index into one does
    // not fit the other.
    std::vector<protocolCaseRun> runs;
    std::vector<CaseExecutionProtocol> found;
    // The sum is kept in nanoseconds and starts with the time recorded outside the case runs. With
    // 30 s of that and runs of 60 s and 90 s, the page shows 180 s; a run that is gone adds
    // nothing.
    int64_t total = protocol.OtherNeededTime.Nanoseconds();
    for (const domain::id::ProtocolID& id : protocol.CaseExecutionProtocols) {
      std::optional<CaseExecutionProtocol> run = readCaseRun(*caseProtocols, id, r);
      // The name is cleared before the run is copied into either list, since a case run can be
      // anonymous on its own account, apart from the sequence run.
      if (run) {
        *run = shownProtocol(std::move(*run));
        total += run->GetNeededTime().Nanoseconds();
        found.push_back(*run);
      }
      // The move has to come after the copy into found, which would otherwise receive a moved-from
      // run. A missing run is still added, with its ID and no Protocol, so the order of the
      // sequence run is kept.
      runs.push_back({id, std::move(run)});
    }

    withSelection(page.Context, r);
    page.Context.With("Project", ShownProject(page.Project()))
        .With("Protocol", context::View(protocol))
        .With("TestSequence", context::View(ts))
        .With("TestSequenceVersion", context::View(version))
        .With("CaseProtocols", context::View(found))
        .With("ExecutionTime", context::Owned(domain::duration::Duration(total)))
        .With("CaseRuns", context::View(runs));
    page.Print(w, r, Frame::Project, {"tab-project/protocols/testsequence"});
  };
}

}  // namespace vrn::web::handler::display
