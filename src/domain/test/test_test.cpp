/*
 * Pins how test cases and sequences are built, how a sequence derives its SUT versions, duration
 * and step counts from its cases, and how both are written as JSON. The helpers sut and names
 * convert between SUTVersions and plain nested maps of names, so a table row can state its input
 * and its result as literals. caseWith builds a case with one version, and versionless one with
 * none, which the derived figures must pass over.
 */
#include "domain/test/test.h"

#include <gtest/gtest.h>

#include "platform/jsonform/jsonform.h"

namespace vrn::domain::test {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

// Shared by the helpers and the tests, so an expected ID can be rebuilt from this project and a
// name.
const id::ProjectID kProject(id::ActorID("owner"), "Project");

// SUT versions from names and their variant names.
SUTVersions sut(const std::map<std::string, std::vector<std::string>>& versions) {
  SUTVersions out;
  for (const auto& [name, variants] : versions) {
    // The name stands both as the map key and inside the value, as the JSON test below shows with
    // "1.0":{"Name":"1.0",...}.
    project::Version v{name, {}};
    for (const auto& variant : variants) v.Variants.push_back({variant});
    out[name] = v;
  }
  return out;
}

// The inverse of sut. Variants keep their order, so comparisons made through it are sensitive to
// order.
std::map<std::string, std::vector<std::string>> names(const SUTVersions& versions) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [name, v] : versions) {
    // Creates the entry before any variant is seen, so a version without variants stays as an
    // empty list. The rows that tell {{"1.0", {}}} from {} depend on this.
    auto& variants = out[name];
    for (const auto& variant : v.Variants) variants.push_back(variant.Name);
  }
  return out;
}

// NewTestCase takes no steps, so they are appended to the one version it creates. Cases built here
// share one name and therefore one ID; the tests tell them apart by position only.
Case caseWith(const SUTVersions& versions, int steps = 0, duration::Duration estimate = {}) {
  Case c = NewTestCase("Case", "", {}, {}, versions, estimate, kProject);
  for (int i = 0; i < steps; ++i) c.TestCaseVersions[0].Steps.push_back(NewTestStep("a", "b"));
  return c;
}

// Steps, estimate and SUT versions live in the case version, so clearing the list takes the five
// steps and the hour with it. If such a case were counted or intersected after all, the expected
// figures would no longer match.
Case versionless() {
  Case c = caseWith(sut({{"1.0", {"A"}}}), 5, duration::Hour);
  c.TestCaseVersions.clear();
  return c;
}

TEST(NewTestCase, StartsWithVersionOne) {
  const Case c = NewTestCase(" Login ", " Sign in. ", {{0, 0, "a user"}}, {{"L", "", "ff0000"}},
                             sut({{"1.0", {"A"}}}), duration::Minute, kProject);
  EXPECT_EQ(c.Name, "Login");
  EXPECT_EQ(c.ID(), id::TestID(kProject, "Login", true));
  EXPECT_EQ(c.Id, 0);
  ASSERT_EQ(c.TestCaseVersions.size(), 1u);
  const CaseVersion& v = c.TestCaseVersions[0];
  EXPECT_EQ(v.VersionNr, 1);
  EXPECT_FALSE(v.IsMinor);
  EXPECT_EQ(v.Message, "Initial test case created");
  EXPECT_EQ(v.Description, "Sign in.");
  EXPECT_TRUE(v.Steps.empty());
  EXPECT_EQ(v.Duration, duration::Minute);
  EXPECT_EQ(v.ID(), id::TestVersionID(c.ID(), 1));
  // Rounding to the second leaves no fraction, and the next check tells a stamped time from a
  // default one.
  EXPECT_EQ(v.CreationDate.Nanosecond(), 0);
  EXPECT_FALSE(v.CreationDate.IsZero());

  // Unlike the constructor, Rename stores the text as given, spaces included, so trimming is up to
  // the caller.
  Case renamed = c;
  renamed.Rename(" Logout ");
  EXPECT_EQ(renamed.ItemName(), " Logout ");

  // Only builds the version; c still holds version 1 alone, since putting a version in front is a
  // separate step.
  const CaseVersion next = NewTestCaseVersion(2, true, "\tfix typo\n", "d", {}, {}, {}, c.ID());
  EXPECT_EQ(next.Message, "fix typo");
  EXPECT_TRUE(next.IsMinor);
}

TEST(NewTestSequence, StartsWithVersionOneAndItsFigures) {
  const Sequence s = NewTestSequence(" Flow ", " all ", {}, {}, {caseWith(sut({{"1.0", {"A"}}}), 2, duration::Hour)},
                                     kProject);
  EXPECT_EQ(s.Name, "Flow");
  EXPECT_EQ(s.ID(), id::TestID(kProject, "Flow", false));
  ASSERT_EQ(s.SequenceVersions.size(), 1u);
  const SequenceVersion& v = s.SequenceVersions[0];
  EXPECT_EQ(v.VersionNr, 1);
  EXPECT_FALSE(v.IsMinor);
  EXPECT_EQ(v.Message, "Initial test sequence created");
  EXPECT_EQ(v.Description, "all");
  EXPECT_EQ(v.ID(), id::TestVersionID(s.ID(), 1));
  // The constructor has already filled SequenceInfo; no call of UpdateInfo is needed for a new
  // sequence.
  EXPECT_EQ(names(v.SequenceInfo.Versions), names(sut({{"1.0", {"A"}}})));
  EXPECT_EQ(v.SequenceInfo.DurationHours, 1);
}

