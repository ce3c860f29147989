/*
 * Builds test cases and sequences with their first versions, and derives from a sequence's cases
 * what the sequence as a whole supports and how long it takes. The constructors trim names and
 * texts and give each version the id of its test. Every derived figure looks only at the first
 * entry of a case's version list, so that list has to hold the newest version first. UpdateInfo
 * stores its figures in the sequence version, while the counting methods work them out on each
 * call.
 */
#include "domain/test/test.h"
#include "platform/text/text.h"

#include <algorithm>

namespace vrn::domain::test {
namespace {

using platform::text::Trim;
using platform::timeutil::Time;

// Null for a case without versions, so callers must check. The pointer leads into c and is lost
// when its version list changes.
const CaseVersion* newest(const Case& c) {
  return c.TestCaseVersions.empty() ? nullptr : &c.TestCaseVersions.front();
}

// Keeps of each version in result only the variants that other also lists;
// versions other lacks are dropped, versions left without variants stay.
void intersect(SUTVersions& result, const SUTVersions& other) {
  // With A and B under 1.0 and A under 2.0, against only B under 1.0, this leaves B under 1.0. The
  // iterator moves on either through erase, which returns the next entry, or at the end of the
  // loop, never both.
  for (auto it = result.begin(); it != result.end();) {
    const auto match = other.find(it->first);
    if (match == other.end()) {
      it = result.erase(it);
      continue;
    }
    auto& variants = it->second.Variants;
    variants.erase(std::remove_if(variants.begin(), variants.end(),
                                  [&](const project::Variant& v) { return !ContainsVariant(match->second.Variants, v.Name); }),
                   variants.end());
    ++it;
  }
}

// The fields that case and sequence versions share.
template <class Version>
void fillVersion(Version& v, int nr, bool isMinor, std::string_view message, std::string_view description,
                 std::vector<Precondition> preconditions) {
  v.VersionNr = nr;
  v.Message = Trim(message);
  v.IsMinor = isMinor;
  v.Description = Trim(description);
  v.Preconditions = std::move(preconditions);
  v.CreationDate = Time::NowRoundedToSecond();
}

int stepsOf(const Case& c) {
  const CaseVersion* v = newest(c);
  return v ? static_cast<int>(v->Steps.size()) : 0;
}

}  // namespace

Step NewTestStep(std::string action, std::string expectedResult) {
  return Step{std::move(action), std::move(expectedResult), 0};
}

Case NewTestCase(std::string_view name, std::string_view description, std::vector<Precondition> preconditions,
                 std::vector<project::Label> labels, SUTVersions versions, duration::Duration estimate,
                 const id::ProjectID& project) {
  // Name and Project are set before c.ID() is called below, because the id that the first version
  // carries identifies the test by them.
  Case c;
  c.Name = Trim(name);
  c.Project = project;
  c.Labels = std::move(labels);
  c.TestCaseVersions.push_back(NewTestCaseVersion(1, false, "Initial test case created", description,
                                                  std::move(preconditions), std::move(versions), estimate, c.ID()));
  return c;
}

CaseVersion NewTestCaseVersion(int nr, bool isMinor, std::string_view message, std::string_view description,
                               std::vector<Precondition> preconditions, SUTVersions versions,
                               duration::Duration estimate, const id::TestID& testCase) {
  CaseVersion v;
  fillVersion(v, nr, isMinor, message, description, std::move(preconditions));
  v.Versions = std::move(versions);
  v.Duration = estimate;
  v.Case = testCase;
  return v;
}

Sequence NewTestSequence(std::string_view name, std::string_view description, std::vector<Precondition> preconditions,
                         std::vector<project::Label> labels, std::vector<Case> cases, const id::ProjectID& project) {
  Sequence s;
  s.Name = Trim(name);
  s.Project = project;
  s.Labels = std::move(labels);
  s.SequenceVersions.push_back(NewTestSequenceVersion(1, false, "Initial test sequence created", description,
                                                      std::move(preconditions), std::move(cases), s.ID()));
  return s;
}

SequenceVersion NewTestSequenceVersion(int nr, bool isMinor, std::string_view message, std::string_view description,
                                       std::vector<Precondition> preconditions, std::vector<Case> cases,
                                       const id::TestID& sequence) {
  SequenceVersion v;
  fillVersion(v, nr, isMinor, message, description, std::move(preconditions));
  v.Cases = std::move(cases);
  v.Testsequence = sequence;
  // Runs after Cases is filled, since the stored figures are computed from it.
  UpdateInfo(v);
  return v;
}

// SequenceInfo is a stored copy of derived values, so this has to run again whenever Cases
// changes.
SequenceVersion& UpdateInfo(SequenceVersion& v) {
  const duration::Duration total = CalculateDuration(v.Cases);
  v.SequenceInfo.Versions = CalculateSUTVariants(v.Cases);
  // Integer division keeps the whole hours: 90 minutes give 1, and the rest goes into DurationMin.
  v.SequenceInfo.DurationHours = static_cast<int>(total.Nanoseconds() / duration::Hour.Nanoseconds());
  v.SequenceInfo.DurationMin = static_cast<int>(total.GetMinuteInHour());
  return v;
}

SUTVersions CalculateSUTVariants(const std::vector<Case>& cases) {
  SUTVersions result;
  bool first = true;
  for (const Case& c : cases) {
    const CaseVersion* v = newest(c);
    // A case without any version is passed over, whereas one whose newest version lists no SUT
    // versions empties the result for the whole sequence.
    if (v == nullptr) continue;
    if (v->Versions.empty()) return {};
    // A flag instead of a test for an empty result, because an intersection may rightly be empty.
    // Cases with 1.0, 2.0 and 2.0 have nothing in common, and the third must not fill the result
    // again.
    if (first) {
      result = v->Versions;
      first = false;
    } else {
      intersect(result, v->Versions);
    }
  }
  return result;
}

duration::Duration CalculateDuration(const std::vector<Case>& cases) {
  duration::Duration total;
  for (const Case& c : cases) {
    if (const CaseVersion* v = newest(c)) total = total.Add(v->Duration);
  }
  return total;
}

bool ContainsVariant(const std::vector<project::Variant>& variants, std::string_view name) {
  return std::any_of(variants.begin(), variants.end(), [&](const project::Variant& v) { return v.Name == name; });
}

int SequenceVersion::CountIncludedSteps() const {
  int steps = 0;
  for (const Case& c : Cases) steps += stepsOf(c);
  return steps;
}

int SequenceVersion::CountIncludedStepsUpTo(int maxCaseNr) const {
  int steps = 0;
  // maxCaseNr is an index from 0 and is itself included: 0 counts the first case, a negative
  // number none, and one past the end counts all cases.
  for (int i = 0; i <= maxCaseNr && i < static_cast<int>(Cases.size()); ++i) steps += stepsOf(Cases[i]);
  return steps;
}

EstimatedDuration SequenceVersion::ItemEstimatedDuration() const {
  const duration::Duration total = CalculateDuration(Cases);
  // Minutes come first in this struct, then hours. Both are computed from Cases, so they hold even
  // when SequenceInfo has not been updated.
  return {total.GetMinuteInHour(), total.Nanoseconds() / duration::Hour.Nanoseconds()};
}

}  // namespace vrn::domain::test
