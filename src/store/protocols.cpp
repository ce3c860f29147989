#include "store/protocols.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "store/errors.h"
#include "store/project_rows.h"
#include "store/protocol_reader.h"
#include "store/protocol_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::id::ProtocolID;
using domain::test::CaseExecutionProtocol;
using domain::test::PreconditionResult;
using domain::test::SequenceExecutionProtocol;

namespace {

// The row of the test a protocol is written for; a test that is not stored
// takes no protocol.
testRow protocolTest(mapper::Querier& q, const testKind& kind, const domain::id::TestID& test) {
  auto row = getTestRowByTestID(q, kind, test);
  if (!row) throw Error(failure::Kind::NotFound, noTestMessage(kind, test.Test()), kind.subject);
  return *row;
}

std::string noProtocolMessage(const testKind& kind, const ProtocolID& id) {
  return fmt::format("no protocol {} of version {} of the {} {}", id.Protocol, id.TestVersion(), kind.noun,
                     platform::text::Quote(id.Test()));
}

// A protocol records results only for the preconditions of the version it executed.
std::vector<preconditionResultRow> preconditionRows(mapper::Querier& q, const testKind& kind, const testRow& test,
                                                    int versionNr, const std::vector<PreconditionResult>& results) {
  if (results.empty()) return {};
  const auto own = preconditionIDsOfVersion(q, kind, test.Id, versionNr);
  std::vector<preconditionResultRow> rows;
  for (const auto& r : results) {
    if (std::find(own.begin(), own.end(), r.Precondition.Id) == own.end()) {
      throw Error(fmt::format("precondition {} is not one of version {} of the {} {}", r.Precondition.Id, versionNr,
                              kind.noun, platform::text::Quote(test.Name)));
    }
    rows.push_back({0, 0, r.Precondition.Id, r.Result});
  }
  return rows;
}

void insertPreconditionResults(mapper::Querier& q, const mapper::Table<preconditionResultRow>& t, int64_t protocolID,
                               std::vector<preconditionResultRow> rows) {
  for (auto& r : rows) r.ProtocolID = protocolID;
  q.InsertMany(t, rows);
}

// A run is only ever inserted, and goes only with its case: the kept newest
// runs and build reports (10_kept_newest.sql) follow runs by a trigger on
// insert alone. Of a stored run only test_sequence changes (tieCaseProtocol),
// which they do not read; a write that changed another column or deleted a
// run on its own would leave them showing a run that is no longer so.
void saveCaseProtocol(mapper::Querier& q, const testRow& test, const CaseExecutionProtocol& p,
                      std::string_view runID) {
  auto preconditions = preconditionRows(q, caseKind(), test, p.TestVersion.TestVersion(), p.PreconditionResults);
  caseProtocolRow row{0,
                      p.ProtocolNr,
                      test.Id,
                      p.TestVersion.TestVersion(),
                      0,
                      test.ProjectID,
                      p.UserName,
                      p.IsAnonymous,
                      p.SUTVersion,
                      p.SUTVariant,
                      p.ExecutionDate,
                      domain::test::String(p.Result),
                      p.Comment,
                      p.OtherNeededTime.Nanoseconds(),
                      std::string(runID)};
  q.Insert(caseProtocolsTable(), row);
  std::vector<stepProtocolRow> steps;
  steps.reserve(p.StepProtocols.size());
  for (const auto& s : p.StepProtocols) {
    steps.push_back({0, row.ID, p.ProtocolNr, s.NeededTime.Nanoseconds(), s.ObservedBehavior,
                     domain::test::String(s.Result), s.Comment, s.Visited ? 1 : 0});
  }
  q.InsertMany(stepProtocolsTable(), steps);
  insertPreconditionResults(q, casePreconditionResultsTable(), row.ID, std::move(preconditions));
}

// The row of the case protocol of the case of row caseRowID with the
// version and number of id, which names it in the failure when there is none.
caseProtocolRow getCaseProtocolRow(mapper::Querier& q, int64_t caseRowID, const ProtocolID& id) {
  auto row =
      q.Get(caseProtocolsTable(), {mapper::Eq("test_case", caseRowID), mapper::Eq("test_version", id.TestVersion()),
                                   mapper::Eq("protocol_nr", id.Protocol)});
  if (!row) throw Error(failure::Kind::NotFound, noProtocolMessage(caseKind(), id), failure::Subject::Protocol);
  return *row;
}

// The id of that case protocol of the case of row caseRowID, named by the
// case's current name ("" when the case is not stored).
ProtocolID caseRunID(mapper::Querier& q, int64_t caseRowID, int versionNr, int protocolNr) {
  const auto test = getTestRowByID(q, caseKind(), caseRowID);
  return ProtocolID(domain::id::TestVersionID(domain::id::TestID({}, test ? test->Name : "", true), versionNr),
                    protocolNr);
}

caseProtocolRow getCaseProtocolRow(mapper::Querier& q, const ProtocolID& id) {
  return getCaseProtocolRow(q, protocolTest(q, caseKind(), id).Id, id);
}

// The row of the test a run is written for, found by the row id of the
// test the run was made for: the test under whatever name it has now. A
// test that is not stored takes no protocol; name names it in the failure.
testRow runTest(mapper::Querier& q, const testKind& kind, int64_t testRowID, const std::string& name) {
  auto row = getTestRowByID(q, kind, testRowID);
  if (!row) throw Error(failure::Kind::NotFound, noTestMessage(kind, name), kind.subject);
  return *row;
}

// Ties the case protocol id names, of the case of row caseRowID, to the run
// sequenceProtocolID; only a protocol that belongs to no run yet can be
// tied. One tied to another run was taken by a save that came first, which
// a caller tells its client.
void tieCaseProtocol(mapper::Querier& q, int64_t caseRowID, const ProtocolID& id, int64_t sequenceProtocolID) {
  auto row = getCaseProtocolRow(q, caseRowID, id);
  if (row.TestSequence == sequenceProtocolID) {
    throw Error(
        fmt::format("protocol {} of the test case {} is listed twice", id.Protocol, platform::text::Quote(id.Test())));
  }
  if (row.TestSequence != 0) {
    throw Error(failure::Kind::Tied,
                fmt::format("protocol {} of the test case {} belongs to another sequence run", id.Protocol,
                            platform::text::Quote(id.Test())),
                failure::Subject::Protocol);
  }
  row.TestSequence = sequenceProtocolID;
  CheckSingleRowUpdate(q.UpdateByID(caseProtocolsTable(), row, mapper::OnlyColumns({"test_sequence"})));
}

// Stores p for the sequence of the row test and ties its case protocols,
// the one listed at i of the case of row caseRows[i].
void saveSequenceProtocol(mapper::Querier& q, const testRow& test, const SequenceExecutionProtocol& p,
                          const std::vector<int64_t>& caseRows, std::string_view runID) {
  auto preconditions = preconditionRows(q, sequenceKind(), test, p.TestVersion.TestVersion(), p.PreconditionResults);
  sequenceProtocolRow row{0,
                          p.ProtocolNr,
                          test.Id,
                          p.TestVersion.TestVersion(),
                          test.ProjectID,
                          domain::test::String(p.Result),
                          p.UserName,
                          p.IsAnonymous,
                          p.SUTVersion,
                          p.SUTVariant,
                          p.ExecutionDate,
                          p.OtherNeededTime.Nanoseconds(),
                          static_cast<int>(p.CaseExecutionProtocols.size()),
                          std::string(runID)};
  q.Insert(sequenceProtocolsTable(), row);
  insertPreconditionResults(q, sequencePreconditionResultsTable(), row.ID, std::move(preconditions));
  if (caseRows.size() != p.CaseExecutionProtocols.size()) {
    throw Error(fmt::format("{} case protocols listed, {} of their cases named", p.CaseExecutionProtocols.size(),
                            caseRows.size()));
  }
  for (std::size_t i = 0; i < caseRows.size(); ++i) tieCaseProtocol(q, caseRows[i], p.CaseExecutionProtocols[i], row.ID);
}

// The rows of the cases of the case protocols p lists, by their names.
std::vector<int64_t> listedCaseRows(mapper::Querier& q, const SequenceExecutionProtocol& p) {
  std::vector<int64_t> rows;
  rows.reserve(p.CaseExecutionProtocols.size());
  for (const ProtocolID& id : p.CaseExecutionProtocols) rows.push_back(protocolTest(q, caseKind(), id).Id);
  return rows;
}

// One above the highest number stored for the test's row: numbers follow a
// test through renames, and a name that another test had before starts
// afresh. The write transaction keeps any other save from taking it first.
int nextProtocolNr(mapper::Querier& q, const testKind& kind, const testRow& test) {
  const auto rows = q.Query(fmt::format("SELECT COALESCE(MAX(protocol_nr), 0) + 1 AS nr FROM {} WHERE {} = ?",
                                        kind.isCase ? "test_case_protocols" : "test_sequence_protocols",
                                        kind.isCase ? "test_case" : "test_sequence"),
                            {test.Id});
  return static_cast<int>(rows.at(0).Int("nr"));
}

// The row id of the protocol that the run stored for the test, if any. The
// run ids of a test are looked up in their own index, which holds the runs
// that have one; a bound run id does not tell the database that it is not
// empty, the index's condition does.
std::optional<int64_t> storedRun(mapper::Querier& q, const testKind& kind, const testRow& test,
                                 std::string_view runID) {
  if (runID.empty()) return std::nullopt;
  const auto rows = q.Query(fmt::format("SELECT id FROM {} WHERE {} = ? AND run_id = ? AND run_id <> ''",
                                        kind.isCase ? "test_case_protocols" : "test_sequence_protocols",
                                        kind.isCase ? "test_case" : "test_sequence"),
                            {test.Id, std::string(runID)});
  if (rows.empty()) return std::nullopt;
  return rows.front().Int("id");
}

// Stores p as the next protocol of the test of row testRowID unless the
// run stored one already, which p then becomes, as stored. p names the
// test by its current name either way. Whether p was stored now.
template <class Protocol, class Save, class Read>
bool addRun(mapper::Querier& q, const testKind& kind, Protocol& p, int64_t testRowID, std::string_view runID, Save save,
            Read read) {
  const testRow test = runTest(q, kind, testRowID, p.TestVersion.Test());
  if (const auto stored = storedRun(q, kind, test, runID)) {
    auto found = read(q, protocolScope{"p.id = ?", {*stored}});
    if (found.empty()) throw Error(fmt::format("the {} run {} is stored, but not whole", kind.noun, runID));
    p = std::move(found.front());
    return false;
  }
  p.TestVersion = domain::id::TestVersionID(domain::id::TestID(p.TestVersion, test.Name, kind.isCase),
                                            p.TestVersion.TestVersion());
  p.ProtocolNr = nextProtocolNr(q, kind, test);
  save(q, test, p, runID);
  return true;
}

// The scope of one protocol, or of every protocol of a test.
protocolScope ofTest(const testKind& kind, const testRow& test) {
  return {fmt::format("p.{} = ?", kind.isCase ? "test_case" : "test_sequence"), {test.Id}};
}
protocolScope ofProtocol(const testKind& kind, const testRow& test, const ProtocolID& id) {
  protocolScope s = ofTest(kind, test);
  s.where += " AND p.test_version = ? AND p.protocol_nr = ?";
  s.args.insert(s.args.end(), {id.TestVersion(), id.Protocol});
  return s;
}

template <class Read>
auto oneProtocol(mapper::Engine& e, const testKind& kind, const ProtocolID& id, Read read) {
  return InReadTransaction(e, [&](mapper::Querier& q) {
    const auto test = getTestRowByTestID(q, kind, id);
    if (!test) throw Error(failure::Kind::NotFound, noTestMessage(kind, id.Test()), kind.subject);
    auto found = read(q, ofProtocol(kind, *test, id));
    if (found.empty()) throw Error(failure::Kind::NotFound, noProtocolMessage(kind, id), failure::Subject::Protocol);
    return std::move(found.front());
  });
}

// The test's protocol of a number: its key on the test and the number.
template <class Read>
auto protocolByNumber(mapper::Engine& e, const testKind& kind, const domain::id::TestID& id, int protocolNr,
                      Read read) {
  using Protocol = typename decltype(read(std::declval<mapper::Querier&>(), protocolScope{}))::value_type;
  return InReadTransaction(e, [&](mapper::Querier& q) -> std::optional<Protocol> {
    const auto test = getTestRowByTestID(q, kind, id);
    if (!test) return std::nullopt;
    protocolScope scope = ofTest(kind, *test);
    scope.where += " AND p.protocol_nr = ?";
    scope.args.push_back(protocolNr);
    auto found = read(q, scope);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
  });
}

template <class Read>
auto protocolsOfTest(mapper::Engine& e, const testKind& kind, const domain::id::TestID& id, Read read) {
  return InReadTransaction(e, [&](mapper::Querier& q) -> decltype(read(q, protocolScope{})) {
    const auto test = getTestRowByTestID(q, kind, id);
    if (!test) return {};
    return read(q, ofTest(kind, *test));
  });
}

template <class Read>
auto protocolsOfProject(mapper::Engine& e, const domain::id::ProjectID& project, Read read) {
  return InReadTransaction(e, [&](mapper::Querier& q) -> decltype(read(q, protocolScope{})) {
    const auto projectRowID = getProjectRowID(q, project);
    if (!projectRowID) return {};
    return read(q, protocolScope{"p.project_row_id = ?", {*projectRowID}});
  });
}

// The scope of every protocol of a test or a project, when it is stored.
std::optional<protocolScope> scopeOf(mapper::Querier& q, const testKind& kind, const domain::id::TestID& id) {
  const auto test = getTestRowByTestID(q, kind, id);
  if (!test) return std::nullopt;
  return ofTest(kind, *test);
}
std::optional<protocolScope> scopeOf(mapper::Querier& q, const testKind&, const domain::id::ProjectID& project) {
  const auto projectRowID = getProjectRowID(q, project);
  if (!projectRowID) return std::nullopt;
  return protocolScope{"p.project_row_id = ?", {*projectRowID}};
}

// A long list of protocols read a batch at a time: the scope and the last
// protocol it takes in are found with the first batch, and each batch is a
// read transaction of its own.
template <class Protocol, class Of>
class protocolBatches : public ports::Batches<Protocol> {
 public:
  using NextFn = bool (*)(mapper::Querier&, const protocolScope&, int64_t, protocolCursor&, std::size_t,
                          const protocolVisit<Protocol>&);
  using LastFn = int64_t (*)(mapper::Querier&);
  protocolBatches(mapper::Engine& e, const testKind& kind, Of of, NextFn next, LastFn last)
      : e_(e), kind_(kind), of_(std::move(of)), next_(next), last_(last) {}

