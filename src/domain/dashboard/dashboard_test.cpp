/*
 * Pins down which run a dashboard cell shows and when a cell counts as not applicable or not
 * assessed. Small builders turn literal tables into SUT versions, projects, cases and protocols,
 * and Shop combines them into one scene that two of the tests share. Expected results are listed
 * by column, and the columns follow the byte order of the SUT version names. The sequence test
 * applies the same rules to the twin records, and the last test holds CommonVersions against
 * test::CalculateSUTVariants. Dashboards keep pointers into their arguments, so addresses are
 * compared as well as values.
 */
#include "domain/dashboard/dashboard.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vrn::domain::dashboard {
namespace {

using platform::timeutil::Time;
using test::Fail;
using test::NotApplicable;
using test::NotAssessed;
using test::PartiallySuccessful;
using test::Pass;
using Results = std::vector<test::Result>;
using Nrs = std::vector<int>;

// Has the owner and name that projectWith gives its project, so the tests built here carry IDs
// within that project.
const id::ProjectID kProject(id::ActorID("o"), "P");
const Time kEarly = Time::FromCivil(2024, 1, 1, 10, 0, 0);
const Time kLate = Time::FromCivil(2024, 1, 2, 10, 0, 0);

// Keeps the variants in the order given. Version 9 of Shop lists B before A, which lets the tests
// see that the dashboard sorts the variant names itself.
test::SUTVersions sut(const std::map<std::string, std::vector<std::string>>& versions) {
  test::SUTVersions out;
  for (const auto& [name, variants] : versions) {
    project::Version v{name, {}};
    for (const auto& variant : variants) v.Variants.push_back({variant});
    out[name] = v;
  }
  return out;
}

project::Project projectWith(const test::SUTVersions& versions) {
  project::Project p;
  p.Name = "P";
  p.Owner = id::ActorID("o");
  p.EditVersions() = versions;
  return p;
}

test::Case caseApplying(const std::string& name, const test::SUTVersions& versions) {
  return test::NewTestCase(name, "", {}, {}, versions, {}, kProject);
}

// Each run refers to version 1 of its test, so what a cell shows can differ only through SUT
// version, variant, date, result and the order of storage.
test::CaseExecutionProtocol run(const test::Case& c, int nr, const std::string& version, const std::string& variant,
                                Time date, test::Result r) {
  test::CaseExecutionProtocol p;
  p.TestVersion = id::TestVersionID(c.ID(), 1);
  p.ProtocolNr = nr;
  p.SUTVersion = version;
  p.SUTVariant = variant;
  p.ExecutionDate = date;
  p.Result = r;
  return p;
}

// Turns the columns into names, so that a failed comparison prints something readable and the
// order of the columns is checked with them.
std::vector<std::string> names(const std::vector<const project::Version*>& versions) {
  std::vector<std::string> out;
  for (const auto* v : versions) out.push_back(v->Name);
  return out;
}

// Serves case and sequence protocols alike. The blank record of a column without a usable run
// appears as 0, so {4, 0} means run 4 in the first applicable column and no run in the second.
template <class Protocol>
Nrs numbers(const std::vector<Protocol>& protocols) {
  Nrs out;
  for (const auto& p : protocols) out.push_back(p.ProtocolNr);
  return out;
}

// Three cases on SUT versions 9 (variants B and A), 10 (B) and 2.0 (none),
// with runs on every version and variant, some of them where the case does
// not apply or the project has no such variant.
struct Shop {
  project::Project project = projectWith(sut({{"9", {"B", "A"}}, {"10", {"B"}}, {"2.0", {}}}));
  std::vector<test::Case> cases = {
      caseApplying("Newest", sut({{"9", {"A", "B"}}, {"10", {"B"}}})),
      caseApplying("Versionless", sut({{"9", {"A"}}})),
      caseApplying("Unknown variant", sut({{"2.0", {"A"}}})),
  };
  // Filled in the constructor body, because its keys and runs need the IDs of cases that already
  // exist.
  CaseProtocolMap protocols;

