#include "store/protocol_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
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

// The protocols one read of rows takes in, and the rows of them in the
// tables that hang off the protocol table: a scope, whose condition each
// such table meets through a join with the protocol table, or protocols
// already known by their row ids, whose rows are found by those ids alone.
class chosenProtocols {
 public:
  explicit chosenProtocols(const protocolScope& scope) : where_(scope.where), args_(scope.args) {}
  // rowIDs rising, at least one.
  explicit chosenProtocols(const std::vector<int64_t>& rowIDs) : known_(rowIDs.size()) {
    std::string list = "(?";
    for (std::size_t i = 1; i < rowIDs.size(); ++i) list += ",?";
    list += ')';
    list_ = std::move(list);
    where_ = "p.id IN " + list_;
    args_.assign(rowIDs.begin(), rowIDs.end());
  }

  // The condition on the protocol table under the alias p.
  const std::string& Where() const { return where_; }
  const mapper::Args& Args() const { return args_; }
  // How many there are, when that is known without asking.
  std::optional<std::size_t> Known() const { return known_; }

  // The clauses that choose the rows of another table (under alias) whose
  // column holds their protocol's row id: what follows the table in FROM,
  // the condition, and the key that orders the rows by their protocol.
  struct Rows {
    std::string join, where, protocolKey;
  };
  Rows RowsOf(std::string_view protocols, std::string_view alias, std::string_view column) const {
    if (known_) return {"", fmt::format("{}.{} IN {}", alias, column, list_), fmt::format("{}.{}", alias, column)};
    return {fmt::format(" JOIN {} p ON p.id = {}.{}", protocols, alias, column), where_, "p.id"};
  }
  // The row ids as a parenthesised list or subquery.
  std::string RowIDs(std::string_view protocols) const {
    if (known_) return list_;
    return fmt::format("(SELECT p.id FROM {} p WHERE {})", protocols, where_);
  }

 private:
  std::string where_;
  mapper::Args args_;
  std::string list_;
  std::optional<std::size_t> known_;
};

// The id of every test that the chosen protocols belong to, by the test's
// row id: made once per test and copied into each of its protocols.
using testIDMap = std::unordered_map<int64_t, domain::id::TestID>;
testIDMap testIDs(mapper::Querier& q, const protocolTables& t, const protocolScope& scope) {
  testIDMap out;
  q.QueryEach(testNameViewTable(),
              fmt::format("SELECT t.id AS test_row_id, t.name AS test_name, pr.name AS project_name, "
                          "o.name AS owner_name FROM {} t JOIN projects pr ON pr.id = t.project_id "
                          "JOIN owners o ON o.id = pr.owner_id "
                          "WHERE t.id IN (SELECT p.{} FROM {} p WHERE {})",
                          t.kind.rows.QuotedName(), t.testColumn, t.protocols, scope.where),
              scope.args, [&](testNameView& n) {
                out.emplace(n.TestRowId,
                            domain::id::TestID(domain::id::ProjectID(domain::id::ActorID(std::move(n.OwnerName)),
                                                                     std::move(n.ProjectName)),
                                               std::move(n.TestName), t.kind.isCase));
              });
  return out;
}

// Gives rows that belong to protocols to their protocol's list. The rows come
// ordered by their protocol's row id, as the protocols do, so one pass over
// both finds every row's protocol; each list is filled at its final size.
template <class Protocol, class Item>
class perProtocol {
 public:
  perProtocol(const std::vector<int64_t>& rowIDs, std::vector<Protocol>& protocols, std::vector<Item> Protocol::*list)
      : rowIDs_(rowIDs), protocols_(protocols), list_(list) {}

  void Add(int64_t protocolRowID, Item item) {
    if (protocolRowID != current_) {
      flush();
      current_ = protocolRowID;
      while (next_ < rowIDs_.size() && rowIDs_[next_] < protocolRowID) ++next_;
    }
    // Rows of protocols that were left out of the read are dropped too.
    if (next_ < rowIDs_.size() && rowIDs_[next_] == protocolRowID) pending_.push_back(std::move(item));
  }
  // Call once after the last row.
  void Finish() { flush(); }

