#include "store/protocol_reader.h"

#include <fmt/format.h>

#include <unordered_map>

#include "domain/duration/duration.h"
#include "store/protocol_rows.h"
#include "store/test_rows.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::duration::Duration;
using domain::test::CaseExecutionProtocol;
using domain::test::GetResultFromString;
using domain::test::PreconditionResult;
using domain::test::SequenceExecutionProtocol;

namespace {

// A test's name with its project's and owner's, by the test's row id.
struct testNameView {
  int64_t TestRowId = 0;
  std::string TestName;
  std::string ProjectName;
  std::string OwnerName;
};

const mapper::Table<testNameView>& testNameViewTable() {
  static const auto t = mapper::Table<testNameView>("TestNameView")
                            .Column("TestRowId", &testNameView::TestRowId)
                            .Column("TestName", &testNameView::TestName)
                            .Column("ProjectName", &testNameView::ProjectName)
                            .Column("OwnerName", &testNameView::OwnerName);
  return t;
}

struct preconditionResultView {
  int64_t ProtocolId = 0;
  std::string PreconditionResult;
  int64_t PreconditionId = 0;
  int64_t TestVersion = 0;
  std::string Content;
};

const mapper::Table<preconditionResultView>& preconditionResultViewTable() {
  static const auto t = mapper::Table<preconditionResultView>("PreconditionResultView")
                            .Column("ProtocolId", &preconditionResultView::ProtocolId)
                            .Column("PreconditionResult", &preconditionResultView::PreconditionResult)
                            .Column("PreconditionId", &preconditionResultView::PreconditionId)
                            .Column("TestVersion", &preconditionResultView::TestVersion)
                            .Column("Content", &preconditionResultView::Content);
  return t;
}

// A case protocol of a sequence run, by its sequence protocol's row id.
struct tiedProtocolView {
  int64_t SequenceProtocol = 0;
  int ProtocolNr = 0;
  int TestVersion = 0;
  std::string TestName;
  std::string ProjectName;
  std::string OwnerName;
};

const mapper::Table<tiedProtocolView>& tiedProtocolViewTable() {
  static const auto t = mapper::Table<tiedProtocolView>("TiedProtocolView")
                            .Column("SequenceProtocol", &tiedProtocolView::SequenceProtocol)
                            .Column("ProtocolNr", &tiedProtocolView::ProtocolNr)
                            .Column("TestVersion", &tiedProtocolView::TestVersion)
                            .Column("TestName", &tiedProtocolView::TestName)
                            .Column("ProjectName", &tiedProtocolView::ProjectName)
                            .Column("OwnerName", &tiedProtocolView::OwnerName);
  return t;
}

// The tables a kind of protocol is kept in.
struct protocolTables {
  const testKind& kind;
  std::string_view protocols;
  std::string_view testColumn;  // the protocol's column of its test's row id
  std::string_view preconditionResults;
};
const protocolTables& caseTables() {
  static const protocolTables t{caseKind(), "test_case_protocols", "test_case",
                                "test_case_protocols_precondition_results"};
  return t;
}
const protocolTables& sequenceTables() {
  static const protocolTables t{sequenceKind(), "test_sequence_protocols", "test_sequence",
                                "test_sequence_protocols_precondition_results"};
  return t;
}

std::unordered_map<int64_t, testNameView> testNames(mapper::Querier& q, const protocolTables& t,
                                                    const protocolScope& scope) {
  std::unordered_map<int64_t, testNameView> out;
  for (auto& n : q.QueryRows(testNameViewTable(),
                             fmt::format("SELECT t.id AS test_row_id, t.name AS test_name, pr.name AS project_name, "
                                         "o.name AS owner_name FROM {} t JOIN projects pr ON pr.id = t.project_id "
                                         "JOIN owners o ON o.id = pr.owner_id "
                                         "WHERE t.id IN (SELECT p.{} FROM {} p WHERE {})",
                                         t.kind.rows.QuotedName(), t.testColumn, t.protocols, scope.where),
                             scope.args)) {
    out.emplace(n.TestRowId, std::move(n));
  }
  return out;
}

domain::id::TestVersionID versionOf(const testNameView& n, bool isCase, int version) {
  return {
      domain::id::TestID(domain::id::ProjectID(domain::id::ActorID(n.OwnerName), n.ProjectName), n.TestName, isCase),
      version};
}

// Adds the precondition results of the chosen protocols to them, in list
// order; `at` gives each protocol's place in `out` by its row id.
template <class Protocol>
void addPreconditionResults(mapper::Querier& q, const protocolTables& t, const protocolScope& scope,
                            const std::unordered_map<int64_t, std::size_t>& at, std::vector<Protocol>& out) {
  for (auto& r :
       q.QueryRows(preconditionResultViewTable(),
                   fmt::format("SELECT r.protocol_id, r.precondition_result, c.id AS precondition_id, c.test_version, "
                               "c.content FROM {0} r JOIN {1} p ON p.id = r.protocol_id "
                               "LEFT JOIN {2} c ON c.id = r.precondition_id WHERE {3} ORDER BY p.id, r.id",
                               t.preconditionResults, t.protocols, t.kind.preconditions.QuotedName(), scope.where),
                   scope.args)) {
    const auto p = at.find(r.ProtocolId);
    if (p == at.end()) continue;
    out[p->second].PreconditionResults.push_back(
        {{r.PreconditionId, r.TestVersion, std::move(r.Content)}, std::move(r.PreconditionResult)});
  }
}

domain::test::StepExecutionProtocol stepFromRow(stepProtocolRow& r) {
  return {Duration(r.NeededTime), std::move(r.ObservedBehavior), GetResultFromString(r.Result), std::move(r.Comment),
          r.Visited != 0};
}

}  // namespace