  Shop() {
    // An older version of the first case covers 2.0 and 10/A; only the newest counts.
    cases[0].TestCaseVersions.push_back(
        test::NewTestCaseVersion(0, false, "", "", {}, sut({{"2.0", {"A"}}, {"10", {"A"}}}), {}, cases[0].ID()));
    // The case keeps its ID and its run 8 on 9/A but has no version left, so its row shows that a
    // run alone does not make a test apply.
    cases[1].TestCaseVersions.clear();
    const test::Case& c = cases[0];
    // Runs 2 and 3 share a date and settle the tie; run 6 carries the zero time. Runs 5 and 7 use
    // combinations that only the older version of the first case lists, and run 9 uses a variant
    // that the project's 2.0 lacks, so none of these three may reach a cell.
    protocols = {
        {c.ID(),
         {run(c, 1, "9", "A", kEarly, Pass), run(c, 2, "9", "A", kLate, Pass), run(c, 3, "9", "A", kLate, Fail),
          run(c, 4, "10", "B", kEarly, PartiallySuccessful), run(c, 5, "10", "A", kLate, Pass),
          run(c, 6, "9", "B", Time(), Pass), run(c, 7, "2.0", "A", kLate, Pass)}},
        {cases[1].ID(), {run(cases[1], 8, "9", "A", kLate, Pass)}},
        {cases[2].ID(), {run(cases[2], 9, "2.0", "A", kLate, Pass)}},
    };
  }

