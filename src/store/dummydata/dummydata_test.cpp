/*
 * Checks the sample records for their counts, their flags and above all for the links between
 * them: owners, members, and the cases and versions that sequences and protocols name. The records
 * are built before main starts, and the tests only read them, so they can run in any order. Many
 * checks go by fixed positions, such as Users[4] or Cases[9], which makes the order of the lists
 * part of what is tested.
 */
#include "store/dummydata/dummydata.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {
namespace {

using domain::id::TestID;
using domain::project::Permissions;
using domain::project::RoleName;

// Other tests index into these lists without checking their length, so a changed count is best
// read here first.
TEST(SampleWorld, HoldsWhatItShould) {
  EXPECT_EQ(Users.size(), 5u);
  EXPECT_EQ(Roles.size(), 3u);
  EXPECT_EQ(Projects.size(), 2u);
  EXPECT_EQ(Cases.size(), 29u);
  EXPECT_EQ(UserMembers.size(), 4u);
  EXPECT_EQ(sampleSequences.size(), 5u);
  EXPECT_EQ(sampleCaseProtocols.size(), 32u);
}

TEST(SampleWorld, UserTwoIsTheOnlyAdministrator) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < Users.size(); ++i) {
    const auto& u = Users[i];
    SCOPED_TRACE(u.Name);
    // Counting starts at 0, so index 1 is user 2.
    EXPECT_EQ(u.IsAdmin, i == 1);
    EXPECT_TRUE(u.IsShownPublic);
    EXPECT_FALSE(u.IsEmailPublic);
    EXPECT_FALSE(u.Password.empty());
    // npos means that no other character was found. An empty password would give npos too, which
    // is why emptiness is checked separately.
    EXPECT_EQ(u.Password.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // Registration dates are whole seconds.
    EXPECT_EQ(u.RegistrationDate.Nanosecond(), 0);
    // insert reports false in second when the name is already in the set, so a duplicate fails at
    // its second holder.
    EXPECT_TRUE(names.insert(u.Name).second) << "twice";
  }
}

TEST(SampleWorld, RolesGrantTheirFlags) {
  EXPECT_FALSE(Roles.contains(RoleName("Owner")));
  const Permissions supervisor = Roles.at(RoleName("Supervisor")).Permissions;
  const Permissions manager = Roles.at(RoleName("Manager")).Permissions;
  const Permissions tester = Roles.at(RoleName("Tester")).Permissions;
  // A row pairs a permission with the answer expected of Manager and Tester. Supervisor has no
  // column, because it must hold each permission listed. The pointer to member lets one loop read
  // the same flag from all three roles.
  struct Flag {
    const char* name;
    bool Permissions::*flag;
    bool manager, tester;
  };
  for (const Flag& f : std::vector<Flag>{
           {"DisplayProject", &Permissions::DisplayProject, true, true},
           {"Execute", &Permissions::Execute, true, true},
           {"CreateCase", &Permissions::CreateCase, true, false},
           {"AssignCase", &Permissions::AssignCase, true, false},
           {"DuplicateSequence", &Permissions::DuplicateSequence, true, false},
           {"AssignSequence", &Permissions::AssignSequence, true, false},
           {"EditMembers", &Permissions::EditMembers, false, false},
           {"EditProject", &Permissions::EditProject, false, false},
           {"DeleteProject", &Permissions::DeleteProject, false, false},
           {"EditPermissions", &Permissions::EditPermissions, false, false},
       }) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(supervisor.*f.flag);
    EXPECT_EQ(manager.*f.flag, f.manager);
    EXPECT_EQ(tester.*f.flag, f.tester);
  }
}

TEST(SampleWorld, TheProjects) {
  const auto& search = Projects[0];
  const auto& app = Projects[1];
  EXPECT_EQ(search.Owner, Users[0].ID());
  EXPECT_EQ(app.Owner, Users[2].ID());
  // The search project has no creation date at all, while the application has one in whole
  // seconds.
  EXPECT_TRUE(search.CreationDate.IsZero());
  EXPECT_FALSE(app.CreationDate.IsZero());
  EXPECT_EQ(app.CreationDate.Nanosecond(), 0);
  for (const auto& p : Projects) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(p.Visibility, domain::visibility::Public);
    EXPECT_EQ(p.Token, "");
    EXPECT_EQ(p.Image, "");
    EXPECT_EQ(p.Roles(), Roles);
  }
  EXPECT_EQ(search.Labels().size(), 5u);
  EXPECT_EQ(app.Versions(), vrnVariants);
  const std::map<std::string, std::string> searchRoles{{Users[0].Name, "Supervisor"}, {Users[1].Name, "Supervisor"},
                                                       {Users[2].Name, "Tester"}, {Users[3].Name, "Manager"}};
  // The memberships exist twice, inside the project and as UserMembers. Both are reduced to name
  // and role and held against the same expectation, so a change to only one of them fails.
  std::map<std::string, std::string> got, own;
  for (const auto& [name, m] : search.UserMembers()) got[name.Actor()] = m.Role.String();
  for (const auto& [name, m] : UserMembers) own[name.Actor()] = m.Role.String();
  EXPECT_EQ(got, searchRoles);
  EXPECT_EQ(own, searchRoles);
  EXPECT_EQ(app.UserMembers().size(), 2u);
  for (const auto& p : Projects) {
    EXPECT_FALSE(p.UserMembers().contains(Users[4].ID())) << "user 5 is a member of no project";
  }
}

