#pragma once
// The project dashboard: for every test case (and, in the twin records, every
// test sequence) the result of the newest protocol per SUT version and SUT
// variant. Everything is computed anew from the arguments on each call.
//
// The records refer to the project, the tests and the SUT versions passed
// in; they must outlive the dashboard. Names compare and sort as bytes.

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/result.h"
#include "domain/test/test.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vrn::domain::dashboard {

// The protocols of each test under its TestID; a test without an entry has none.
using CaseProtocolMap = std::map<id::TestID, std::vector<test::CaseExecutionProtocol>>;
using SequenceProtocolMap = std::map<id::TestID, std::vector<test::SequenceExecutionProtocol>>;

// The variant shown when the project's SUT versions have no variant at all.
inline constexpr const char* kNoVariants = "No Variants";

// One row: a result per SUT version column, and the newest protocol of each
// column where the test applies (an all-zero record when there is none).
// Protocols is shorter than Results when the test does not apply everywhere.
struct CaseResult {
  const test::Case* TestCase = nullptr;
  std::vector<test::Result> Results;
  std::vector<test::CaseExecutionProtocol> Protocols;
};

struct DashboardElement {
  std::vector<const project::Version*> Versions;
  project::Variant Variant;
  std::vector<CaseResult> Results;  // one per test, in the order of the tests
};

struct Dashboard {
  const project::Project* Project = nullptr;
  std::vector<const test::Case*> Cases;
  std::vector<const project::Version*> Versions;  // every SUT version, by name
  std::vector<project::Variant> Variants;         // every distinct variant name, sorted
  const CaseProtocolMap* ProtocolMap = nullptr;
  std::vector<DashboardElement> DashboardElements;  // one per variant
};

struct SequenceResult {
  const test::Sequence* TestSequence = nullptr;
  std::vector<test::Result> Results;
  std::vector<test::SequenceExecutionProtocol> Protocols;
};

struct DashboardElement_Sequences {
  std::vector<const project::Version*> Versions;
  project::Variant Variant;
  std::vector<SequenceResult> Results;
};

struct Dashboard_Sequences {
  const project::Project* Project = nullptr;
  std::vector<const test::Sequence*> Sequences;
  std::vector<const project::Version*> Versions;
  std::vector<project::Variant> Variants;
  const SequenceProtocolMap* ProtocolMap = nullptr;
  std::vector<DashboardElement_Sequences> DashboardElements;
};

Dashboard NewDashboard(const project::Project& project, const std::vector<test::Case>& cases,
                       const CaseProtocolMap& protocolMap);
Dashboard_Sequences NewDashboard_Sequences(const project::Project& project, const std::vector<test::Sequence>& sequences,
                                           const SequenceProtocolMap& protocolMap);

// The variants a dashboard has an element for, in the order of its
// elements: every distinct variant name of the project's SUT versions,
// sorted, or kNoVariants alone when there is none.
std::vector<project::Variant> GetVariants(const project::Project& project);

// The dashboard with the one element of `variant` (one of GetVariants),
// equal to that element of the full dashboard; Variants and Versions still
// name them all. A variant's results depend only on the protocols of that
// variant, so the map need hold no others.
Dashboard NewDashboardOfVariant(const project::Project& project, const std::vector<test::Case>& cases,
                                const CaseProtocolMap& protocolMap, const std::string& variant);
Dashboard_Sequences NewDashboardOfVariant_Sequences(const project::Project& project,
                                                    const std::vector<test::Sequence>& sequences,
                                                    const SequenceProtocolMap& protocolMap,
                                                    const std::string& variant);

// A test as the table of one variant shows it: its row id, its name and
// the SUT versions, by name, that its newest version lists with the
// variant; none for a test without a version.
struct VariantHead {
  int64_t Row = 0;
  std::string Name;
  std::vector<std::string> Versions;
};

// The newest run of a test on one SUT version and the variant of a table,
// with what its cell shows of it.
struct NewestRun {
  int64_t Test = 0;  // the test's row id
  std::string SUTVersion;
  int ProtocolNr = 0;
  test::Result Result = test::NotAssessed;
};

// The SUT versions, by name, that a sequence applies to with a variant,
// given those of the newest version of each of its cases that has one (by
// name): those that every one of them lists; none without such a case.
// The same as test::CalculateSUTVariants, for one variant.
std::vector<std::string> CommonVersions(const std::vector<const std::vector<std::string>*>& cases);

// Whether the test's newest version lists the SUT version with the variant;
// a test without any version applies nowhere.
bool AppliesTo(const test::Case& c, const project::Version& sut, const std::string& variant);
bool AppliesTo(const test::Sequence& s, const project::Version& sut, const std::string& variant);

}  // namespace vrn::domain::dashboard