  bool Next(std::size_t most, const std::function<void(Protocol&)>& each) override {
    if (ended_) return false;
    const bool more = InReadTransaction(e_, [&](mapper::Querier& q) {
      if (!scope_) {
        scope_ = scopeOf(q, kind_, of_);
        if (!scope_) return false;
        bound_ = last_(q);
      }
      return next_(q, *scope_, bound_, cursor_, std::max<std::size_t>(1, most), each);
    });
    ended_ = !more;
    return more;
  }

 private:
  mapper::Engine& e_;
  const testKind& kind_;
  const Of of_;
  const NextFn next_;
  const LastFn last_;
  std::optional<protocolScope> scope_;
  int64_t bound_ = 0;
  protocolCursor cursor_;
  bool ended_ = false;
};

template <class Of>
std::unique_ptr<ports::Batches<CaseExecutionProtocol>> caseBatches(mapper::Engine& e, Of of) {
  return std::make_unique<protocolBatches<CaseExecutionProtocol, Of>>(e, caseKind(), std::move(of), nextCaseProtocols,
                                                                      lastCaseProtocolRowID);
}
template <class Of>
std::unique_ptr<ports::Batches<SequenceExecutionProtocol>> sequenceBatches(mapper::Engine& e, Of of) {
  return std::make_unique<protocolBatches<SequenceExecutionProtocol, Of>>(
      e, sequenceKind(), std::move(of), nextSequenceProtocols, lastSequenceProtocolRowID);
}

}  // namespace