// Each case version names its case, numbered from the oldest.
TEST(SampleWorld, CasesBelongToTheirProjects) {
  for (std::size_t i = 0; i < Cases.size(); ++i) {
    const auto& c = Cases[i];
    SCOPED_TRACE(c.Name);
    // The first 12 cases belong to project 1 and the remaining 17 to project 2.
    EXPECT_EQ(c.Project, Projects[i < 12 ? 0 : 1].ID());
    ASSERT_FALSE(c.TestCaseVersions.empty());
    const int n = static_cast<int>(c.TestCaseVersions.size());
    for (int k = 0; k < n; ++k) {
      const auto& v = c.TestCaseVersions[static_cast<std::size_t>(k)];
      // The newest version comes first: with two versions, index 0 has number 2 and index 1 number
      // 1. A single version has number 1.
      EXPECT_EQ(v.VersionNr, n - k);
      // The last argument is true for a test case; the sequences below use false.
      EXPECT_EQ(v.Case, TestID(c.Project, c.Name, true));
      EXPECT_FALSE(v.Steps.empty());
      EXPECT_FALSE(v.Preconditions.empty());
    }
  }
  EXPECT_EQ(Cases[9].Name, "Search for Recipes");
  EXPECT_EQ(Cases[9].TestCaseVersions.size(), 2u);
  EXPECT_EQ(Cases[0].Labels.size(), 2u);
}

TEST(SampleWorld, SequencesListTheirCases) {
  for (const auto& s : sampleSequences) {
    SCOPED_TRACE(s.Name);
    ASSERT_FALSE(s.SequenceVersions.empty());
    for (const auto& v : s.SequenceVersions) {
      EXPECT_EQ(v.Testsequence, TestID(s.Project, s.Name, false));
      // A sequence may only list cases of its own project. A version without cases passes, as the
      // loop has nothing to check.
      for (const auto& c : v.Cases) EXPECT_EQ(c.Project, s.Project) << c.Name;
    }
  }
  const auto& searching = sampleSequences[0].SequenceVersions;
  ASSERT_EQ(searching.size(), 2u);
  // The version at index 0 has one case more than the one at index 1.
  EXPECT_EQ(searching[0].Cases.size(), 5u);
  EXPECT_EQ(searching[1].Cases.size(), 4u);
  const auto& settings = sampleSequences[1].SequenceVersions;
  ASSERT_EQ(settings.size(), 2u);
  // An empty version is intended here: the sample includes a sequence version that lists no case.
  EXPECT_EQ(settings[1].Cases.size(), 0u);
}

// Every protocol names a case version that Cases holds, protocols are
// numbered from 1 within their version, and the two of "Search for
// Recipes" name its older version.
TEST(SampleWorld, EveryProtocolNamesACaseVersion) {
  // Collects the protocol numbers of each case version in the order in which the protocols are
  // listed.
  std::map<domain::id::TestVersionID, std::vector<int>> numbers;
  for (const auto& p : sampleCaseProtocols) {
    SCOPED_TRACE(p.TestVersion.DebugString());
    bool found = false;
    for (const auto& c : Cases) {
      // Compares full version IDs, so a protocol that names an existing case but a version number
      // it lacks is not found.
      for (const auto& v : c.TestCaseVersions) found = found || v.ID() == p.TestVersion;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(p.TestVersion.Owner(), Projects[0].Owner.Actor());
    numbers[p.TestVersion].push_back(p.ProtocolNr);
    if (p.TestVersion.Test() == "Search for Recipes") {
      // The case has versions 2 and 1, and its protocols belong to the one with the misspelled
      // description.
      EXPECT_EQ(p.TestVersion.TestVersion(), 1);
    }
  }
  for (const auto& [version, got] : numbers) {
    SCOPED_TRACE(version.DebugString());
    // For three protocols the expected list is 1, 2, 3. As the order counts, 2, 1, 3 fails just
    // like a gap or a repeated number.
    std::vector<int> want(got.size());
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace vrn::store::dummydata