  // The protocols of one variant only, as a store that reads one gives them.
  CaseProtocolMap protocolsOf(const std::string& variant) const {
    // A test gets an entry only once a run matches, so a test without runs of the variant is
    // absent from the map. Runs keep their stored order, which the tie between 2 and 3 depends on.
    CaseProtocolMap out;
    for (const auto& [test, runs] : protocols) {
      for (const auto& p : runs) {
        if (p.SUTVariant == variant) out[test].push_back(p);
      }
    }
    return out;
  }
};

TEST(Dashboard, NewestResultPerVersionAndVariant) {
  const Shop shop;
  // std::tie yields references, so these names stand for Shop's own members and the address checks
  // below compare with the very objects handed to NewDashboard.
  const auto& [project, cases, protocols] = std::tie(shop.project, shop.cases, shop.protocols);

  const Dashboard d = NewDashboard(project, cases, protocols);
  EXPECT_EQ(d.Project, &project);
  ASSERT_EQ(d.Cases.size(), 3u);
  EXPECT_EQ(d.Cases[1], &cases[1]);
  EXPECT_EQ(names(d.Versions), (std::vector<std::string>{"10", "2.0", "9"}));  // bytes, not numbers
  ASSERT_EQ(d.Variants, (std::vector<project::Variant>{{"A"}, {"B"}}));
  EXPECT_EQ(d.ProtocolMap, &protocols);
  ASSERT_EQ(d.DashboardElements.size(), 2u);

  // The results have one entry per SUT version in the order 10, 2.0, 9, while the protocol numbers
  // cover only the columns where the case applies. The first case under B therefore has three
  // results but two numbers.
  struct Row { std::string variant; std::size_t test; Results results; Nrs protocols; };
  for (const auto& [variant, test, results, nrs] : std::vector<Row>{
           // 9/A: the latest date wins, and of two equal dates the one stored last.
           {"A", 0, {NotApplicable, NotApplicable, Fail}, {3}},
           // 9/B: a protocol dated at the zero time is never taken.
           {"B", 0, {PartiallySuccessful, NotApplicable, NotAssessed}, {4, 0}},
           {"A", 1, {NotApplicable, NotApplicable, NotApplicable}, {}},
           {"B", 1, {NotApplicable, NotApplicable, NotApplicable}, {}},
           // The project's 2.0 has no variant A: not assessed, whatever was run.
           {"A", 2, {NotApplicable, NotAssessed, NotApplicable}, {0}},
           {"B", 2, {NotApplicable, NotApplicable, NotApplicable}, {}},
       }) {
    SCOPED_TRACE(variant + " " + std::to_string(test));
    // Elements follow the sorted variants asserted above, so A is at 0 and B at 1. A third variant
    // in Shop would need another lookup here.
    const DashboardElement& e = d.DashboardElements[variant == "A" ? 0 : 1];
    EXPECT_EQ(e.Variant.Name, variant);
    EXPECT_EQ(names(e.Versions), names(d.Versions));
    ASSERT_EQ(e.Results.size(), 3u);
    EXPECT_EQ(e.Results[test].TestCase, &cases[test]);
    EXPECT_EQ(e.Results[test].Results, results);
    EXPECT_EQ(numbers(e.Results[test].Protocols), nrs);
  }
}

TEST(Dashboard, OneVariantFromItsOwnProtocolsEqualsItsElementOfTheWhole) {
  const Shop shop;
  const Dashboard whole = NewDashboard(shop.project, shop.cases, shop.protocols);
  ASSERT_EQ(GetVariants(shop.project), whole.Variants);
  for (const project::Variant& variant : whole.Variants) {
    SCOPED_TRACE(variant.Name);
    // Held in a named variable because the dashboard keeps a pointer to the map, which has to live
    // at least as long as the dashboard.
    const CaseProtocolMap own = shop.protocolsOf(variant.Name);
    const Dashboard d = NewDashboardOfVariant(shop.project, shop.cases, own, variant.Name);
    EXPECT_EQ(d.Variants, whole.Variants);
    EXPECT_EQ(names(d.Versions), names(whole.Versions));
    ASSERT_EQ(d.DashboardElements.size(), 1u);
    const DashboardElement& e = d.DashboardElements[0];
    const DashboardElement& expected = whole.DashboardElements[variant.Name == "A" ? 0 : 1];
    EXPECT_EQ(e.Variant.Name, variant.Name);
    ASSERT_EQ(e.Results.size(), expected.Results.size());
    for (std::size_t i = 0; i < e.Results.size(); ++i) {
      EXPECT_EQ(e.Results[i].TestCase, &shop.cases[i]);
      EXPECT_EQ(e.Results[i].Results, expected.Results[i].Results);
      // Blank records take part as 0, so a column without a run must be blank on both sides; the
      // first case under B gives {4, 0} in each.
      EXPECT_EQ(numbers(e.Results[i].Protocols), numbers(expected.Results[i].Protocols));
    }
  }
  EXPECT_EQ(GetVariants(projectWith(sut({{"1.0", {}}}))), std::vector<project::Variant>{{kNoVariants}});
}

TEST(Dashboard, WithoutVariantsOrVersions) {
  // The case lists a variant spelled exactly like kNoVariants under 1.0, so the placeholder meets
  // a test that applies to it.
  const std::vector<test::Case> cases = {caseApplying("Case", sut({{"1.0", {"No Variants"}}, {"2.0", {}}}))};
  const CaseProtocolMap protocols = {{cases[0].ID(), {run(cases[0], 1, "1.0", "No Variants", kLate, Pass)}}};

  // Without SUT versions there are no columns, yet the placeholder still gets its element and the
  // case its row, with both lists empty.
  const Dashboard bare = NewDashboard(projectWith({}), cases, protocols);
  EXPECT_TRUE(bare.Versions.empty());
  ASSERT_EQ(bare.Variants, std::vector<project::Variant>{{kNoVariants}});
  ASSERT_EQ(bare.DashboardElements.size(), 1u);
  ASSERT_EQ(bare.DashboardElements[0].Results.size(), 1u);
  EXPECT_TRUE(bare.DashboardElements[0].Results[0].Results.empty());
  EXPECT_TRUE(bare.DashboardElements[0].Results[0].Protocols.empty());

  const Dashboard plain = NewDashboard(projectWith(sut({{"1.0", {}}, {"2.0", {}}})), cases, protocols);
  ASSERT_EQ(plain.Variants, std::vector<project::Variant>{{kNoVariants}});
  // The case lists 1.0 with the placeholder's name, but the project's 1.0 has no such variant, so
  // the passing run is not taken and the cell stays NotAssessed. The case lists 2.0 without
  // variants, which makes that cell NotApplicable.
  EXPECT_EQ(plain.DashboardElements.at(0).Results.at(0).Results, (Results{NotAssessed, NotApplicable}));
}

TEST(Dashboard, SequencesUseTheirCommonSUTVersions) {
  const project::Project project = projectWith(sut({{"1.0", {"A", "B"}}}));
  test::Sequence seq = test::NewTestSequence("Seq", "", {}, {},
                                             {caseApplying("One", sut({{"1.0", {"A", "B"}}})),
                                              caseApplying("Two", sut({{"1.0", {"B"}}}))},
                                             kProject);
  test::Sequence versionless = test::NewTestSequence("Empty", "", {}, {}, {}, kProject);
  versionless.SequenceVersions.clear();
  const std::vector<test::Sequence> sequences = {seq, versionless};

  // Both runs share test, SUT version and variant, so they compete for the same cell.
  test::SequenceExecutionProtocol older, newer;
  older.TestVersion = newer.TestVersion = id::TestVersionID(seq.ID(), 1);
  older.SUTVersion = newer.SUTVersion = "1.0";
  older.SUTVariant = newer.SUTVariant = "B";
  older.ProtocolNr = 1;
  older.ExecutionDate = kEarly;
  older.Result = Fail;
  newer.ProtocolNr = 2;
  newer.ExecutionDate = kLate;
  newer.Result = Pass;
  // The newer run is stored first, so picking the last one stored instead of the latest date would
  // show Fail.
  const SequenceProtocolMap protocols = {{seq.ID(), {newer, older}}};

  const Dashboard_Sequences d = NewDashboard_Sequences(project, sequences, protocols);
  ASSERT_EQ(d.Sequences.size(), 2u);
  ASSERT_EQ(d.DashboardElements.size(), 2u);
  const auto& a = d.DashboardElements[0];
  const auto& b = d.DashboardElements[1];
  EXPECT_EQ(a.Results[0].TestSequence, &sequences[0]);
  EXPECT_EQ(a.Results[0].Results, Results{NotApplicable});  // "Two" lacks A
  EXPECT_EQ(b.Results[0].Results, Results{Pass});
  EXPECT_EQ(numbers(b.Results[0].Protocols), Nrs{2});
  EXPECT_EQ(b.Results[1].Results, Results{NotApplicable});
  EXPECT_TRUE(b.Results[1].Protocols.empty());
}

// One variant's table reads a sequence's SUT versions from its cases' on
// that variant alone; they must be the variant's part of the SequenceInfo.
TEST(CommonVersions, AreWhatTheSequenceInfoHoldsForTheVariant) {
  test::Case versionless;
  versionless.Name = "Draft";
  // In the fourth sequence A lists x for 1 and 2 while B lists it only for 2, which leaves 2; for
  // y both list just 1, which leaves 1. A case listing nothing for the variant empties the result,
  // as in the sixth and seventh.
  const std::vector<std::vector<test::Case>> sequences = {
      {},
      {versionless},
      {caseApplying("A", sut({{"1", {"x", "y"}}, {"2", {"x"}}}))},
      {caseApplying("A", sut({{"1", {"x", "y"}}, {"2", {"x"}}})), caseApplying("B", sut({{"1", {"y"}}, {"2", {"x"}}}))},
      {caseApplying("A", sut({{"1", {"x"}}})), versionless, caseApplying("B", sut({{"1", {"x"}}, {"3", {"x"}}}))},
      {caseApplying("A", sut({{"1", {"x"}}})), caseApplying("None", {})},
      {caseApplying("A", sut({{"1", {"x"}}})), caseApplying("Other variant", sut({{"1", {"y"}}}))},
      {caseApplying("A", sut({{"2", {"x"}}, {"10", {"x"}}})), caseApplying("A again", sut({{"10", {"x"}}}))},
  };
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const test::SUTVersions info = test::CalculateSUTVariants(sequences[i]);
    // No case lists z, so its result must be empty for each sequence.
    for (const std::string variant : {"x", "y", "z"}) {
      SCOPED_TRACE(std::to_string(i) + " " + variant);
      std::vector<std::vector<std::string>> lists;
      for (const test::Case& c : sequences[i]) {
        // A case without a version sets no limit and is left out. An empty list in its place would
        // wipe out the 1 that the fifth sequence keeps for x.
        if (c.TestCaseVersions.empty()) continue;
        auto& own = lists.emplace_back();
        for (const auto& [name, v] : c.TestCaseVersions.front().Versions) {
          if (test::ContainsVariant(v.Variants, variant)) own.push_back(name);
        }
      }
      std::vector<const std::vector<std::string>*> cases;
      // The addresses are taken only after lists is complete, because a growing vector moves its
      // elements and would leave earlier pointers dangling.
      for (const auto& l : lists) cases.push_back(&l);
      std::vector<std::string> want;
      for (const auto& [name, v] : info) {
        if (test::ContainsVariant(v.Variants, variant)) want.push_back(name);
      }
      EXPECT_EQ(CommonVersions(cases), want);
    }
  }
}

}  // namespace
}  // namespace vrn::domain::dashboard