 private:
  void flush() {
    if (pending_.empty()) return;
    std::vector<Item>& list = protocols_[next_].*list_;
    list.reserve(list.size() + pending_.size());
    std::move(pending_.begin(), pending_.end(), std::back_inserter(list));
    pending_.clear();
  }

  const std::vector<int64_t>& rowIDs_;
  std::vector<Protocol>& protocols_;
  std::vector<Item> Protocol::*list_;
  std::vector<Item> pending_;
  int64_t current_ = 0;
  std::size_t next_ = 0;
};

// Adds the precondition results of the chosen protocols to them, in list
// order; rowIDs[i] is the row id of out[i].
template <class Protocol>
void addPreconditionResults(mapper::Querier& q, const protocolTables& t, const chosenProtocols& chosen,
                            const std::vector<int64_t>& rowIDs, std::vector<Protocol>& out) {
  perProtocol results(rowIDs, out, &Protocol::PreconditionResults);
  const auto rows = chosen.RowsOf(t.protocols, "r", "protocol_id");
  q.QueryEach(preconditionResultViewTable(),
              fmt::format("SELECT r.protocol_id, r.precondition_result, c.id AS precondition_id, c.test_version, "
                          "c.content FROM {0} r{1} "
                          "LEFT JOIN {2} c ON c.id = r.precondition_id WHERE {3} ORDER BY {4}, r.id",
                          t.preconditionResults, rows.join, t.kind.preconditions.QuotedName(), rows.where,
                          rows.protocolKey),
              chosen.Args(), [&](preconditionResultView& r) {
                results.Add(r.ProtocolId, {{r.PreconditionId, r.TestVersion, std::move(r.Content)},
                                           std::move(r.PreconditionResult)});
              });
  results.Finish();
}

// How many protocols are chosen, so that the lists of them are allocated
// once.
std::size_t countProtocols(mapper::Querier& q, const protocolTables& t, const chosenProtocols& chosen) {
  if (const auto known = chosen.Known()) return *known;
  const auto rows =
      q.Query(fmt::format("SELECT COUNT(*) AS n FROM {} p WHERE {}", t.protocols, chosen.Where()), chosen.Args());
  return static_cast<std::size_t>(rows.at(0).Int("n"));
}

// The fields that case and sequence protocols share, from the protocol's row.
template <class Protocol, class Row>
void fillShared(Protocol& p, Row& r, const domain::id::TestID& test) {
  p.TestVersion = domain::id::TestVersionID(test, r.TestVersion);
  p.ProtocolNr = r.ProtocolNr;
  p.Result = GetResultFromString(r.Result);
  p.SUTVersion = std::move(r.SUTVersion);
  p.SUTVariant = std::move(r.SUTVariant);
  p.ExecutionDate = r.ExecutionDate;
  p.UserName = std::move(r.Tester);
  p.IsAnonymous = r.IsAnonymous;
  p.OtherNeededTime = Duration(r.OtherNeededTime);
}

// The chosen protocols of one kind in the order stored, their row ids
// (rising) in rowIDs; fill adds what only that kind has. Protocols whose
// test is not found are left out (the schema removes them with their test).
template <class Protocol, class Row, class Fill>
std::vector<Protocol> readProtocolRows(mapper::Querier& q, const protocolTables& t, const mapper::Table<Row>& table,
                                       int64_t Row::*test, const chosenProtocols& chosen, const testIDMap& tests,
                                       std::vector<int64_t>& rowIDs, Fill fill) {
  const std::size_t count = countProtocols(q, t, chosen);
  std::vector<Protocol> out;
  out.reserve(count);
  rowIDs.reserve(count);
  q.QueryEach(table, fmt::format("SELECT p.* FROM {} p WHERE {} ORDER BY p.id", t.protocols, chosen.Where()),
              chosen.Args(), [&](Row& r) {
                const auto found = tests.find(r.*test);
                if (found == tests.end()) return;
                rowIDs.push_back(r.ID);
                Protocol& p = out.emplace_back();
                fillShared(p, r, found->second);
                fill(p, r);
              });
  return out;
}