void ProtocolsSQL::AddCaseProtocol(const CaseExecutionProtocol& p, const domain::test::CaseVersion&) const {
  InTransaction(*e_, [&](mapper::Querier& q) { saveCaseProtocol(q, protocolTest(q, caseKind(), p.TestVersion), p, {}); });
}

void ProtocolsSQL::AddSequenceProtocol(const SequenceExecutionProtocol& p, const domain::test::SequenceVersion&) const {
  InTransaction(*e_, [&](mapper::Querier& q) {
    saveSequenceProtocol(q, protocolTest(q, sequenceKind(), p.TestVersion), p, listedCaseRows(q, p), {});
  });
}

bool ProtocolsSQL::AddCaseRun(CaseExecutionProtocol& p, int64_t caseRow, std::string_view runID) const {
  return InTransaction(*e_, [&](mapper::Querier& q) {
    return addRun(q, caseKind(), p, caseRow, runID, saveCaseProtocol, readCaseProtocols);
  });
}

bool ProtocolsSQL::AddSequenceRun(SequenceExecutionProtocol& p, int64_t sequenceRow,
                                  const std::vector<int64_t>& caseRows, std::string_view runID) const {
  const auto save = [&](mapper::Querier& q, const testRow& test, const SequenceExecutionProtocol& run,
                        std::string_view id) { saveSequenceProtocol(q, test, run, caseRows, id); };
  return InTransaction(*e_, [&](mapper::Querier& q) {
    return addRun(q, sequenceKind(), p, sequenceRow, runID, save, readSequenceProtocols);
  });
}