TEST(CalculateSUTVariants, IntersectsTheNewestVersionsOfTheCases) {
  using Names = std::map<std::string, std::vector<std::string>>;
  struct Row { std::string what; std::vector<Case> cases; Names want; };
  // Version 1 lists 1.0 with A, B, C and 2.0 with A; version 2, put in front, lists only 1.0 with
  // A. In its row the other case has 1.0 with A, B and 2.0 with A, so reading version 1 by mistake
  // would give 1.0 with A, B and also 2.0.
  Case olderWider = caseWith(sut({{"1.0", {"A", "B", "C"}}, {"2.0", {"A"}}}));
  olderWider.TestCaseVersions.insert(olderWider.TestCaseVersions.begin(),
                                     NewTestCaseVersion(2, false, "", "", {}, sut({{"1.0", {"A"}}}), {}, olderWider.ID()));
  for (const auto& [what, cases, want] : std::vector<Row>{
           {"no cases", {}, {}},
           {"one case", {caseWith(sut({{"1.0", {"A", "B"}}, {"2.0", {}}}))}, {{"1.0", {"A", "B"}}, {"2.0", {}}}},
           {"variants in common",
            {caseWith(sut({{"1.0", {"A", "B", "C"}}})), caseWith(sut({{"1.0", {"C", "A"}}}))},
            {{"1.0", {"A", "C"}}}},
           {"a case without the version drops it",
            {caseWith(sut({{"1.0", {"A"}}, {"2.0", {"A"}}})), caseWith(sut({{"1.0", {"A"}}})),
             caseWith(sut({{"1.0", {"A"}}, {"2.0", {"A"}}}))},
            {{"1.0", {"A"}}}},
           {"a case without SUT versions empties all",
            {caseWith(sut({{"1.0", {"A"}}})), caseWith({}), caseWith(sut({{"1.0", {"A"}}}))},
            {}},
           {"the first case without SUT versions", {caseWith({}), caseWith(sut({{"1.0", {"A"}}}))}, {}},
           {"only B in common", {caseWith(sut({{"1.0", {"A", "B", "C"}}})), caseWith(sut({{"1.0", {"B"}}}))}, {{"1.0", {"B"}}}},
           {"disjoint variants keep the version",
            {caseWith(sut({{"1.0", {"A"}}})), caseWith(sut({{"1.0", {"B"}}}))},
            {{"1.0", {}}}},
           {"only the newest version counts", {caseWith(sut({{"1.0", {"A", "B"}}, {"2.0", {"A"}}})), olderWider},
            {{"1.0", {"A"}}}},
           {"versionless cases are skipped",
            {versionless(), caseWith(sut({{"1.0", {"A", "B"}}})), versionless(), caseWith(sut({{"1.0", {"B"}}}))},
            {{"1.0", {"B"}}}},
           {"only versionless cases", {versionless()}, {}},
       }) {
    SCOPED_TRACE(what);
    // Case declares no equality, so the copy and the cases are compared by their JSON text after
    // the call.
    const std::vector<Case> before = cases;
    // The order of variants follows the first case: A, B, C met with C, A must give A, C.
    EXPECT_EQ(names(CalculateSUTVariants(cases)), want);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(jsonform::Write(cases[i]), jsonform::Write(before[i]));
    }
  }
}