std::vector<CaseExecutionProtocol> readCaseProtocols(mapper::Querier& q, const protocolScope& scope) {
  auto rows =
      q.QueryRows(caseProtocolsTable(),
                  fmt::format("SELECT p.* FROM test_case_protocols p WHERE {} ORDER BY p.id", scope.where), scope.args);
  const auto names = testNames(q, caseTables(), scope);
  auto steps = q.QueryRows(stepProtocolsTable(),
                           fmt::format("SELECT s.* FROM test_case_step_protocols s "
                                       "JOIN test_case_protocols p ON p.id = s.test_case "
                                       "WHERE {} ORDER BY p.id, s.id",
                                       scope.where),
                           scope.args);

  std::vector<CaseExecutionProtocol> out;
  out.reserve(rows.size());
  std::unordered_map<int64_t, std::size_t> at;  // protocol row id -> position in out
  for (caseProtocolRow& r : rows) {
    const auto test = names.find(r.TestCase);
    if (test == names.end()) continue;  // the schema removes a test's protocols with it
    at[r.ID] = out.size();
    CaseExecutionProtocol& p = out.emplace_back();
    p.TestVersion = versionOf(test->second, true, r.TestVersion);
    p.ProtocolNr = r.ProtocolNr;
    p.SUTVersion = std::move(r.SUTVersion);
    p.SUTVariant = std::move(r.SUTVariant);
    p.ExecutionDate = r.ExecutionDate;
    p.UserName = std::move(r.Tester);
    p.IsAnonymous = r.IsAnonymous;
    p.Result = GetResultFromString(r.Result);
    p.Comment = std::move(r.Comment);
    p.OtherNeededTime = Duration(r.OtherNeededTime);
  }
  for (stepProtocolRow& s : steps) {
    const auto p = at.find(s.TestCase);
    if (p != at.end()) out[p->second].StepProtocols.push_back(stepFromRow(s));
  }
  addPreconditionResults(q, caseTables(), scope, at, out);
  return out;
}

std::vector<SequenceExecutionProtocol> readSequenceProtocols(mapper::Querier& q, const protocolScope& scope) {
  auto rows = q.QueryRows(sequenceProtocolsTable(),
                          fmt::format("SELECT p.* FROM test_sequence_protocols p WHERE {} ORDER BY p.id", scope.where),
                          scope.args);
  const auto names = testNames(q, sequenceTables(), scope);
  const auto tied =
      q.QueryRows(tiedProtocolViewTable(),
                  fmt::format("SELECT cp.test_sequence AS sequence_protocol, cp.protocol_nr, cp.test_version, "
                              "c.name AS test_name, pr.name AS project_name, o.name AS owner_name "
                              "FROM test_case_protocols cp JOIN test_cases c ON c.id = cp.test_case "
                              "JOIN projects pr ON pr.id = c.project_id JOIN owners o ON o.id = pr.owner_id "
                              "WHERE cp.test_sequence IN (SELECT p.id FROM test_sequence_protocols p WHERE {}) "
                              "ORDER BY cp.test_sequence, cp.id",
                              scope.where),
                  scope.args);

  std::vector<SequenceExecutionProtocol> out;
  out.reserve(rows.size());
  std::unordered_map<int64_t, std::size_t> at;
  for (sequenceProtocolRow& r : rows) {
    const auto test = names.find(r.TestSequence);
    if (test == names.end()) continue;
    at[r.ID] = out.size();
    SequenceExecutionProtocol& p = out.emplace_back();
    p.TestVersion = versionOf(test->second, false, r.TestVersion);
    p.ProtocolNr = r.ProtocolNr;
    p.Result = GetResultFromString(r.Result);
    p.SUTVersion = std::move(r.SUTVersion);
    p.SUTVariant = std::move(r.SUTVariant);
    p.ExecutionDate = r.ExecutionDate;
    p.UserName = std::move(r.Tester);
    p.IsAnonymous = r.IsAnonymous;
    p.OtherNeededTime = Duration(r.OtherNeededTime);
  }
  addPreconditionResults(q, sequenceTables(), scope, at, out);
  for (const tiedProtocolView& t : tied) {
    const auto p = at.find(t.SequenceProtocol);
    if (p == at.end()) continue;
    const testNameView name{0, t.TestName, t.ProjectName, t.OwnerName};
    out[p->second].CaseExecutionProtocols.emplace_back(versionOf(name, true, t.TestVersion), t.ProtocolNr);
  }
  return out;
}

}  // namespace vrn::store
