#pragma once
// Test cases and test sequences with their numbered versions. Every change of
// content is a new version, put in front: the version lists hold 1 to k
// without gaps, newest first, so version n stands at position k - n.
//
// A sequence version refers to whole cases, and what it derives from them
// (SequenceInfo, step counts, durations) comes from each case's newest
// version. Cases without any version are left out of these figures.

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "platform/timeutil/time.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::domain::test {

// SUT versions by name, each with the variants it applies to.
using SUTVersions = std::map<std::string, project::Version>;

struct Step {
  std::string Action;
  std::string ExpectedResult;
  int Index = 0;  // the step's number as the editor gave it
  bool operator==(const Step&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Action", s.Action);
    v("ExpectedResult", s.ExpectedResult);
    v("Index", s.Index);
  }
};

// Index 0, nothing trimmed; the caller numbers the step.
Step NewTestStep(std::string action, std::string expectedResult);

struct Precondition {
  int64_t Id = 0;           // row id; 0 until stored
  int64_t TestVersion = 0;  // row id of its case or sequence version; 0 until stored
  std::string Content;
  bool operator==(const Precondition&) const = default;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Id", s.Id);
    v("TestVersion", s.TestVersion);
    v("Content", s.Content);
  }
};

struct CaseVersion {
  int VersionNr = 0;
  std::string Message;
  bool IsMinor = false;
  std::string Description;  // Markdown
  std::vector<Precondition> Preconditions;
  SUTVersions Versions;
  duration::Duration Duration;  // estimated
  std::vector<Step> Steps;
  platform::timeutil::Time CreationDate;
  id::TestID Case;

  id::TestVersionID ID() const { return id::TestVersionID(Case, VersionNr); }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("VersionNr", s.VersionNr);
    v("Message", s.Message);
    v("IsMinor", s.IsMinor);
    v("Description", s.Description);
    v("Preconditions", s.Preconditions);
    v("Versions", s.Versions);
    v("Duration", s.Duration);
    v("Steps", s.Steps);
    v("CreationDate", s.CreationDate);
    v("Case", s.Case);
  }
};

struct Case {
  int64_t Id = 0;         // row id; 0 until stored
  int64_t ProjectID = 0;  // row id of the project; 0 until stored
  std::string Name;
  id::ProjectID Project;
  std::vector<project::Label> Labels;
  std::vector<CaseVersion> TestCaseVersions;  // newest first

  id::TestID ID() const { return id::TestID(Project, Name, true); }
  const std::string& ItemName() const { return Name; }
  void Rename(std::string name) { Name = std::move(name); }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Id", s.Id);
    v("ProjectID", s.ProjectID);
    v("Name", s.Name);
    v("Project", s.Project);
    v("Labels", s.Labels);
    v("TestCaseVersions", s.TestCaseVersions);
  }
};

// The SUT versions that every included case supports, and the summed
// estimated duration in whole hours and the remaining minutes (0 to 59).
struct SequenceInfo {
  SUTVersions Versions;
  int DurationHours = 0;
  int DurationMin = 0;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Versions", s.Versions);
    v("DurationHours", s.DurationHours);
    v("DurationMin", s.DurationMin);
  }
};

struct EstimatedDuration {
  int64_t Minutes = 0;  // 0 to 59
  int64_t Hours = 0;
  bool operator==(const EstimatedDuration&) const = default;
};

struct SequenceVersion {
  int VersionNr = 0;
  std::string Message;
  bool IsMinor = false;
  std::string Description;
  std::vector<Precondition> Preconditions;
  platform::timeutil::Time CreationDate;
  std::vector<Case> Cases;  // in execution order
  test::SequenceInfo SequenceInfo;
  id::TestID Testsequence;

  id::TestVersionID ID() const { return id::TestVersionID(Testsequence, VersionNr); }
  // Steps of the newest versions of all included cases, or of those at
  // positions 0 to maxCaseNr.
  int CountIncludedSteps() const;
  int CountIncludedStepsUpTo(int maxCaseNr) const;
  // The summed estimated duration of the included cases, minutes carried into hours.
  EstimatedDuration ItemEstimatedDuration() const;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("VersionNr", s.VersionNr);
    v("Message", s.Message);
    v("IsMinor", s.IsMinor);
    v("Description", s.Description);
    v("Preconditions", s.Preconditions);
    v("CreationDate", s.CreationDate);
    v("Cases", s.Cases);
    v("SequenceInfo", s.SequenceInfo);
    v("Testsequence", s.Testsequence);
  }
};

struct Sequence {
  int64_t Id = 0;
  int64_t ProjectId = 0;
  std::string Name;
  id::ProjectID Project;
  std::vector<project::Label> Labels;
  std::vector<SequenceVersion> SequenceVersions;  // newest first

  id::TestID ID() const { return id::TestID(Project, Name, false); }
  const std::string& ItemName() const { return Name; }
  void Rename(std::string name) { Name = std::move(name); }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Id", s.Id);
    v("ProjectId", s.ProjectId);
    v("Name", s.Name);
    v("Project", s.Project);
    v("Labels", s.Labels);
    v("SequenceVersions", s.SequenceVersions);
  }
};

// The constructors trim names, descriptions and messages and stamp the
// current time rounded to the second; they check nothing else (names go
// through id::TestID::Validate, durations through duration::GetDuration).
Case NewTestCase(std::string_view name, std::string_view description, std::vector<Precondition> preconditions,
                 std::vector<project::Label> labels, SUTVersions versions, duration::Duration estimate,
                 const id::ProjectID& project);
CaseVersion NewTestCaseVersion(int nr, bool isMinor, std::string_view message, std::string_view description,
                               std::vector<Precondition> preconditions, SUTVersions versions,
                               duration::Duration estimate, const id::TestID& testCase);
Sequence NewTestSequence(std::string_view name, std::string_view description, std::vector<Precondition> preconditions,
                         std::vector<project::Label> labels, std::vector<Case> cases, const id::ProjectID& project);
SequenceVersion NewTestSequenceVersion(int nr, bool isMinor, std::string_view message, std::string_view description,
                                       std::vector<Precondition> preconditions, std::vector<Case> cases,
                                       const id::TestID& sequence);

// Recomputes v.SequenceInfo from v.Cases.
SequenceVersion& UpdateInfo(SequenceVersion& v);
// The SUT versions, each with the variants, that the newest version of every
// given case supports; the cases are left as they are.
SUTVersions CalculateSUTVariants(const std::vector<Case>& cases);
// The sum of the estimated durations of the cases' newest versions.
duration::Duration CalculateDuration(const std::vector<Case>& cases);
bool ContainsVariant(const std::vector<project::Variant>& variants, std::string_view name);

}  // namespace vrn::domain::test