std::optional<int> ProtocolsSQL::SequenceRunNr(int64_t sequenceRow, std::string_view runID) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<int> {
    const auto test = getTestRowByID(q, sequenceKind(), sequenceRow);
    if (!test) return std::nullopt;
    const auto stored = storedRun(q, sequenceKind(), *test, runID);
    if (!stored) return std::nullopt;
    return static_cast<int>(q.Query("SELECT protocol_nr FROM test_sequence_protocols WHERE id = ?", {*stored})
                                .at(0)
                                .Int("protocol_nr"));
  });
}

CaseExecutionProtocol ProtocolsSQL::GetCaseExecutionProtocol(const ProtocolID& id) const {
  return oneProtocol(*e_, caseKind(), id, readCaseProtocols);
}

std::optional<CaseExecutionProtocol> ProtocolsSQL::FindCaseProtocol(const ProtocolID& id) const {
  try {
    return GetCaseExecutionProtocol(id);
  } catch (const failure::Failure& e) {
    if (e.kind() != failure::Kind::NotFound) throw;
    return std::nullopt;
  }
}

bool ProtocolsSQL::BelongsToSequenceRun(const ProtocolID& id) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) { return getCaseProtocolRow(q, id).TestSequence != 0; });
}

std::optional<CaseExecutionProtocol> ProtocolsSQL::FindCaseRun(int64_t caseRow, int versionNr, int protocolNr) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) -> std::optional<CaseExecutionProtocol> {
    auto found = readCaseProtocols(q, protocolScope{"p.test_case = ? AND p.test_version = ? AND p.protocol_nr = ?",
                                                    {caseRow, versionNr, protocolNr}});
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
  });
}

