/*
 * Builds a benchmark database in one write transaction, so both projects land in the file or
 * neither does. fill stores the owner and calls fillProject once per project; fillProject works
 * from parent rows down to child rows, because the row id that an insert returns is bound into the
 * rows below it. Names, dates and results come from loop counters, with no clock or random source,
 * so two builds hold the same values and their figures can be compared. The tables must already
 * exist in the file.
 */
#pragma once
// The data set of the dashboard's and the build report's benchmarks, written
// with plain SQL on a connection of its own: alice's public projects Shop,
// 10,000 test cases (3 versions of 10 steps each, applying to the SUT
// versions v1 and v2 with the variants linux, mac and windows each), 100
// sequences of 10 cases and 100,000 case protocols of 10 step protocols
// each, and Small, the same tests with 10,000 case protocols. A case's runs
// alternate between v1 and v2 and go round the variants; their results go
// round Pass, Fail, Partially successful and Not assessed.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mapper/bulk_insert.h"

namespace vrn::bench::shop {

constexpr int kCases = 10000;
constexpr int kVersions = 3;
constexpr int kSteps = 10;
constexpr int kSequences = 100;
constexpr int kCasesPerSequence = 10;
// The benchmarks' queries and requests spell out values such as v1 and linux, and fillProject
// repeats the lengths of these three arrays as the modulos 2, 3 and 4, so a change here has to be
// made there too.
constexpr const char* kSUTVersions[] = {"v1", "v2"};
constexpr const char* kVariants[] = {"linux", "mac", "windows"};
constexpr const char* kResults[] = {"Pass", "Fail", "PartiallySuccessful", "NotAssessed"};

// Padding to five digits makes name order equal number order, and requests rely on the exact form:
// 4711 gives "case 04711".
inline std::string caseName(int i) { return fmt::format("case {:05}", i); }

using Insert = platform::mapper::BulkInsert;

// One project of alice with every test and protocolsPerCase runs of each case.
inline void fillProject(SQLite::Database& db, int64_t alice, const std::string& name, int protocolsPerCase) {
  const int64_t project =
      Insert(db, "INSERT INTO projects (owner_id, name, visibility) VALUES (?, ?, 1)")(alice, name);
  Insert version(db, "INSERT INTO project_versions (project_id, name) VALUES (?, ?)");
  Insert variant(db, "INSERT INTO project_variants (version_id, name) VALUES (?, ?)");
  for (const char* sut : kSUTVersions) {
    const int64_t v = version(project, sut);
    for (const char* var : kVariants) variant(v, var);
  }
  Insert testCase(db, "INSERT INTO test_cases (project_id, name) VALUES (?, ?)");
  Insert caseVersion(db,
                     "INSERT INTO test_case_versions (test_case_id, version_nr, description, duration, message, "
                     "is_minor, creation_date) VALUES (?, ?, 'what it tests', 600000000000, 'edited', 0, "
                     "'2026-01-01 10:00:00')");
  Insert step(db,
              "INSERT INTO test_steps (test_case_version_id, step_index, action, expected_result) "
              "VALUES (?, ?, 'click *it*', 'it opens')");
  Insert versionVariant(
      db, "INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
          "VALUES (?, ?, ?)");
  Insert protocol(db,
                  "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, "
                  "project_row_id, tester, sut_version, sut_variant, execution_date, result, comment, "
                  "other_needed_time) VALUES (?, ?, ?, 0, ?, 'Alice', ?, ?, ?, ?, 'all **fine**', 60000000000)");
  // The test_case column takes the row id of the case protocol, not of a test case: readers join
  // it to test_case_protocols.id. case_protocol takes the run's number within its case.
  Insert stepProtocol(db,
                      "INSERT INTO test_case_step_protocols (test_case, case_protocol, needed_time, "
                      "observed_behavior, result, comment, visited) VALUES (?, ?, 30000000000, 'as _expected_', "
                      "'Pass', '', 1)");
  // Row ids in case number order, kept so that the sequences below can refer to the cases.
  std::vector<int64_t> cases;
  for (int c = 0; c < kCases; ++c) {
    const int64_t caseID = testCase(project, caseName(c));
    cases.push_back(caseID);
    for (int v = 1; v <= kVersions; ++v) {
      const int64_t versionID = caseVersion(caseID, v);
      for (int s = 1; s <= kSteps; ++s) step(versionID, s);
      for (const char* sut : kSUTVersions) {
        for (const char* var : kVariants) versionVariant(versionID, sut, var);
      }
    }
    for (int n = 1; n <= protocolsPerCase; ++n) {
      // The day stays within 1 to 28, valid in February; for runs 1 to 10 it rises with n, so a
      // later run has a later date.
      const std::string date = fmt::format("2026-02-{:02} {:02}:00:00", 1 + n % 28, (c + n) % 24);
      // Run 1 of case 0 tests version 2 on v2 with linux and gets Fail; run 2 tests version 3 on
      // v1 with mac. With one run per case, every run is therefore on v2 with linux.
      const int64_t protocolID = protocol(n, caseID, 1 + n % kVersions, project, kSUTVersions[n % 2],
                                          kVariants[(n / 2) % 3], date, kResults[(c + n) % 4]);
      for (int s = 0; s < kSteps; ++s) stepProtocol(protocolID, n);
    }
  }
  Insert sequence(db, "INSERT INTO test_sequences (project_id, name) VALUES (?, ?)");
  Insert sequenceVersion(db,
                         "INSERT INTO test_sequence_versions (test_sequence_id, version_nr, description, message, "
                         "is_minor, creation_date) VALUES (?, 1, 'a flow', 'made', 0, '2026-01-01 10:00:00')");
  Insert sequenceCase(
      db, "INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) VALUES (?, ?, ?)");
  Insert sequenceProtocol(db,
                          "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, "
                          "project_row_id, result, tester, sut_version, sut_variant, execution_date) "
                          "VALUES (?, ?, 1, ?, 'Pass', 'Alice', ?, ?, '2026-03-01 10:00:00')");
  for (int s = 0; s < kSequences; ++s) {
    const int64_t sequenceID = sequence(project, fmt::format("sequence {:03}", s));
    const int64_t versionID = sequenceVersion(sequenceID);
    // Sequences take consecutive, disjoint blocks: sequence 2 holds cases 20 to 29. kSequences *
    // kCasesPerSequence must not exceed kCases, or the index runs past the vector.
    for (int i = 0; i < kCasesPerSequence; ++i) sequenceCase(versionID, cases[s * kCasesPerSequence + i], i);
    sequenceProtocol(1, sequenceID, project, kSUTVersions[s % 2], kVariants[s % 3]);
  }
}

inline void fill(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("PRAGMA foreign_keys = ON");
  // A negative size counts KiB, so this allows a page cache of 512 MiB on this connection.
  db.exec("PRAGMA cache_size = -524288");
  // IMMEDIATE takes the write lock at once; an exception before commit rolls everything back.
  SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
  db.exec("INSERT INTO owners (name) VALUES ('alice')");
  const int64_t alice = db.getLastInsertRowid();
  // The user gets the same id as the owner row.
  Insert(db, "INSERT INTO users (id, name) VALUES (?, 'alice')")(alice);
  fillProject(db, alice, "Shop", 10);
  fillProject(db, alice, "Small", 1);
  tx.commit();
}

}  // namespace vrn::bench::shop
