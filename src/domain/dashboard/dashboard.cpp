/*
 * Works out boards of test results: an element per variant, in it a row per test, and in each row
 * a result per SUT version. newDashboard does this for cases and sequences alike; the public
 * functions choose the board type, its list of tests and, where wanted, a single variant. A board
 * points into the project, the tests and the protocol map it was made from, so these must outlive
 * it and stay unchanged.
 */
#include "domain/dashboard/dashboard.h"

#include <algorithm>
#include <iterator>

#include "platform/timeutil/time.h"

namespace vrn::domain::dashboard {
namespace {

using project::Variant;
using project::Version;
using platform::timeutil::Time;

// The SUT versions the newest version of a test applies to; none without versions.
const test::SUTVersions* sutVersionsOf(const test::Case& c) {
  return c.TestCaseVersions.empty() ? nullptr : &c.TestCaseVersions.front().Versions;
}
const test::SUTVersions* sutVersionsOf(const test::Sequence& s) {
  return s.SequenceVersions.empty() ? nullptr : &s.SequenceVersions.front().SequenceInfo.Versions;
}

// Variants are told apart by name alone: when several versions share a name, the first one met is
// kept.
std::vector<Variant> getAllVariantsOfProject(const project::Project& p) {
  std::vector<Variant> variants;
  for (const auto& [name, version] : p.Versions()) {
    for (const Variant& v : version.Variants) {
      if (!test::ContainsVariant(variants, v.Name)) variants.push_back(v);
    }
  }
  // Keeps the list from being empty, so that a project without variants still gets one element.
  if (variants.empty()) variants.push_back(Variant{kNoVariants});
  return variants;
}

void sortVariants(std::vector<Variant>& variants) {
  std::sort(variants.begin(), variants.end(), [](const Variant& a, const Variant& b) { return a.Name < b.Name; });
}

// The pointers refer to the project's own versions. Names compare as plain text, so "1.10" comes
// before "1.9".
std::vector<const Version*> sortVersions(const project::Project& p) {
  std::vector<const Version*> versions;
  for (const auto& [name, version] : p.Versions()) versions.push_back(&version);
  std::sort(versions.begin(), versions.end(), [](const Version* a, const Version* b) { return a->Name < b->Name; });
  return versions;
}

template <class Element>
void sortDashboardElements(std::vector<Element>& elements) {
  std::stable_sort(elements.begin(), elements.end(),
                   [](const Element& a, const Element& b) { return a.Variant.Name < b.Variant.Name; });
}

// The protocol with the latest execution date on that SUT version and
// variant; of protocols of one date the last in the list wins, as lists
// come in the order the protocols were stored, and one not dated later
// than the zero time is never taken. Null when none is.
template <class Protocol>
const Protocol* getLatest(const std::vector<Protocol>& protocols, const Version& sut, const std::string& variant) {
  // Protocols of a variant that the SUT version no longer lists are ignored, even if their names
  // match.
  if (!test::ContainsVariant(sut.Variants, variant)) return nullptr;
  const Protocol* latest = nullptr;
  for (const Protocol& p : protocols) {
    if (p.SUTVersion != sut.Name || p.SUTVariant != variant || !(p.ExecutionDate > Time())) continue;
    // The >= lets the later entry win a tie: with dates 1 May, 3 May and 3 May, the third protocol
    // is taken.
    if (!latest || p.ExecutionDate >= latest->ExecutionDate) latest = &p;
  }
  return latest;
}

// Only the newest version of the test counts. The test does not apply when it has no versions,
// when that version does not name the SUT version, or when it names it without this variant.
template <class Test>
bool appliesTo(const Test& t, const Version& sut, const std::string& variant) {
  const test::SUTVersions* applies = sutVersionsOf(t);
  if (!applies) return false;
  const auto own = applies->find(sut.Name);
  return own != applies->end() && test::ContainsVariant(own->second.Variants, variant);
}

template <class Row, class Test, class Protocol>
Row resultForVariant(const Test& t, const std::vector<Protocol>& protocols, const std::vector<const Version*>& versions,
                     const std::string& variant) {
  Row row{&t, {}, {}};
  row.Results.reserve(versions.size());
  row.Protocols.reserve(versions.size());
  for (const Version* sut : versions) {
    // Decided before protocols are looked at, so an old run on a combination the test no longer
    // applies to does not show as a result.
    if (!AppliesTo(t, *sut, variant)) {
      // Adds a result but no protocol, so the two lists can differ in length. With versions A, B
      // and C where only B does not apply, Results has three entries and Protocols two, C's
      // protocol at index 1.
      row.Results.push_back(test::NotApplicable);
      continue;
    }
    // An all-zero record where no run gave the result.
    const Protocol* latest = getLatest(protocols, *sut, variant);
    row.Results.push_back(latest ? latest->Result : test::NotAssessed);
    if (latest) row.Protocols.push_back(*latest);
    else row.Protocols.emplace_back();
  }
  return row;
}

// The protocol list of each test, in the order of the tests. Tests come
// sorted as the map's keys mostly are, so the entry after the last one found
// is tried before the map is searched.
template <class Test, class Map>
std::vector<const typename Map::mapped_type*> protocolsOf(const std::vector<const Test*>& tests, const Map& protocolMap) {
  // Shared by the tests without protocols; being static, it stays valid after the call, as the
  // returned pointers need.
  static const typename Map::mapped_type none;
  std::vector<const typename Map::mapped_type*> lists;
  lists.reserve(tests.size());
  auto next = protocolMap.begin();
  for (const Test* t : tests) {
    const auto id = t->ID();
    // For tests 1, 2, 4 and keys 1, 2, 3, 4 the first two are found at next without a search; next
    // then stands at 3, so 4 is searched for. The order of the tests thus affects speed only, not
    // the result.
    auto found = next != protocolMap.end() && next->first == id ? next : protocolMap.find(id);
    if (found == protocolMap.end()) {
      // A miss leaves next where it is, so the following test can still match there.
      lists.push_back(&none);
      continue;
    }
    lists.push_back(&found->second);
    next = std::next(found);
  }
  return lists;
}

// lists must run parallel to tests, as protocolsOf returns it: entry i holds the protocols of test
// i.
template <class Row, class Test, class List>
std::vector<Row> results(const std::vector<const Test*>& tests, const std::vector<const List*>& lists,
                         const std::vector<const Version*>& versions, const std::string& variant) {
  std::vector<Row> rows;
  rows.reserve(tests.size());
  for (std::size_t i = 0; i < tests.size(); ++i)
    rows.push_back(resultForVariant<Row>(*tests[i], *lists[i], versions, variant));
  return rows;
}

template <class Element, class Test, class List>
Element newElement(const std::vector<const Test*>& tests, const std::vector<const List*>& lists,
                   const std::vector<const Version*>& versions, const std::string& variant) {
  using Row = typename decltype(Element::Results)::value_type;
  return Element{versions, Variant{variant}, results<Row>(tests, lists, versions, variant)};
}

std::vector<Variant> sortedVariants(const project::Project& p) {
  std::vector<Variant> variants = getAllVariantsOfProject(p);
  sortVariants(variants);
  return variants;
}

// tests names the field of the board that lists its tests; an element is
// made for every variant, or for `only` alone where it is given.
template <class Board, class Test, class Map>
Board newDashboard(const project::Project& project, const std::vector<Test>& all, const Map& protocolMap,
                   std::vector<const Test*> Board::*tests, const std::string* only = nullptr) {
  using Element = typename decltype(Board::DashboardElements)::value_type;
  Board b;
  b.Project = &project;
  // Keeps the order of the given tests, which is also the order of the rows in each element.
  for (const Test& t : all) (b.*tests).push_back(&t);
  b.Variants = sortedVariants(project);
  b.Versions = sortVersions(project);
  b.ProtocolMap = &protocolMap;
  // Done once before the loop, as the lists do not depend on the variant.
  const auto lists = protocolsOf(b.*tests, protocolMap);
  for (const Variant& v : b.Variants) {
    // Only the elements are narrowed: Variants still holds all the project's variants. A name that
    // is not among them gives a board without elements.
    if (only && v.Name != *only) continue;
    b.DashboardElements.push_back(newElement<Element>(b.*tests, lists, b.Versions, v.Name));
  }
  sortDashboardElements(b.DashboardElements);
  return b;
}

}  // namespace

// Each list must be sorted ascending, as set_intersection requires, and no pointer may be null.
// The lists {1, 2, 3}, {2, 3} and {3, 4} narrow to {2, 3} and then to {3}. The loop stops early
// once nothing is left in common.
std::vector<std::string> CommonVersions(const std::vector<const std::vector<std::string>*>& cases) {
  if (cases.empty()) return {};
  std::vector<std::string> common = *cases.front();
  for (std::size_t i = 1; i < cases.size() && !common.empty(); ++i) {
    std::vector<std::string> kept;
    std::set_intersection(common.begin(), common.end(), cases[i]->begin(), cases[i]->end(), std::back_inserter(kept));
    common = std::move(kept);
  }
  return common;
}

// The board's cells are decided by this same function, so a caller asking about one combination
// gets the answer the board shows.
bool AppliesTo(const test::Case& c, const project::Version& sut, const std::string& variant) {
  return appliesTo(c, sut, variant);
}

bool AppliesTo(const test::Sequence& s, const project::Version& sut, const std::string& variant) {
  return appliesTo(s, sut, variant);
}

Dashboard NewDashboard(const project::Project& project, const std::vector<test::Case>& cases,
                       const CaseProtocolMap& protocolMap) {
  return newDashboard<Dashboard>(project, cases, protocolMap, &Dashboard::Cases);
}

Dashboard_Sequences NewDashboard_Sequences(const project::Project& project, const std::vector<test::Sequence>& sequences,
                                           const SequenceProtocolMap& protocolMap) {
  return newDashboard<Dashboard_Sequences>(project, sequences, protocolMap, &Dashboard_Sequences::Sequences);
}

// Same names and order as the Variants of a board, including the kNoVariants entry for a project
// without any.
std::vector<project::Variant> GetVariants(const project::Project& project) { return sortedVariants(project); }

Dashboard NewDashboardOfVariant(const project::Project& project, const std::vector<test::Case>& cases,
                                const CaseProtocolMap& protocolMap, const std::string& variant) {
  // The address of variant is used only during the call; the element stores a name of its own.
  return newDashboard<Dashboard>(project, cases, protocolMap, &Dashboard::Cases, &variant);
}

Dashboard_Sequences NewDashboardOfVariant_Sequences(const project::Project& project,
                                                    const std::vector<test::Sequence>& sequences,
                                                    const SequenceProtocolMap& protocolMap,
                                                    const std::string& variant) {
  return newDashboard<Dashboard_Sequences>(project, sequences, protocolMap, &Dashboard_Sequences::Sequences, &variant);
}

}  // namespace vrn::domain::dashboard