bool ProtocolsSQL::CaseRunIsTied(int64_t caseRow, int versionNr, int protocolNr) const {
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    return getCaseProtocolRow(q, caseRow, caseRunID(q, caseRow, versionNr, protocolNr)).TestSequence != 0;
  });
}

std::optional<CaseExecutionProtocol> ProtocolsSQL::FindCaseExecutionProtocol(const domain::id::TestID& test,
                                                                             int protocolNr) const {
  return protocolByNumber(*e_, caseKind(), test, protocolNr, readCaseProtocols);
}

std::optional<SequenceExecutionProtocol> ProtocolsSQL::FindSequenceExecutionProtocol(const domain::id::TestID& test,
                                                                                     int protocolNr) const {
  return protocolByNumber(*e_, sequenceKind(), test, protocolNr, readSequenceProtocols);
}

std::vector<CaseExecutionProtocol> ProtocolsSQL::GetCaseExecutionProtocols(const domain::id::TestID& test) const {
  return protocolsOfTest(*e_, caseKind(), test, readCaseProtocols);
}

std::vector<CaseExecutionProtocol> ProtocolsSQL::GetCaseExecutionProtocolsForProject(
    const domain::id::ProjectID& project) const {
  return protocolsOfProject(*e_, project, readCaseProtocols);
}

