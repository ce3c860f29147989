/*
 * Decides whether an edit form differs from the newest stored version, which is what makes a new
 * version necessary. The comparisons for cases and for sequences each join several smaller ones
 * and stop at the first difference. They only read their arguments, so they must run before the
 * new version takes the place of the newest.
 */
#include "web/handler/update/changes.h"

#include <algorithm>
#include <set>

namespace vrn::web::handler::update {

namespace test = domain::test;

namespace {

// A set drops order and duplicates, so variants sent in another order do not count as a change.
std::set<std::string> namesOf(const std::vector<domain::project::Variant>& variants) {
  std::set<std::string> names;
  for (const auto& v : variants) names.insert(v.Name);
  return names;
}

bool variantsDiffer(const std::vector<domain::project::Variant>& a, const std::vector<domain::project::Variant>& b) {
  return namesOf(a) != namesOf(b);
}

std::vector<std::string> contents(const std::vector<test::Precondition>& preconditions) {
  std::vector<std::string> texts;
  texts.reserve(preconditions.size());
  for (const auto& p : preconditions) texts.push_back(p.Content);
  return texts;
}

}  // namespace

bool sutVersionsChanged(const creation::TestCaseInput& input, const test::SUTVersions& stored) {
  if (input.InputTestCaseSUTVersions.size() != stored.size()) return true;
  // The sizes are equal here, so finding every sent key also means that no stored one is missing.
  // A null entry counts as a change.
  for (const auto& [key, sent] : input.InputTestCaseSUTVersions) {
    const auto it = stored.find(key);
    if (it == stored.end() || !sent) return true;
    if (it->second.Name != sent->Name || variantsDiffer(it->second.Variants, sent->Variants)) return true;
  }
  return false;
}

bool timeChanged(int hours, int minutes, const domain::duration::Duration& stored) {
  const auto hms = stored.ConvertToHHMMSS();
  // Seconds are not compared. Hours and minutes are taken as sent, so 0 and 90 differ from a
  // stored 1 and 30.
  return hours != hms.Hours || minutes != hms.Minutes;
}

bool stepsChanged(const std::vector<creation::InputStep>& input, const std::vector<test::Step>& stored) {
  // Given both ends, std::equal is false for lists of different length, so an added or removed
  // step counts, as does a new order.
  return !std::equal(input.begin(), input.end(), stored.begin(), stored.end(), [](const auto& in, const auto& s) {
    return in.Actual == s.Action && in.Expected == s.ExpectedResult;
  });
}

bool preconditionsChanged(const std::vector<std::string>& input, const std::vector<test::Precondition>& stored) {
  return input != contents(stored);
}

bool testCaseMetadataChanged(const creation::TestCaseInput& input, const test::CaseVersion& newest) {
  return input.InputTestCaseDescription != newest.Description ||
         preconditionsChanged(input.InputTestCasePreconditions, newest.Preconditions) ||
         sutVersionsChanged(input, newest.Versions) || timeChanged(input.InputHours, input.InputMinutes, newest.Duration) ||
         stepsChanged(input.InputSteps, newest.Steps);
}

bool testSequenceMetaDataChanged(const creation::TestSequenceInput& input, const std::vector<std::string>& caseNames,
                                 const test::SequenceVersion& newest) {
  if (input.InputTestSequenceDescription != newest.Description) return true;
  if (contents(input.InputTestSequencePreconditions) != contents(newest.Preconditions)) return true;
  std::vector<std::string> stored;
  stored.reserve(newest.Cases.size());
  for (const auto& c : newest.Cases) stored.push_back(c.Name);
  // The order of the cases matters: the same names in another order are a change.
  return caseNames != stored;
}

}  // namespace vrn::web::handler::update
