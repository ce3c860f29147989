// What the export writes, the import reads back whole: a full project, in
// each state its SUT versions can come to, exported, imported under another
// name and exported again gives the same file but for what an import
// renews.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/duration/duration.h"
#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/visibility/visibility.h"
#include "platform/http/headers.h"
#include "web/handler/json/records.h"
#include "web/handlertest/handlertest.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::exporting {
namespace {

namespace project = domain::project;
namespace test = domain::test;
using domain::duration::NewDuration;
using domain::id::ActorID;
using domain::id::ProjectID;
using project::RoleName;
using project::Version;

const ProjectID kFull{ActorID("olivia"), "Full shop"};

test::CaseVersion caseVersion(const test::Case& c, int nr, test::SUTVersions versions, domain::duration::Duration d) {
  test::CaseVersion v = test::NewTestCaseVersion(nr, nr % 2 == 0, "change " + std::to_string(nr),
                                                 c.Name + " <as of> " + std::to_string(nr),
                                                 {{0, 0, "signed out"}, {0, 0, "a cart & a card"}}, std::move(versions),
                                                 d, c.ID());
  v.Steps = {{"Open " + c.Name, "It opens", 1}, {"Do " + c.Name, "It is done", 2}, {"Close", "It closes", 3}};
  return v;
}

using Versions = std::map<std::string, Version>;

// olivia's project with every field set: labels with colours, SUT versions
// with variants, the default roles and a role of its own with mia in it;
// Login in three versions (2 h 5 min 7 s on 1.0 linux and mac, 2.0 and 3.0
// arm), Logout (45 s) and Payment in two; Smoke in two versions (Login and
// Logout, then Payment too) and Single of Payment alone. Once the tests are
// stored, the project saves each map of later as its SUT versions in turn.
void addFullShop(handlertest::Site& site, const std::vector<Versions>& later) {
  site.AddUser("olivia", "pw");
  site.AddUser("mia", "pw");
  project::Project p = project::NewProject("Full shop", ActorID("olivia"), "Everything <set> & more",
                                           domain::visibility::Internal);
  p.EditVersions() = {{"1.0", Version{"1.0", {{"linux"}, {"mac"}, {"windows"}}}},
                {"2.0", Version{"2.0", {}}},
                {"3.0", Version{"3.0", {{"arm"}}}}};
  p.EditLabels() = {{"ui", "User interface", "ff0000"}, {"db", "Database", "007bff"}, {"slow", "", ""}};
  project::Permissions reviewer;
  reviewer.DisplayProject = true;
  reviewer.EditCase = true;
  reviewer.AssignSequence = true;
  p.EditRoles()[RoleName("Reviewer")] = project::Role{RoleName("Reviewer"), reviewer};
  p.AddMember(ActorID("olivia"), RoleName("Owner"));
  p.AddMember(ActorID("mia"), RoleName("Reviewer"));
  site.AddProject(p);

  const test::SUTVersions everywhere{{"1.0", Version{"1.0", {{"linux"}, {"mac"}}}},
                                     {"2.0", Version{"2.0", {}}},
                                     {"3.0", Version{"3.0", {{"arm"}}}}};
  std::vector<test::Case> cases;
  for (const auto& [name, count, estimate] : std::vector<std::tuple<std::string, int, domain::duration::Duration>>{
           {"Login", 3, NewDuration(2, 5, 7)}, {"Logout", 1, NewDuration(0, 0, 45)}, {"Payment", 2, NewDuration(0, 10, 0)}}) {
    test::Case c;
    c.Name = name;
    c.Project = kFull;
    c.Labels = {{"ui", "", ""}, {"slow", "", ""}};
    for (int nr = count; nr >= 1; --nr) c.TestCaseVersions.push_back(caseVersion(c, nr, everywhere, estimate));
    site.AddCase(c);
    cases.push_back(c);
  }
  test::Sequence smoke = test::NewTestSequence("Smoke", "First", {{0, 0, "a clean shop"}}, {{"db", "", ""}},
                                               {cases[0], cases[1]}, kFull);
  smoke.SequenceVersions.insert(smoke.SequenceVersions.begin(),
                                test::NewTestSequenceVersion(2, true, "with payment", "Second & last",
                                                             {{0, 0, "a clean shop"}, {0, 0, "money"}}, cases,
                                                             smoke.ID()));
  site.AddSequence(smoke);
  test::Sequence single = test::NewTestSequence("Single", "", {}, {}, {cases[2]}, kFull);
  site.AddSequence(single);
  for (const Versions& versions : later) {
    p.EditVersions() = versions;
    site.AddProject(p);
  }
}

// A test version as an import renews it: its number, message, minor flag,
// date and precondition row ids.
template <class Version>
void renewVersion(Version& v) {
  v.VersionNr = 0;
  v.Message.clear();
  v.IsMinor = false;
  v.CreationDate = {};
  for (auto& p : v.Preconditions) p.Id = p.TestVersion = 0;
}

// A case as an import renews it: its row ids, and its newest version alone,
// renewed.
void renew(test::Case& c) {
  c.Id = c.ProjectID = 0;
  c.TestCaseVersions.resize(1);
  renewVersion(c.TestCaseVersions[0]);
}

// The file without what an import renews: the project's name, date and
// members, and of each test what renew drops.
std::string renewed(const std::string& text) {
  json::ExportJsonProject file = json::ReadProjectFile(text);
  file.Project.Name.clear();
  file.Project.CreationDate = {};
  file.Project.EditUserMembers().clear();
  for (auto& c : file.Cases) renew(c);
  for (auto& s : file.Sequences) {
    s.Id = s.ProjectId = 0;
    s.SequenceVersions.resize(1);
    renewVersion(s.SequenceVersions[0]);
    for (auto& c : s.SequenceVersions[0].Cases) renew(c);
  }
  return json::EncodeProjectFile(file);
}

TEST(RoundTrip, AnExportedProjectImportsWholeAndExportsAlike) {
  struct Row {
    std::string what;
    std::vector<Versions> later;  // the SUT versions the project saves once its tests are stored
  };
  const Version two{"2.0", {}};
  const Version three{"3.0", {{"arm"}}};
  for (const Row& row : std::vector<Row>{
           {"the project as made", {}},
           {"a dropped SUT version", {{{"1.0", Version{"1.0", {{"linux"}, {"mac"}, {"windows"}}}}, {"2.0", two}}}},
           {"a dropped variant", {{{"1.0", Version{"1.0", {{"linux"}, {"windows"}}}}, {"2.0", two}, {"3.0", three}}}},
           {"variants the project now has in another order",
            {{{"1.0", Version{"1.0", {{"mac"}, {"windows"}}}}, {"2.0", two}, {"3.0", three}},
             {{"1.0", Version{"1.0", {{"mac"}, {"windows"}, {"linux"}}}}, {"2.0", two}, {"3.0", three}}}},
           {"no SUT version left", {Versions{}}},
       }) {
    SCOPED_TRACE(row.what);
    handlertest::Site site;
    addFullShop(site, row.later);
    platform::http::Headers h = site.SignIn("olivia", "pw");
    h.Add("Host", "vrn.test");
    h.Add("Content-Type", "application/x-www-form-urlencoded");

    const auto first = site.Serve("POST", "/olivia/Full%20shop/settings/project/export", h);
    ASSERT_EQ(first.answer.status, 200) << first.answer.body;
    const auto imported = site.Serve("POST", "/projects/save?fragment=true", h,
                                     "inputProjectName=Copied%20shop&optionsProjectVisibility=internal"
                                     "&inputProjectDesc=" + slugs::URLEncode("Everything <set> & more") +
                                         "&inputImport=" + slugs::URLEncode(first.answer.body));
    ASSERT_EQ(imported.answer.status, 200) << imported.answer.body;
    const auto second = site.Serve("POST", "/olivia/Copied%20shop/settings/project/export", h);
    ASSERT_EQ(second.answer.status, 200) << second.answer.body;

    EXPECT_EQ(renewed(second.answer.body), renewed(first.answer.body));

    // The cases list what they were stored with, whatever the project
    // has now.
    const json::ExportJsonProject original = json::ReadProjectFile(first.answer.body);
    ASSERT_EQ(original.Cases.size(), 3u);
    EXPECT_EQ(original.Cases[0].TestCaseVersions.at(0).Versions,
              (test::SUTVersions{{"1.0", Version{"1.0", {{"linux"}, {"mac"}}}}, {"3.0", three}}));

    // What was renewed: the name, the members, and each test's history,
    // which starts again at version 1.
    const json::ExportJsonProject copy = json::ReadProjectFile(second.answer.body);
    EXPECT_EQ(copy.Project.Name, "Copied shop");
    EXPECT_EQ(copy.Project.UserMembers().size(), 1u);
    ASSERT_EQ(copy.Cases.size(), 3u);
    EXPECT_EQ(original.Cases[0].TestCaseVersions.size(), 3u);
    for (const auto& c : copy.Cases) {
      SCOPED_TRACE(c.Name);
      ASSERT_EQ(c.TestCaseVersions.size(), 1u);
      EXPECT_EQ(c.TestCaseVersions[0].VersionNr, 1);
      EXPECT_EQ(c.TestCaseVersions[0].Message, "Initial test case created");
    }
    ASSERT_EQ(copy.Sequences.size(), 2u);
    EXPECT_EQ(copy.Sequences[0].SequenceVersions.at(0).Message, "Initial test sequence created");
  }
}

}  // namespace
}  // namespace vrn::web::handler::exporting