TEST(SequenceFigures, ComeFromTheCasesNewestVersions) {
  const duration::Duration hour40 = duration::NewDuration(1, 40, 0);
  SequenceVersion v = NewTestSequenceVersion(
      1, false, "", "", {}, {caseWith({}, 2, hour40), versionless(), caseWith({}, 3, hour40)}, {});
  // 1:40 twice is 200 minutes, which is 3 hours and 20 minutes. The versionless case between them
  // adds nothing.
  EXPECT_EQ(v.SequenceInfo.DurationHours, 3);
  EXPECT_EQ(v.SequenceInfo.DurationMin, 20);
  EXPECT_EQ(v.ItemEstimatedDuration(), (EstimatedDuration{20, 3}));
  EXPECT_EQ(CalculateDuration(v.Cases), duration::NewDuration(3, 20, 0));
  EXPECT_EQ(v.CountIncludedSteps(), 5);
  // The bound is an inclusive position in Cases, versionless ones counted as positions: -1 takes
  // in no case, 0 the first with 2 steps, 1 also the versionless one with none, and 9, past the
  // end, simply all 5.
  EXPECT_EQ(v.CountIncludedStepsUpTo(-1), 0);
  EXPECT_EQ(v.CountIncludedStepsUpTo(0), 2);
  EXPECT_EQ(v.CountIncludedStepsUpTo(1), 2);
  EXPECT_EQ(v.CountIncludedStepsUpTo(9), 5);

  // Two cases of 40 minutes carry into an hour.
  v.Cases = {caseWith({}, 0, duration::NewDuration(0, 40, 0)), caseWith({}, 0, duration::NewDuration(0, 40, 0))};
  // Computed from Cases on each call, so it already reflects the new list. SequenceInfo is stored
  // and keeps the old 3:20 until UpdateInfo runs. EstimatedDuration takes the minutes first.
  EXPECT_EQ(v.ItemEstimatedDuration(), (EstimatedDuration{20, 1}));
  UpdateInfo(v);
  EXPECT_EQ(v.SequenceInfo.DurationHours, 1);
  EXPECT_EQ(v.SequenceInfo.DurationMin, 20);

  // A new version of a case in front changes the figures.
  v.Cases[0].TestCaseVersions.insert(v.Cases[0].TestCaseVersions.begin(),
                                     NewTestCaseVersion(2, false, "", "", {}, {}, duration::Hour, v.Cases[0].ID()));
  // The first case now counts with its new 60 minutes instead of 40; with the other's 40 that
  // makes 100 minutes, or 1:40.
  UpdateInfo(v);
  EXPECT_EQ(v.SequenceInfo.DurationHours, 1);
  EXPECT_EQ(v.SequenceInfo.DurationMin, 40);
}

// Pins the exact text, so reordering or renaming a member in any of the Fields functions involved
// fails here.
TEST(TestJSON, CaseWrittenInFieldOrder) {
  Case c;
  c.Id = 4;
  c.ProjectID = 2;
  c.Name = "Login";
  c.Project = kProject;
  CaseVersion v;
  v.VersionNr = 1;
  v.Versions = sut({{"1.0", {"A"}}});
  // Three seconds are written as 3000000000, a count of nanoseconds inside an object of its own.
  v.Duration = duration::NewDuration(0, 0, 3);
  v.Steps = {{"click", "<ok>", 1}};
  v.Preconditions = {{7, 8, "x"}};
  v.CreationDate = Time::FromCivil(2024, 1, 2, 3, 4, 5);
  // ID() is built from Project and Name at the time of the call, so both must be set before this
  // line.
  v.Case = c.ID();
  c.TestCaseVersions = {v};
  const std::string text = jsonform::Write(c);
  EXPECT_EQ(text,
            R"({"Id":4,"ProjectID":2,"Name":"Login","Project":{"ActorID":"owner"},"Labels":[],)"
            R"("TestCaseVersions":[{"VersionNr":1,"Message":"","IsMinor":false,"Description":"",)"
            R"("Preconditions":[{"Id":7,"TestVersion":8,"Content":"x"}],)"
            R"("Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"A"}]}},"Duration":{"Duration":3000000000},)"
            R"("Steps":[{"Action":"click","ExpectedResult":"\u003cok\u003e","Index":1}],)"
            R"("CreationDate":"2024-01-02T03:04:05Z","Case":{"ActorID":"owner"}}]})");
  // Read back, the project and the version's case carry the owner only.
  const Case back = jsonform::Read<Case>(text);
  EXPECT_EQ(back.Project, id::ProjectID(id::ActorID("owner"), ""));
  EXPECT_EQ(back.TestCaseVersions.at(0).Duration, v.Duration);
  // The text stays the same although the project's name is lost on reading, because that name was
  // never in the text.
  EXPECT_EQ(jsonform::Write(back), text);
}

TEST(TestJSON, SequenceReadsBack) {
  Sequence s = NewTestSequence("Flow", "d", {{0, 0, "p"}}, {{"L", "", "ff0000"}},
                               {caseWith(sut({{"1.0", {"A"}}}), 1, duration::NewDuration(2, 0, 0))}, kProject);
  const std::string text = jsonform::Write(s);
  // A sequence spells this key ProjectId, while a case writes ProjectID; the two must not be
  // unified without changing the stored form.
  EXPECT_NE(text.find(R"("ProjectId":0)"), std::string::npos);
  EXPECT_NE(text.find(R"("SequenceInfo":{"Versions":{"1.0":{"Name":"1.0","Variants":[{"Name":"A"}]}},"DurationHours":2,"DurationMin":0})"),
            std::string::npos);
  const Sequence back = jsonform::Read<Sequence>(text);
  EXPECT_EQ(jsonform::Write(back), text);
  // Equal texts could not reveal a value lost in writing, so the innermost duration is also
  // compared with the one put in.
  EXPECT_EQ(back.SequenceVersions.at(0).Cases.at(0).TestCaseVersions.at(0).Duration, duration::NewDuration(2, 0, 0));
}

}  // namespace
}  // namespace vrn::domain::test
