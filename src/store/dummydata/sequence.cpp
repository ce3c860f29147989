/*
 * Expands a short table into the sample sequences. Each table row gives a sequence, its project
 * and its versions, and sequence() turns it into a Sequence whose versions list the chosen cases.
 * Cases are picked by position, so the table depends on the order of the vector that the caller
 * passes.
 */
#include <string>
#include <vector>

#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

using domain::project::Project;
using domain::test::Case;
using domain::test::Sequence;
using domain::test::SequenceVersion;
using domain::test::SUTVersions;
using platform::timeutil::Time;

namespace {

// One version of a sample sequence: its cases by their number in Cases,
// from 1, and the SUT versions of its info (none: no map). The estimated
// time is given, not summed up from the cases.
struct versionText {
  int nr;
  std::string message;
  std::vector<int> cases;
  // Borrowed, not owned: it points at a map that must outlive the table, and the map's content is
  // copied into the sequence version.
  const SUTVersions* versions;
  int minutes = 0;
};

struct sequenceText {
  std::string name;
  const Project* project;
  std::string covers;  // what "This sequence tests" is followed by
  std::vector<versionText> versions;  // newest first
  // Called once per version, so the creation dates of two versions can differ slightly.
  Time (*now)();
};

Sequence sequence(const sequenceText& t, const std::vector<Case>& cases) {
  Sequence s;
  s.Name = t.name;
  s.Project = t.project->ID();
  for (const versionText& vt : t.versions) {
    SequenceVersion v;
    v.VersionNr = vt.nr;
    v.Message = vt.message;
    v.Description = "This sequence tests " + t.covers;
    v.Preconditions.push_back({0, 0, siteOpened()});
    v.Testsequence = s.ID();
    v.CreationDate = calendarShift(t.now(), -4, -2, -1);
    if (vt.versions != nullptr) v.SequenceInfo.Versions = *vt.versions;
    v.SequenceInfo.DurationMin = vt.minutes;
    // Number 1 is cases[0]. A number past the end, or 0, which turns into a huge index, makes at
    // throw.
    for (const int number : vt.cases) v.Cases.push_back(cases.at(static_cast<std::size_t>(number - 1)));
    s.SequenceVersions.push_back(std::move(v));
  }
  return s;
}

}  // namespace

std::vector<Sequence> sampleSequencesOf(const std::vector<Project>& projects, const std::vector<Case>& cases,
                                        const SUTVersions& vrn) {
  // The order of projects counts: the search project comes first and the web application second.
  const Project& search = projects[0];
  const Project& app = projects[1];
  const SUTVersions* searchVersions = &search.Versions();
  constexpr char kInitial[] = "Initial test sequence created";
  std::vector<Sequence> out;
  // Version 2 of "Searching" is version 1 with case 8 put in. Version 1 of "Settings" has no cases
  // and a null map, so its info gets no versions assigned.
  for (const sequenceText& t : std::vector<sequenceText>{
           {"Searching", &search, "the searches for web pages, images, definitions, places and recipes.",
            {{2, "Added the test case \"Map\"", {2, 3, 4, 8, 10}, searchVersions},
             {1, kInitial, {2, 3, 4, 10}, searchVersions}},
            exactNowUTC},
           {"Settings", &search, "the settings of the site.",
            {{2, "Add test Cases", {1, 5, 7, 9}, searchVersions}, {1, kInitial, {}, nullptr}},
            exactNowUTC},
           {std::string("Install ") + kSearchEngine, &search, "the installation in three web browsers.",
            {{1, kInitial, {6, 11, 12}, nullptr}},
            exactNowUTC},
           {"Assign", &app, "the assignment of tests to testers.", {{2, kInitial, {13, 26, 27}, &vrn, 21}}, Time::Now},
           {"Comment", &app, "the comments on tests.", {{2, kInitial, {13, 17, 18}, &vrn, 21}}, Time::Now},
       }) {
    out.push_back(sequence(t, cases));
  }
  return out;
}

}  // namespace vrn::store::dummydata