SequenceExecutionProtocol ProtocolsSQL::GetSequenceExecutionProtocol(const ProtocolID& id) const {
  return oneProtocol(*e_, sequenceKind(), id, readSequenceProtocols);
}

std::vector<SequenceExecutionProtocol> ProtocolsSQL::GetSequenceExecutionProtocols(
    const domain::id::TestID& test) const {
  return protocolsOfTest(*e_, sequenceKind(), test, readSequenceProtocols);
}

std::vector<SequenceExecutionProtocol> ProtocolsSQL::GetSequenceExecutionProtocolsForProject(
    const domain::id::ProjectID& project) const {
  return protocolsOfProject(*e_, project, readSequenceProtocols);
}

std::unique_ptr<ports::Batches<CaseExecutionProtocol>> ProtocolsSQL::CaseExecutionProtocolBatches(
    const domain::id::TestID& test) const {
  return caseBatches(*e_, test);
}

std::unique_ptr<ports::Batches<CaseExecutionProtocol>> ProtocolsSQL::CaseExecutionProtocolBatchesForProject(
    const domain::id::ProjectID& project) const {
  return caseBatches(*e_, project);
}

std::unique_ptr<ports::Batches<SequenceExecutionProtocol>> ProtocolsSQL::SequenceExecutionProtocolBatches(
    const domain::id::TestID& test) const {
  return sequenceBatches(*e_, test);
}

std::unique_ptr<ports::Batches<SequenceExecutionProtocol>> ProtocolsSQL::SequenceExecutionProtocolBatchesForProject(
    const domain::id::ProjectID& project) const {
  return sequenceBatches(*e_, project);
}

std::vector<ProtocolID> ProtocolsSQL::GetTestVersionProtocols(const domain::id::TestVersionID& tv) const {
  const testKind& kind = tv.IsCase() ? caseKind() : sequenceKind();
  return InReadTransaction(*e_, [&](mapper::Querier& q) {
    std::vector<ProtocolID> ids;
    const auto test = getTestRowByTestID(q, kind, tv);
    if (!test) return ids;
    const domain::id::TestID& testID = tv;
    const auto table = kind.isCase ? "test_case_protocols" : "test_sequence_protocols";
    const protocolScope scope = ofTest(kind, *test);
    for (const auto& r : q.Query(
             fmt::format("SELECT p.test_version, p.protocol_nr FROM {} p WHERE {} ORDER BY p.id", table, scope.where),
             scope.args)) {
      ids.emplace_back(domain::id::TestVersionID(testID, static_cast<int>(r.Int("test_version"))),
                       static_cast<int>(r.Int("protocol_nr")));
    }
    return ids;
  });
}

}  // namespace vrn::store