// Keeps, in their order, the sequence protocols that are whole by the
// count each run recorded (runs[i] for protocols[i]), each with its row id
// (rowIDs[i]); see wholeSequenceProtocolSQL.
void keepWhole(std::vector<SequenceExecutionProtocol>& protocols, std::vector<int64_t>& rowIDs,
               const std::vector<std::size_t>& runs) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < protocols.size(); ++i) {
    if (protocols[i].CaseExecutionProtocols.size() != runs[i]) continue;
    if (kept != i) {
      protocols[kept] = std::move(protocols[i]);
      rowIDs[kept] = rowIDs[i];
    }
    ++kept;
  }
  protocols.erase(protocols.begin() + static_cast<std::ptrdiff_t>(kept), protocols.end());
  rowIDs.resize(kept);
}

domain::test::StepExecutionProtocol stepFromRow(stepProtocolRow& r) {
  return {Duration(r.NeededTime), std::move(r.ObservedBehavior), GetResultFromString(r.Result), std::move(r.Comment),
          r.Visited != 0};
}

}  // namespace

namespace {

// Case protocols in the order stored, their row ids (rising) in rowIDs;
// tests names the tests they may belong to.
std::vector<CaseExecutionProtocol> caseProtocols(mapper::Querier& q, const chosenProtocols& chosen,
                                                 const testIDMap& tests, std::vector<int64_t>& rowIDs) {
  auto out = readProtocolRows<CaseExecutionProtocol>(
      q, caseTables(), caseProtocolsTable(), &caseProtocolRow::TestCase, chosen, tests, rowIDs,
      [](CaseExecutionProtocol& p, caseProtocolRow& r) { p.Comment = std::move(r.Comment); });
  perProtocol steps(rowIDs, out, &CaseExecutionProtocol::StepProtocols);
  const auto rows = chosen.RowsOf("test_case_protocols", "s", "test_case");
  q.QueryEach(stepProtocolsTable(),
              fmt::format("SELECT s.* FROM test_case_step_protocols s{} WHERE {} ORDER BY {}, s.id", rows.join,
                          rows.where, rows.protocolKey),
              chosen.Args(), [&](stepProtocolRow& s) { steps.Add(s.TestCase, stepFromRow(s)); });
  steps.Finish();
  addPreconditionResults(q, caseTables(), chosen, rowIDs, out);
  return out;
}

// Sequence protocols in the order stored, the whole ones only, their row ids
// (rising) in rowIDs; tests names the tests they may belong to.
std::vector<SequenceExecutionProtocol> sequenceProtocols(mapper::Querier& q, const chosenProtocols& chosen,
                                                         const testIDMap& tests, std::vector<int64_t>& rowIDs) {
  std::vector<std::size_t> runs;  // the case protocol count each row recorded, in the order of out
  auto out = readProtocolRows<SequenceExecutionProtocol>(
      q, sequenceTables(), sequenceProtocolsTable(), &sequenceProtocolRow::TestSequence, chosen, tests, rowIDs,
      [&](SequenceExecutionProtocol&, sequenceProtocolRow& r) {
        runs.push_back(static_cast<std::size_t>(r.CaseProtocolCount));
      });
  addPreconditionResults(q, sequenceTables(), chosen, rowIDs, out);
  perProtocol tied(rowIDs, out, &SequenceExecutionProtocol::CaseExecutionProtocols);
  q.QueryEach(tiedProtocolViewTable(),
              fmt::format("SELECT cp.test_sequence AS sequence_protocol, cp.protocol_nr, cp.test_version, "
                          "c.name AS test_name, pr.name AS project_name, o.name AS owner_name "
                          "FROM test_case_protocols cp JOIN test_cases c ON c.id = cp.test_case "
                          "JOIN projects pr ON pr.id = c.project_id JOIN owners o ON o.id = pr.owner_id "
                          "WHERE cp.test_sequence IN {} "
                          "ORDER BY cp.test_sequence, cp.id",
                          chosen.RowIDs("test_sequence_protocols")),
              chosen.Args(), [&](tiedProtocolView& t) {
                const domain::id::TestID test(
                    domain::id::ProjectID(domain::id::ActorID(std::move(t.OwnerName)), std::move(t.ProjectName)),
                    std::move(t.TestName), true);
                tied.Add(t.SequenceProtocol,
                         domain::id::ProtocolID(domain::id::TestVersionID(test, t.TestVersion), t.ProtocolNr));
              });
  tied.Finish();
  keepWhole(out, rowIDs, runs);
  return out;
}

// The order of the newest first, and the protocols of a batch in it.
template <class Protocol, class Read>
bool nextNewestFirst(mapper::Querier& q, const protocolTables& t, const protocolScope& scope, int64_t bound,
                     protocolCursor& cursor, std::size_t n, Read read, const protocolVisit<Protocol>& each) {
  mapper::Args args = scope.args;
  args.emplace_back(bound);
  std::string after;
  if (cursor.begun) {
    after = " AND (p.execution_date, p.protocol_nr, p.id) < (?, ?, ?)";
    args.insert(args.end(), {cursor.executionDate, cursor.protocolNr, cursor.id});
  }
  args.emplace_back(static_cast<int64_t>(n));
  const auto rows = q.Query(fmt::format("SELECT p.id, p.execution_date, p.protocol_nr FROM {} p WHERE {} AND p.id <= ?{} "
                                        "ORDER BY p.execution_date DESC, p.protocol_nr DESC, p.id DESC LIMIT ?",
                                        t.protocols, scope.where, after),
                            args);
  if (rows.empty()) return false;
  std::vector<int64_t> order;
  order.reserve(rows.size());
  for (const auto& r : rows) order.push_back(r.At(0).Int());
  const mapper::Record& last = rows.back();
  cursor = {true, last.At(1).Text(), last.At(2).Int(), last.At(0).Int()};
  // Each table is read in the order of its rows' protocols.
  std::vector<int64_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  const chosenProtocols chosen(sorted);
  const auto tests = testIDs(q, t, protocolScope{chosen.Where(), chosen.Args()});
  std::vector<int64_t> rowIDs;
  std::vector<Protocol> protocols = read(q, chosen, tests, rowIDs);
  for (const int64_t id : order) {
    // A protocol that the read leaves out (its test gone, a run no longer
    // whole) has no place in the batch.
    const auto found = std::lower_bound(rowIDs.begin(), rowIDs.end(), id);
    if (found == rowIDs.end() || *found != id) continue;
    each(protocols[static_cast<std::size_t>(found - rowIDs.begin())]);
  }
  return rows.size() == n;
}

int64_t lastRowID(mapper::Querier& q, std::string_view table) {
  return q.Query(fmt::format("SELECT COALESCE(MAX(id), 0) AS id FROM {}", table)).at(0).Int("id");
}

}  // namespace

