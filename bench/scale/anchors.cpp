#include "anchors.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

#include "../fixture/scale.h"

namespace vrn::bench {

namespace {

std::string project() {
  return fmt::format(
      "(SELECT pr.id FROM projects pr JOIN owners o ON o.id = pr.owner_id WHERE o.name = '{}' AND pr.name = '{}')",
      kScaleOwner, kScaleProject);
}

std::string caseRow(const std::string& name) {
  return fmt::format("(SELECT id FROM test_cases WHERE project_id = {} AND name = '{}')", project(), name);
}

// One case protocol by its test and number, with its steps.
Anchor protocolOf(const std::string& name, const std::string& caseName, int nr) {
  const std::string protocol =
      fmt::format("(SELECT id FROM test_case_protocols WHERE test_case = {} AND protocol_nr = {})", caseRow(caseName), nr);
  return {name,
          {fmt::format("SELECT * FROM test_case_protocols WHERE id = {}", protocol),
           fmt::format("SELECT * FROM test_case_step_protocols WHERE test_case = {} ORDER BY id", protocol),
           fmt::format("SELECT * FROM test_case_versions v JOIN test_steps s ON s.test_case_version_id = v.id "
                       "WHERE v.test_case_id = {} ORDER BY v.version_nr DESC, s.step_index",
                       caseRow(caseName))}};
}

// Every case of the project with all its versions, as the case JSON holds
// them: versions, steps, preconditions, SUT variants and labels.
std::vector<std::string> casesWhole(const std::string& p) {
  const std::string versions =
      fmt::format("(SELECT v.id FROM test_case_versions v JOIN test_cases c ON c.id = v.test_case_id "
                  "WHERE c.project_id = {})",
                  p);
  return {fmt::format("SELECT c.*, v.* FROM test_cases c JOIN test_case_versions v ON v.test_case_id = c.id "
                      "WHERE c.project_id = {} ORDER BY c.name, v.version_nr DESC",
                      p),
          fmt::format("SELECT * FROM test_steps WHERE test_case_version_id IN {} "
                      "ORDER BY test_case_version_id, step_index",
                      versions),
          fmt::format("SELECT * FROM test_case_preconditions WHERE test_version IN {} ORDER BY id", versions),
          fmt::format("SELECT * FROM test_case_version_project_variants WHERE test_case_version IN {} ORDER BY id",
                      versions),
          fmt::format("SELECT l.test_case, pl.* FROM test_cases c JOIN test_case_labels l ON l.test_case = c.id "
                      "JOIN project_labels pl ON pl.id = l.label WHERE c.project_id = {}",
                      p)};
}

// Every sequence with its versions and the cases they list, by place.
std::vector<std::string> sequencesWhole(const std::string& p) {
  return {fmt::format("SELECT s.*, v.* FROM test_sequences s JOIN test_sequence_versions v "
                      "ON v.test_sequence_id = s.id WHERE s.project_id = {} ORDER BY s.name, v.version_nr DESC",
                      p),
          fmt::format("SELECT t.* FROM test_sequence_version_test_cases t JOIN test_sequence_versions v "
                      "ON v.id = t.test_sequence_version JOIN test_sequences s ON s.id = v.test_sequence_id "
                      "WHERE s.project_id = {} ORDER BY t.test_sequence_version, t.case_index",
                      p)};
}

}  // namespace

std::vector<Anchor> ScaleAnchors() {
  const std::string p = project();
  const std::string newestVersion =
      "(SELECT x.id FROM test_case_versions x WHERE x.test_case_id = c.id ORDER BY x.version_nr DESC LIMIT 1)";
  return {
      protocolOf("protocol page, 10 runs", ScaleCaseName(1), 5),
      protocolOf("protocol page, 2,331 runs", ScaleCaseName(0), 1000),
      // The page shows the first variant: the case heads by name with the
      // SUT versions that their newest versions list with it, and the newest
      // run of each case and SUT version on it, from the tables that the
      // writes keep for them.
      {"dashboard",
       {fmt::format("SELECT h.test_case, h.name, l.sut_version FROM newest_case_versions h "
                    "LEFT JOIN test_case_version_project_variants l ON l.test_case_version = h.version_id "
                    "AND l.sut_variant = 'linux' WHERE h.project_id = {} ORDER BY h.project_id, h.name, l.sut_version",
                    p),
        fmt::format("SELECT r.test_case, r.sut_version, r.protocol_nr, r.result FROM newest_case_runs r "
                    "WHERE r.project_row_id = {} AND r.sut_variant = 'linux' "
                    "ORDER BY r.project_row_id, r.sut_variant, r.test_case, r.sut_version",
                    p)}},
      // The cases by name with their newest versions and their labels.
      {"case list",
       {fmt::format("SELECT c.id, c.name, v.version_nr, v.message, v.is_minor, v.creation_date FROM test_cases c "
                    "JOIN test_case_versions v ON v.id = {} WHERE c.project_id = {} ORDER BY c.name",
                    newestVersion, p),
        fmt::format("SELECT l.test_case, pl.name, pl.description, pl.color FROM test_cases c "
                    "JOIN test_case_labels l ON l.test_case = c.id JOIN project_labels pl ON pl.id = l.label "
                    "WHERE c.project_id = {}",
                    p)}},
      {"protocol list",
       {fmt::format("SELECT name FROM test_cases WHERE project_id = {} ORDER BY name", p),
        fmt::format("SELECT name FROM test_sequences WHERE project_id = {} ORDER BY name", p)}},
      // The cases whose newest version lists v1, and the result of each
      // case's run stored last for v1.
      {"CI endpoint, v1",
       {fmt::format("SELECT c.id, c.name FROM test_cases c WHERE c.project_id = {} AND EXISTS (SELECT 1 FROM "
                    "test_case_version_project_variants l WHERE l.sut_version = 'v1' AND l.test_case_version = {}) "
                    "ORDER BY c.name",
                    p, newestVersion),
        fmt::format("SELECT p.test_case, p.result, max(p.id) FROM test_case_protocols p WHERE p.project_row_id = {} "
                    "AND p.sut_version = 'v1' GROUP BY p.test_case",
                    p)}},
      // Every case protocol newest first with its test's name, then every
      // step protocol and precondition result of them.
      {"case protocols as JSON",
       {fmt::format("SELECT p.*, c.name FROM test_case_protocols p JOIN test_cases c ON c.id = p.test_case "
                    "WHERE p.project_row_id = {} ORDER BY p.execution_date DESC, p.protocol_nr DESC, p.id DESC",
                    p),
        fmt::format("SELECT s.* FROM test_case_step_protocols s JOIN test_case_protocols p ON p.id = s.test_case "
                    "WHERE p.project_row_id = {} ORDER BY s.test_case, s.id",
                    p),
        fmt::format("SELECT r.* FROM test_case_protocols_precondition_results r JOIN test_case_protocols p "
                    "ON p.id = r.protocol_id WHERE p.project_row_id = {} ORDER BY r.protocol_id, r.id",
                    p)}},
      // Every sequence protocol newest first, then the case protocols of
      // their runs with their cases' names.
      {"sequence protocols as JSON",
       {fmt::format("SELECT p.*, s.name FROM test_sequence_protocols p JOIN test_sequences s "
                    "ON s.id = p.test_sequence WHERE p.project_row_id = {} "
                    "ORDER BY p.execution_date DESC, p.protocol_nr DESC, p.id DESC",
                    p),
        fmt::format("SELECT cp.test_sequence, cp.protocol_nr, cp.test_version, c.name FROM test_case_protocols cp "
                    "JOIN test_cases c ON c.id = cp.test_case WHERE cp.test_sequence IN "
                    "(SELECT id FROM test_sequence_protocols WHERE project_row_id = {}) "
                    "ORDER BY cp.test_sequence, cp.id",
                    p)}},
      {"case list as JSON", casesWhole(p)},
      {"sequence list as JSON", sequencesWhole(p)},
      {"project download", [&] {
         auto all = casesWhole(p);
         for (auto& s : sequencesWhole(p)) all.push_back(std::move(s));
         return all;
       }()},
  };
}

AnchorRunner::AnchorRunner(const std::filesystem::path& database) {
  if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + database.string());
  }
}

AnchorRunner::~AnchorRunner() { sqlite3_close(db_); }

double AnchorRunner::Run(const Anchor& a, std::size_t& rows) {
  rows = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& sql : a.statements) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(fmt::format("{}: {}", sqlite3_errmsg(db_), sql));
    }
    std::size_t bytes = 0, read = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++read;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        sqlite3_column_text(stmt, i);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      }
    }
    sqlite3_finalize(stmt);
    // A statement may find no rows (a data set without preconditions), but
    // rows without bytes mean the columns were never read.
    if (bytes == 0 && read > 0) throw std::runtime_error("no bytes read");
    rows += read;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vrn::bench