std::string wholeSequenceProtocolSQL(std::string_view alias) {
  return fmt::format(
      "{0}.case_protocol_count = (SELECT COUNT(*) FROM test_case_protocols w WHERE w.test_sequence = {0}.id)", alias);
}

std::vector<CaseExecutionProtocol> readCaseProtocols(mapper::Querier& q, const protocolScope& scope) {
  std::vector<int64_t> rowIDs;
  return caseProtocols(q, chosenProtocols(scope), testIDs(q, caseTables(), scope), rowIDs);
}

std::vector<SequenceExecutionProtocol> readSequenceProtocols(mapper::Querier& q, const protocolScope& scope) {
  std::vector<int64_t> rowIDs;
  return sequenceProtocols(q, chosenProtocols(scope), testIDs(q, sequenceTables(), scope), rowIDs);
}

int64_t lastCaseProtocolRowID(mapper::Querier& q) { return lastRowID(q, caseTables().protocols); }
int64_t lastSequenceProtocolRowID(mapper::Querier& q) { return lastRowID(q, sequenceTables().protocols); }

bool nextCaseProtocols(mapper::Querier& q, const protocolScope& scope, int64_t bound, protocolCursor& cursor,
                       std::size_t n, const protocolVisit<CaseExecutionProtocol>& each) {
  return nextNewestFirst<CaseExecutionProtocol>(q, caseTables(), scope, bound, cursor, n, caseProtocols, each);
}

bool nextSequenceProtocols(mapper::Querier& q, const protocolScope& scope, int64_t bound, protocolCursor& cursor,
                           std::size_t n, const protocolVisit<SequenceExecutionProtocol>& each) {
  return nextNewestFirst<SequenceExecutionProtocol>(q, sequenceTables(), scope, bound, cursor, n, sequenceProtocols,
                                                    each);
}

}  // namespace vrn::store
