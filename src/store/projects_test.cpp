/*
 * Runs ProjectsSQL against a test database and checks what it stores, what it gives back and what
 * it refuses. The fixture first stores the users and the group that the projects need as owners
 * and members. A typical test saves the sample project, changes rows by SQL or through one of the
 * narrower saves, then reads the project back and compares it with the expected one. Row ids noted
 * before a save show whether rows were kept or replaced, and query counts show that reads do not
 * grow with the data. Refused operations are checked by their message and by the stored state
 * afterwards.
 */
#include "store/projects.h"

#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"
#include "platform/jsonform/jsonform.h"
#include "store/errors.h"
#include "store/groups.h"
#include "store/test_database.h"
#include "store/users.h"

namespace vrn::store {
namespace {

namespace jsonform = platform::jsonform;
namespace mapper = platform::mapper;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Label;
using domain::project::Project;
using domain::project::Role;
using domain::project::RoleName;
using domain::project::Variant;
using domain::project::Version;
using platform::timeutil::Time;

// Keeps the variants in the given order and keeps repeats, so that a test can hand the store a
// list that names one variant twice.
Version version(const std::string& name, const std::vector<std::string>& variants) {
  Version v{name, {}};
  for (const auto& n : variants) v.Variants.push_back(Variant{n});
  return v;
}

// alice's project Shop: SUT versions v1 (linux, mac) and v2 (bsd), the
// labels ui and db, the default roles, and bob as a tester.
Project shop() {
  // NewProject supplies the token, the creation date and the four default roles, among them the
  // Tester, Manager and Supervisor that the tests use.
  Project p = domain::project::NewProject("Shop", ActorID("alice"), "The shop", domain::visibility::Public);
  p.EditVersions() = {{"v1", version("v1", {"linux", "mac"})}, {"v2", version("v2", {"bsd"})}};
  // The order is deliberately not by name: ui is given before db, while the store gives labels
  // back as db, ui. A test that compares with this list has to reorder it.
  p.EditLabels() = {Label{"ui", "User interface", "ff0000"}, Label{"db", "Database", "007bff"}};
  p.AddMember(ActorID("bob"), RoleName("Tester"));
  return p;
}

// Gives the exception's text, or an empty string when f returns normally, so comparing with a
// non-empty message also fails when nothing was thrown.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The text of a CombinedError that holds one failure. Tests compare the whole string, the tab and
// the closing blank line included, so a message without this wrapping does not match.
std::string combined(const std::string& message) { return "1 error occurred:\n\t* " + message + "\n\n"; }

// GoogleTest makes a new fixture object for each test, so the database member and the rows from
// SetUp are made anew and no test depends on another's projects.
class ProjectsTest : public testing::Test {
 protected:
  // Projects need a stored owner, so these rows come first. The group team can own projects but is
  // no user, which lets tests tell a missing owner from a member who is not a user.
  void SetUp() override {
    for (const char* name : {"alice", "bob", "carol"}) {
      domain::user::PasswordUser u;
      u.Name = name;
      u.Password = "pw";
      users_.Add(u);
    }
    GroupSQL(e()).Add(domain::group::NewGroup("team", "", domain::visibility::Public, {}));
  }
  mapper::Engine& e() { return db_.Engine(); }
  // The table name is joined into the statement because SQL placeholders stand for values, not for
  // table names. Pass table names written in the test.
  int64_t count(const std::string& table) { return e().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n"); }
  // The statement must return a column called id, if need be through an alias such as label AS id.
  // The first row is taken, so the condition should match a single row.
  int64_t rowID(const std::string& sql, const mapper::Args& args = {}) { return e().Query(sql, args).at(0).Int("id"); }
  // Turns a missing project into an exception, which ends the test with a message instead of
  // reading an empty optional.
  Project get(const ProjectID& id) {
    auto p = projects_.Get(id);
    if (!p) throw std::runtime_error("no project " + id.DebugString());
    return *p;
  }
  // The owner is part of the text because two owners may each have a project of the same name, as
  // alice/Shop and team/Shop do.
  static std::vector<std::string> names(const std::vector<Project>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.Owner.Actor() + "/" + p.Name);
    return out;
  }

  // Must stay declared before the two stores: members are initialised in the order of declaration,
  // and both stores are built from this database's engine.
  TestDatabase db_;
  UsersSQL users_{db_.Engine()};
  ProjectsSQL projects_{db_.Engine()};
};

TEST_F(ProjectsTest, SavesAndReadsBackAWholeProject) {
  const Project p = shop();
  projects_.Add(p);

  const Project got = get(p.ID());
  EXPECT_EQ(got.Name, "Shop");
  EXPECT_EQ(got.Owner, ActorID("alice"));
  EXPECT_EQ(got.Description, "The shop");
  EXPECT_EQ(got.Token, p.Token);
  EXPECT_EQ(got.Visibility, domain::visibility::Public);
  EXPECT_EQ(got.CreationDate, p.CreationDate);
  EXPECT_EQ(got.Image, "static/img/placeholder.svg");
  EXPECT_EQ(got.Versions(), p.Versions());
  EXPECT_EQ(got.Labels(), (std::vector<Label>{p.Labels()[1], p.Labels()[0]}));  // by name
  EXPECT_EQ(got.Roles(), p.Roles());
  // Members are compared field by field because the store sets the member-since date itself. The
  // test can only ask that a date is there.
  ASSERT_EQ(got.UserMembers().size(), 1u);
  const auto& bob = got.UserMembers().at(ActorID("bob"));
  EXPECT_EQ(bob.User, ActorID("bob"));
  EXPECT_EQ(bob.Role, RoleName("Tester"));
  EXPECT_FALSE(bob.MemberSince.IsZero());

  EXPECT_TRUE(projects_.Exists(p.ID()));
  EXPECT_FALSE(projects_.Exists(ProjectID(ActorID("alice"), "Blog")));
  EXPECT_FALSE(projects_.Get(ProjectID(ActorID("alice"), "Blog")));
  // A name counts only together with its owner: bob exists and Shop exists, but bob has no Shop.
  EXPECT_FALSE(projects_.Exists(ProjectID(ActorID("bob"), "Shop")));
  // An owner without a row throws in both reads, whereas the unknown project Blog of a known owner
  // above gives nullopt or false.
  EXPECT_THROW(projects_.Get(ProjectID(ActorID("nobody"), "Shop")), CombinedError);
  EXPECT_THROW(projects_.Exists(ProjectID(ActorID("nobody"), "Shop")), CombinedError);
}

TEST_F(ProjectsTest, ASaveBringsLabelsRolesVersionsAndVariantsIntoLineByName) {
  Project p = shop();
  projects_.Add(p);
  // The ids are noted before the second save. Equal ids afterwards prove that a row was updated in
  // place, as a delete and a new insert could leave the same names with broken links.
  const int64_t project = rowID("SELECT id FROM projects");
  const int64_t ui = rowID("SELECT id FROM project_labels WHERE name = 'ui'");
  const int64_t db = rowID("SELECT id FROM project_labels WHERE name = 'db'");
  const int64_t v1 = rowID("SELECT id FROM project_versions WHERE name = 'v1'");
  const int64_t linux = rowID("SELECT id FROM project_variants WHERE name = 'linux'");
  const int64_t tester = rowID("SELECT id FROM project_roles WHERE name = 'Tester'");
  // Links of a case to the label db and of a case version to the variants bsd and linux.
  const int64_t testCase =
      e().Exec("INSERT INTO test_cases (project_id, name) VALUES (?, 'Login')", {project}).lastInsertID;
  // The case and its version are inserted by SQL, which keeps this test to the project store and
  // gives the labels and variants something that links to them.
  const int64_t caseVersion =
      e().Exec("INSERT INTO test_case_versions (test_case_id, version_nr) VALUES (?, 1)", {testCase}).lastInsertID;
  // One link to a label that will go (db) and one to a label that will stay (ui), so a single link
  // should be left after the save.
  e().Exec("INSERT INTO test_case_labels (test_case, label) VALUES (?, ?), (?, ?)", {testCase, db, testCase, ui});
  e().Exec("INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
           "VALUES (?, 'v2', 'bsd'), (?, 'v1', 'linux')",
           {caseVersion, caseVersion});

  // Covers three outcomes at once: db is absent and goes, ui stays with new values, and api is new
  // but given twice. The first api wins, so Interfaces with 00ef00 is stored and the second entry
  // is dropped.
  p.EditLabels() = {Label{"ui", "Screens", ""}, Label{"api", "Interfaces", "00ef00"}, Label{"api", "twice", "ff0000"}};
  p.EditVersions().erase("v2");
  // linux and mac are stored already and keep their rows though their order changed. win is new
  // and named twice but gets one row, so v1 reads back as linux, mac, win.
  p.EditVersions()["v1"] = version("v1", {"win", "mac", "linux", "win"});
  // A version without variants must still be stored and read back, with an empty list.
  p.EditVersions()["v3"] = version("v3", {});
  p.EditRoles().erase(RoleName("Supervisor"));
  // Taking the permissions away from a kept role must reach the database: the stored set is
  // replaced, not merged with the given one.
  p.EditRoles()[RoleName("Tester")].Permissions = {};
  Role guest{RoleName("Guest"), {}};
  guest.Permissions.DisplayProject = true;
  p.EditRoles()[guest.Name] = guest;
  projects_.Add(p);

  const Project got = get(p.ID());
  // A kept label takes what was given, an empty colour too.
  EXPECT_EQ(got.Labels(), (std::vector<Label>{{"api", "Interfaces", "00ef00"}, {"ui", "Screens", ""}}));
  EXPECT_EQ(got.Versions(), (std::map<std::string, Version>{{"v1", version("v1", {"linux", "mac", "win"})},
                                                          {"v3", version("v3", {})}}));
  EXPECT_EQ(got.Roles(), p.Roles());
  EXPECT_EQ(got.Roles().at(RoleName("Tester")).Permissions, domain::project::Permissions{});

  // Kept names kept their rows, and the links to them.
  EXPECT_EQ(rowID("SELECT id FROM project_labels WHERE name = 'ui'"), ui);
  EXPECT_EQ(rowID("SELECT id FROM project_versions WHERE name = 'v1'"), v1);
  EXPECT_EQ(rowID("SELECT id FROM project_variants WHERE name = 'linux'"), linux);
  EXPECT_EQ(rowID("SELECT id FROM project_roles WHERE name = 'Tester'"), tester);
  // The link to db went with its label, and the one to ui is left because that label's row was
  // never replaced.
  EXPECT_EQ(e().Query("SELECT label AS id FROM test_case_labels").size(), 1u);
  EXPECT_EQ(rowID("SELECT label AS id FROM test_case_labels"), ui);
  EXPECT_EQ(count("project_variants"), 3);  // bsd went with v2
  // The case version still lists both: it keeps the names.
  EXPECT_EQ(count("test_case_version_project_variants"), 2);
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).Role, RoleName("Tester"));

  // The same project again writes nothing.
  const auto before = e().Query("SELECT id, name FROM project_labels UNION ALL SELECT id, name FROM project_variants");
  // p still names api and win twice, so this also shows that repeats are matched against the
  // stored rows and do not add a row on a later save.
  projects_.Add(p);
  EXPECT_EQ(e().Query("SELECT id, name FROM project_labels UNION ALL SELECT id, name FROM project_variants").size(),
            before.size());
  EXPECT_EQ(get(p.ID()).Versions(), got.Versions());

  // Empty lists remove everything below the project.
  p.EditLabels().clear();
  p.EditVersions().clear();
  p.EditRoles().clear();
  // The members have to go in the same save as the roles. If bob stayed as a Tester while the
  // roles were emptied, the save would fail for a role the project lacks.
  p.EditUserMembers().clear();
  projects_.Add(p);
  // test_case_labels is in the list because its last row hung on the label ui, which this save
  // removed.
  for (const char* t : {"project_labels", "project_versions", "project_variants", "project_roles",
                        "project_membership_user", "test_case_labels"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(count(t), 0);
  }
}

// The narrow saves write their part and nothing else: a stale copy of the
// rest of the project never reaches the database through them.
TEST_F(ProjectsTest, LabelAndVersionSavesLeaveTheRestOfTheProject) {
  projects_.Add(shop());
  // A fixed old date makes it visible if a narrow save wrote the memberships anew, since a new
  // member would get the current time.
  e().Exec("UPDATE project_membership_user SET member_since = '2020-01-02 03:04:05'");
  e().Exec("UPDATE projects SET description = 'Changed meanwhile'");
  const int64_t ui = rowID("SELECT id FROM project_labels WHERE name = 'ui'");
  const int64_t linux = rowID("SELECT id FROM project_variants WHERE name = 'linux'");
  // Read after the two direct updates, so it holds the changed description, which a fresh shop()
  // does not. From here on the expected parts are replaced in this copy as they are saved.
  Project want = get(shop().ID());

  // db is left out and so removed, ui gets new values in its old row, and api is stored with an
  // empty description and colour.
  const std::vector<Label> labels{{"ui", "Screens", "ff7b00"}, {"api", "", ""}};
  projects_.SaveLabels(want.ID(), labels);
  want.EditLabels() = {{"api", "", ""}, {"ui", "Screens", "ff7b00"}};
  Project got = get(want.ID());
  EXPECT_EQ(got.Labels(), want.Labels());
  EXPECT_EQ(rowID("SELECT id FROM project_labels WHERE name = 'ui'"), ui);

  // v1 keeps linux, loses mac and gains win. v2 goes because it is not given, and v9 arrives
  // without variants.
  const std::map<std::string, Version> versions{{"v1", version("v1", {"linux", "win"})}, {"v9", version("v9", {})}};
  projects_.SaveVersions(want.ID(), versions);
  want.EditVersions() = versions;
  got = get(want.ID());
  EXPECT_EQ(got.Versions(), want.Versions());
  EXPECT_EQ(rowID("SELECT id FROM project_variants WHERE name = 'linux'"), linux);

  // Checked after both saves, so a write by either of them outside its own part would show here.
  // The labels are compared again because the version save ran after they were stored.
  EXPECT_EQ(got.Description, "Changed meanwhile");
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).MemberSince, Time::FromCivil(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(got.Labels(), want.Labels());
  EXPECT_EQ(got.Roles(), want.Roles());
  EXPECT_EQ(got.Token, want.Token);

  const ProjectID blog(ActorID("alice"), "Blog");
  EXPECT_EQ(errorOf([&] { projects_.SaveLabels(blog, labels); }), combined("no project with name \"Blog\""));
  EXPECT_EQ(errorOf([&] { projects_.SaveVersions(blog, versions); }), combined("no project with name \"Blog\""));
  // The two refused saves named Blog and must not have touched the labels of the owner's other
  // project.
  EXPECT_EQ(get(want.ID()).Labels(), want.Labels());
}

// Adding a SUT version writes that version alone: the other versions, a
// stored version of the same name with its variants, and the rest of the
// project stay as stored, whatever the caller's copy holds.
TEST_F(ProjectsTest, AddVersionWritesOnlyANewVersion) {
  projects_.Add(shop());
  e().Exec("UPDATE projects SET description = 'Changed meanwhile'");
  const int64_t linux = rowID("SELECT id FROM project_variants WHERE name = 'linux'");
  Project want = get(shop().ID());

  // The repeated Default is stored once, so v3 is expected below with Default and arm.
  EXPECT_TRUE(projects_.AddVersion(want.ID(), version("v3", {"Default", "arm", "Default"})));
  // An existing name is refused whatever variants come with it: v1 keeps linux and mac, and the
  // empty list given for v3 next does not clear the variants just stored.
  EXPECT_FALSE(projects_.AddVersion(want.ID(), version("v1", {"Default"})));
  EXPECT_FALSE(projects_.AddVersion(want.ID(), version("v3", {})));
  want.EditVersions()["v3"] = version("v3", {"Default", "arm"});
  const Project got = get(want.ID());
  EXPECT_EQ(got.Versions(), want.Versions());
  EXPECT_EQ(rowID("SELECT id FROM project_variants WHERE name = 'linux'"), linux);
  EXPECT_EQ(got.Description, "Changed meanwhile");
  EXPECT_EQ(got.Labels(), want.Labels());
  EXPECT_EQ(got.Roles(), want.Roles());

  EXPECT_EQ(errorOf([&] { projects_.AddVersion(ProjectID(ActorID("alice"), "Blog"), version("v1", {})); }),
            combined("no project with name \"Blog\""));
  // v1 and v2 from the sample and the one added v3. The two refused adds and the one for a missing
  // project left no row.
  EXPECT_EQ(count("project_versions"), 3);
}

TEST_F(ProjectsTest, MembersWhoStayKeepTheirDate) {
  Project p = shop();
  projects_.Add(p);
  e().Exec("UPDATE project_membership_user SET member_since = '2020-01-02 03:04:05'");
  const Time longAgo = Time::FromCivil(2020, 1, 2, 3, 4, 5);

  // A lower bound for the dates the store gives. It is taken before the save, and the comparisons
  // below use whole Unix seconds.
  const Time before = Time::NowRoundedToSecond();
  // A new role is a change to the stored membership and not a new one, so bob's date from 2020 has
  // to survive it.
  p.EditUserMembers().at(ActorID("bob")).Role = RoleName("Manager");
  p.AddMember(ActorID("carol"), RoleName("Tester"));
  p.EditUserMembers().at(ActorID("carol")).MemberSince = longAgo;  // a new member's date is the save's
  p.Token = "new-token";
  // Possible because no member holds Supervisor; bob has just become Manager and carol is a
  // Tester.
  p.EditRoles().erase(RoleName("Supervisor"));
  projects_.Add(p);

  const Project got = get(p.ID());
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).MemberSince, longAgo);
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).Role, RoleName("Manager"));
  EXPECT_GE(got.UserMembers().at(ActorID("carol")).MemberSince.Unix(), before.Unix());

  // One who leaves and comes back is a new member.
  p.EditUserMembers().erase(ActorID("bob"));
  // Leaving has to be saved before bob is added again. If both changes were made between two
  // saves, the store would find bob in its rows and in the given project, and would keep his old
  // date.
  projects_.Add(p);
  p.AddMember(ActorID("bob"), RoleName("Tester"));
  projects_.Add(p);
  EXPECT_GE(get(p.ID()).UserMembers().at(ActorID("bob")).MemberSince.Unix(), before.Unix());
}

TEST_F(ProjectsTest, ASaveWritesEveryColumnOfTheProjectRow) {
  Project p = shop();
  p.Image = "data/projects/alice/Shop/projectimage/image.png";
  projects_.Add(p);
  EXPECT_EQ(e().Query("SELECT image FROM projects")[0].Text("image"), p.Image);
  const int64_t id = rowID("SELECT id FROM projects");

  // An empty text is a value to store and does not mean unchanged. The first save wrote non-empty
  // values, so leftovers would show.
  p.Description = "";
  p.Image = "";
  p.Visibility = domain::visibility::Private;
  projects_.Add(p);
  const auto row = e().Query("SELECT id, description, image, visibility FROM projects");
  // One row with the same id: the second save overwrote the project and did not insert another
  // under the same owner and name.
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].Int("id"), id);
  EXPECT_EQ(row[0].Text("description"), "");
  EXPECT_EQ(row[0].Text("image"), "");
  // The column holds the visibility as a number, and Private is stored as 3. Renumbering the
  // constants would change the meaning of rows already stored.
  EXPECT_EQ(row[0].Int("visibility"), 3);
  EXPECT_EQ(get(p.ID()).Description, "");
}

TEST_F(ProjectsTest, AFailedSaveLeavesTheStoredProjectAsItWas) {
  const Project stored = shop();
  projects_.Add(stored);
  const Project before = get(stored.ID());

  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    std::string want;
  };
  // Three ways in which a member cannot be saved: a role that never existed, a group's name in
  // place of a user's, and the removal of the Tester role that bob still holds.
  for (const auto& c : std::vector<Case>{
           {"a member's role the project lacks", [](Project& p) { p.AddMember(ActorID("carol"), RoleName("Boss")); },
            "no role with the name Boss"},
           {"a member who is no user", [](Project& p) { p.AddMember(ActorID("team"), RoleName("Tester")); },
            "no user with name \"team\""},
           {"a member whose role goes", [](Project& p) { p.EditRoles().erase(RoleName("Tester")); },
            "no role with the name Tester"},
       }) {
    SCOPED_TRACE(c.what);
    // Starts again from the stored project for each case. The valid edits below to the
    // description, labels, versions and roles come along so that a rollback that missed one of
    // them would show.
    Project p = stored;
    p.Description = "changed";
    p.EditLabels() = {Label{"new", "", ""}};
    p.EditVersions() = {{"v9", version("v9", {"x"})}};
    p.EditRoles()[RoleName("Extra")] = Role{RoleName("Extra"), {}};
    c.change(p);
    EXPECT_EQ(errorOf([&] { projects_.Add(p); }), combined(c.want));

    const Project after = get(stored.ID());
    EXPECT_EQ(after.Description, before.Description);
    EXPECT_EQ(after.Labels(), before.Labels());
    EXPECT_EQ(after.Versions(), before.Versions());
    EXPECT_EQ(after.Roles(), before.Roles());
    EXPECT_EQ(after.UserMembers().size(), 1u);
  }

  Project orphan = shop();
  orphan.Owner = ActorID("nobody");
  EXPECT_EQ(errorOf([&] { projects_.Add(orphan); }), combined("no owner with name \"nobody\""));
  // The refused save for the unknown owner left no project row behind.
  EXPECT_EQ(count("projects"), 1);
}

TEST_F(ProjectsTest, ListsByVisibilityAndMembership) {
  struct Spec {
    const char* owner;
    const char* name;
    domain::visibility::Visibility vis;
    std::vector<const char*> members;
  };
  // Each project serves a list: Secret is private but open to bob as a member, alice/Shop is
  // public and has bob as a member too, and Notes and Diary are private without members.
  for (const auto& s : std::vector<Spec>{
           {"alice", "Shop", domain::visibility::Public, {"bob"}},
           {"alice", "Intranet", domain::visibility::Internal, {}},
           {"alice", "Diary", domain::visibility::Private, {}},
           {"alice", "Secret", domain::visibility::Private, {"bob"}},
           {"team", "Shop", domain::visibility::Public, {}},
           {"bob", "Notes", domain::visibility::Private, {}},
       }) {
    Project p = domain::project::NewProject(s.name, ActorID(s.owner), "", s.vis);
    for (const char* m : s.members) p.AddMember(ActorID(m), RoleName("Tester"));
    projects_.Add(p);
  }
  // Two projects named Shop come in either order.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Case {
    const char* what;
    std::function<std::vector<Project>()> list;
    std::vector<std::string> want;
  };
  const ActorID alice("alice"), bob("bob"), carol("carol");
  // ListForActor goes by visibility and membership, not by ownership: alice's own Diary and Secret
  // are missing from her list, as is Notes from bob's. alice/Shop qualifies for bob twice, as
  // public and through membership, yet is expected once.
  for (const auto& c : std::vector<Case>{
           {"all",
            [&] { return projects_.ListAll(); },
            {"alice/Diary", "alice/Intranet", "bob/Notes", "alice/Secret", "alice/Shop", "team/Shop"}},
           {"public", [&] { return projects_.ListPublic(); }, {"alice/Shop", "team/Shop"}},
           {"internal", [&] { return projects_.ListInternal(); }, {"alice/Intranet"}},
           {"private of alice", [&] { return projects_.ListPrivate(alice); }, {"alice/Diary", "alice/Secret"}},
           {"private of carol", [&] { return projects_.ListPrivate(carol); }, {}},
           {"owned by alice",
            [&] { return projects_.ListForOwner(alice); },
            {"alice/Diary", "alice/Intranet", "alice/Secret", "alice/Shop"}},
           {"owned by team", [&] { return projects_.ListForOwner(ActorID("team")); }, {"team/Shop"}},
           {"bob is member of", [&] { return projects_.ListForMember(bob); }, {"alice/Secret", "alice/Shop"}},
           {"bob may see",
            [&] { return projects_.ListForActor(bob); },
            {"alice/Intranet", "alice/Secret", "alice/Shop", "team/Shop"}},
           {"alice may see",
            [&] { return projects_.ListForActor(alice); },
            {"alice/Intranet", "alice/Shop", "team/Shop"}},
       }) {
    SCOPED_TRACE(c.what);
    const auto got = names(c.list());
    // Sorting both sides checks the contents including duplicates, but hides the order, which the
    // loop below checks on the unsorted result.
    EXPECT_EQ(sorted(got), sorted(c.want));
    // The text from the slash on is compared, which leaves the owner out: bob/Notes may stand
    // before alice/Secret because /Notes is less than /Secret. Equal names pass in either order.
    for (std::size_t i = 1; i < got.size(); ++i) {  // by project name
      EXPECT_LE(got[i - 1].substr(got[i - 1].find('/')), got[i].substr(got[i].find('/')));
    }
  }
  // By name bob's list is Intranet, Secret, Shop, Shop, so index 1 is Secret, whose one member is
  // bob.
  EXPECT_EQ(projects_.ListForActor(bob)[1].UserMembers().size(), 1u);  // built in full

  for (const auto& list : std::vector<std::function<void()>>{
           [&] { projects_.ListPrivate(ActorID("nobody")); }, [&] { projects_.ListForOwner(ActorID("nobody")); },
           [&] { projects_.ListForMember(ActorID("nobody")); }, [&] { projects_.ListForActor(ActorID("nobody")); }}) {
    EXPECT_EQ(errorOf(list), combined("no owner with name \"nobody\""));
  }
}

TEST_F(ProjectsTest, ReadsTakeAFixedNumberOfQueries) {
  // The engine's counter keeps running, so the difference around f is what f itself cost.
  auto queriesOf = [&](const std::function<void()>& f) {
    const uint64_t before = e().QueryCount();
    f();
    return e().QueryCount() - before;
  };
  Project small = shop();  // one member
  small.Owner = ActorID("team");
  projects_.Add(small);
  // The counts for one small project are the yardstick; the test fixes no number, so a read may
  // change its number of queries as long as that does not depend on the data.
  const uint64_t getOne = queriesOf([&] { get(ProjectID(ActorID("team"), "Shop")); });
  const uint64_t listOne = queriesOf([&] { projects_.ListAll(); });

  // Each of the five projects has six versions and two members, against two versions and one
  // member before. A query per project, version or member would raise the counts.
  for (int i = 0; i < 5; ++i) {
    Project p = shop();
    p.Name = "Shop " + std::to_string(i);
    p.AddMember(ActorID("carol"), RoleName("Manager"));
    for (int v = 0; v < 4; ++v) p.EditVersions()["x" + std::to_string(v)] = version("x" + std::to_string(v), {"a", "b"});
    projects_.Add(p);
  }
  EXPECT_EQ(queriesOf([&] { get(ProjectID(ActorID("alice"), "Shop 3")); }), getOne);
  EXPECT_EQ(queriesOf([&] { EXPECT_EQ(projects_.ListAll().size(), 6u); }), listOne);
}

// A load reads the project's own fields and the caller's membership in one
// statement, and answers for the caller as the whole project does; the
// rest it reads when first asked for, once, and then holds what the whole
// project holds.
TEST_F(ProjectsTest, ALoadReadsWhatTheCallerHoldsAtOnceAndTheRestWhenAsked) {
  Project p = shop();
  p.Visibility = domain::visibility::Private;
  p.AddMember(ActorID("carol"), RoleName("Manager"));
  projects_.Add(p);
  const Project whole = get(p.ID());
  auto queriesOf = [&](const std::function<void()>& f) {
    const uint64_t before = e().QueryCount();
    f();
    return e().QueryCount() - before;
  };
  const std::optional<domain::user::User> bob = users_.Get(ActorID("bob")), carol = users_.Get(ActorID("carol"));
  const domain::user::User alice = *users_.Get(ActorID("alice"));
  // A tester, a manager, the owner, who is not a member, and a visitor cover the different ways to
  // hold permissions. The cast is needed because the elements of a braced list in a range-for must
  // share one type.
  for (const domain::user::User* caller : {&*bob, &*carol, &alice, static_cast<const domain::user::User*>(nullptr)}) {
    SCOPED_TRACE(caller ? caller->Name : "visitor");
    std::optional<Project> loaded;
    EXPECT_EQ(queriesOf([&] { loaded = projects_.Load(p.ID(), caller); }), 1u);
    ASSERT_TRUE(loaded);
    // Permissions, membership and the project's own fields must come from the single statement of
    // the load, so no further query is allowed here.
    EXPECT_EQ(queriesOf([&] {
                EXPECT_EQ(loaded->GetPermissions(caller), whole.GetPermissions(caller));
                EXPECT_EQ(loaded->IsMember(caller), whole.IsMember(caller));
                EXPECT_EQ(loaded->Image, whole.Image);
              }),
              0u);
    // Writing the project out asks for the parts that were not read yet. Equal text shows that
    // they match the whole project, and the second writing below shows that they are kept once
    // read.
    EXPECT_EQ(jsonform::Write(*loaded), jsonform::Write(whole));
    EXPECT_EQ(queriesOf([&] { jsonform::Write(*loaded); }), 0u);
  }

  const auto loaded = projects_.Load(p.ID(), &*bob);
  projects_.SaveLabels(p.ID(), {Label{"new", "", "00ff00"}});
  // The labels were saved after the load but before they were first asked for, so the new list is
  // seen. A loaded project is therefore not a snapshot of one moment.
  EXPECT_EQ(loaded->Labels(), (std::vector<Label>{Label{"new", "", "00ff00"}}));
  projects_.SaveLabels(p.ID(), {});
  // The store has no labels by now, but the loaded project keeps the one it read at first use.
  EXPECT_EQ(loaded->Labels().size(), 1u);
}

TEST_F(ProjectsTest, ALoadFindsOnlyTheOwnersProject) {
  projects_.Add(shop());
  const auto bob = users_.Get(ActorID("bob"));
  EXPECT_TRUE(projects_.Load(ProjectID(ActorID("alice"), "Shop"), &*bob));
  EXPECT_FALSE(projects_.Load(ProjectID(ActorID("team"), "Shop"), &*bob));
  // The name is matched with its case: shop is not Shop.
  EXPECT_FALSE(projects_.Load(ProjectID(ActorID("alice"), "shop"), nullptr));
  // Load reports an unknown owner with the plain message, while Delete wraps the same failure as a
  // CombinedError.
  EXPECT_EQ(errorOf([&] { projects_.Load(ProjectID(ActorID("nobody"), "Shop"), nullptr); }),
            "no owner with name \"nobody\"");
}

TEST_F(ProjectsTest, DeleteRemovesTheProjectAndEverythingBelowIt) {
  const Project p = shop();
  projects_.Add(p);
  // The same name under another owner: a delete that went by name alone would take this project
  // too.
  Project kept = shop();
  kept.Owner = ActorID("team");
  projects_.Add(kept);

  EXPECT_EQ(errorOf([&] { projects_.Delete(ProjectID(ActorID("alice"), "Blog")); }),
            combined("no project with name \"Blog\""));
  EXPECT_EQ(errorOf([&] { projects_.Delete(ProjectID(ActorID("nobody"), "Shop")); }),
            combined("no owner with name \"nobody\""));
  EXPECT_EQ(count("projects"), 2);

  try {
    projects_.Delete(ProjectID(ActorID("alice"), "Blog"));
  } catch (const std::exception& e) {
    // errorOf returns just the text, so the kind, which tells callers that the project is missing,
    // is checked on the exception itself.
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
  }

  projects_.Delete(p.ID());
  EXPECT_FALSE(projects_.Exists(p.ID()));
  EXPECT_TRUE(projects_.Exists(kept.ID()));
  // What is left belongs to the team's project: labels ui and db, versions v1 and v2, variants
  // linux, mac and bsd, four default roles, and bob's membership.
  EXPECT_EQ(count("project_labels"), 2);
  EXPECT_EQ(count("project_versions"), 2);
  EXPECT_EQ(count("project_variants"), 3);
  EXPECT_EQ(count("project_roles"), 4);
  EXPECT_EQ(count("project_membership_user"), 1);
  // Deleting again is an error and not a silent success.
  EXPECT_EQ(errorOf([&] { projects_.Delete(p.ID()); }), combined("no project with name \"Shop\""));
}

TEST_F(ProjectsTest, RenamingALabelKeepsItsRowAndRefusesClashes) {
  const Project p = shop();
  projects_.Add(p);
  const int64_t ui = rowID("SELECT id FROM project_labels WHERE name = 'ui'");

  // The old label is found by its name alone; its empty description and colour do not matter. In
  // the new label an empty description keeps the stored User interface, while the given colour
  // replaces the old one.
  projects_.RenameProjectLabel(p, Label{"ui", "", ""}, Label{"frontend", "", "b10dff"});
  EXPECT_EQ(rowID("SELECT id FROM project_labels WHERE name = 'frontend'"), ui);
  EXPECT_EQ(get(p.ID()).Labels(),
            (std::vector<Label>{{"db", "Database", "007bff"}, {"frontend", "User interface", "b10dff"}}));
  // Keeping the name is no clash with the label itself. The empty colour leaves b10dff in place,
  // unlike a save of the labels, which stores an empty colour.
  projects_.RenameProjectLabel(p, Label{"frontend", "", ""}, Label{"frontend", "Screens", ""});
  EXPECT_EQ(get(p.ID()).Labels()[1].Description, "Screens");

  // A copy under a name that was never stored, to reach the error for a missing project.
  Project other = p;
  other.Name = "Blog";
  enum Kind { Taken, Missing };
  struct Case {
    const char* what;
    Project project;
    Label from, to;
    std::string want;
    Kind kind;
  };
  for (const auto& c : std::vector<Case>{
           {"a name another label has",
            p,
            {"frontend", "", ""},
            {"db", "", ""},
            "a label with name \"db\" exists already",
            Taken},
           {"a label that does not exist", p, {"ui", "", ""}, {"web", "", ""}, "no label with name \"ui\"", Missing},
           {"a project that does not exist", other, {"db", "", ""}, {"data", "", ""}, "can't find Project", Missing},
       }) {
    SCOPED_TRACE(c.what);
    try {
      projects_.RenameProjectLabel(c.project, c.from, c.to);
      ADD_FAILURE() << "renamed";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), combined(c.want));
      // Both kinds are checked in every case, so a taken name must not be reported as missing, nor
      // the other way round.
      EXPECT_EQ((failure::KindOf(e) == failure::Kind::NotFound), c.kind == Missing);
      EXPECT_EQ((failure::KindOf(e) == failure::Kind::NameTaken), c.kind == Taken);
    }
  }
  // The three refused renames changed nothing: db kept its values and frontend those of the last
  // accepted rename.
  EXPECT_EQ(get(p.ID()).Labels(), (std::vector<Label>{{"db", "Database", "007bff"}, {"frontend", "Screens", "b10dff"}}));
}

// The settings write touches the description, the visibility and the image
// alone: the rest of a stale copy never comes back.
TEST_F(ProjectsTest, SettingsWriteOnlyTheirColumns) {
  projects_.Add(shop());
  const ProjectID id(ActorID("alice"), "Shop");
  // The sample gains a third label and a second member here, which the counts below use to show
  // that a settings write left them alone.
  Project changed = get(id);
  changed.EditLabels().push_back(Label{"api", "", ""});
  changed.AddMember(ActorID("carol"), RoleName("Manager"));
  projects_.Add(changed);
  // Reads the column itself, so that the test sees the stored text and not what a read project
  // gives as its Image.
  auto imageColumn = [&] { return e().Query("SELECT image FROM projects")[0].Text("image"); };
  const std::string image = imageColumn();

  // No image is given, so the column must stay as it is, while the empty description is a value
  // and is written.
  projects_.SaveSettings(id, "", domain::visibility::Private, std::nullopt);
  Project got = get(id);
  EXPECT_EQ(got.Description, "");
  EXPECT_EQ(got.Visibility, domain::visibility::Private);
  EXPECT_EQ(got.Image, "static/img/placeholder.svg");
  EXPECT_EQ(got.Labels().size(), 3u);
  EXPECT_EQ(got.UserMembers().size(), 2u);
  EXPECT_EQ(got.Token, changed.Token);
  EXPECT_EQ(imageColumn(), image);

  projects_.SaveSettings(id, "Now with a picture", domain::visibility::Internal, "data/projects/x/image.png");
  EXPECT_EQ(imageColumn(), "data/projects/x/image.png");
  // Without an image the path written just before stays, so a change of text or visibility does
  // not lose the picture.
  projects_.SaveSettings(id, "Kept picture", domain::visibility::Public, std::nullopt);
  EXPECT_EQ(imageColumn(), "data/projects/x/image.png");
  EXPECT_EQ(get(id).Description, "Kept picture");

  try {
    projects_.SaveSettings(ProjectID(ActorID("alice"), "Blog"), "", domain::visibility::Public, std::nullopt);
    ADD_FAILURE() << "saved a project that does not exist";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
    EXPECT_EQ(e.what(), combined("no project with name \"Blog\""));
  }
}

// A change of roles and members works on what is stored when it runs and
// writes only what it changed: the labels and description of the stored
// project stay, kept members keep their date, and a refused change leaves
// everything as it was.
TEST_F(ProjectsTest, AccessChangesWorkOnTheStoredProject) {
  projects_.Add(shop());
  const ProjectID id(ActorID("alice"), "Shop");
  const Time longAgo = Time::FromCivil(2020, 1, 1, 0, 0, 0);
  // An old date tells kept memberships from new ones: bob's must stay equal to it, and carol's
  // must be later.
  e().Exec("UPDATE project_membership_user SET member_since = ?", {longAgo});
  projects_.SaveSettings(id, "Fresh", domain::visibility::Public, std::nullopt);
  Project withLabel = get(id);
  withLabel.EditLabels().push_back(Label{"api", "", ""});
  projects_.Add(withLabel);

  // The checks inside the change show that it gets the project as stored now, with the description
  // Fresh and three labels, and not the sample that was first saved.
  projects_.UpdateAccess(id, [&](Project& p) {
    EXPECT_EQ(p.Description, "Fresh");
    EXPECT_EQ(p.Labels().size(), 3u);
    p.AddMember(ActorID("carol"), RoleName("Manager"));
    p.EditRoles()[RoleName("Guest")] = Role{RoleName("Guest"), {}};
    p.EditRoles().at(RoleName("Tester")).Permissions.CreateCase = true;
  });
  Project got = get(id);
  EXPECT_EQ(got.Description, "Fresh");
  EXPECT_EQ(got.Labels().size(), 3u);
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).MemberSince, longAgo);
  EXPECT_EQ(got.UserMembers().at(ActorID("carol")).Role, RoleName("Manager"));
  EXPECT_GT(got.UserMembers().at(ActorID("carol")).MemberSince, longAgo);
  EXPECT_TRUE(got.Roles().at(RoleName("Tester")).Permissions.CreateCase);
  EXPECT_TRUE(got.Roles().contains(RoleName("Guest")));

  // A new role for bob keeps his date; carol leaves; a role goes.
  projects_.UpdateAccess(id, [&](Project& p) {
    // UpdateRole gives back a membership with the new role, which has to be assigned to take
    // effect. Guest exists since the previous change.
    p.EditUserMembers().at(ActorID("bob")) = p.UserMembers().at(ActorID("bob")).UpdateRole(RoleName("Guest"));
    p.EditUserMembers().erase(ActorID("carol"));
    p.EditRoles().erase(RoleName("Supervisor"));
  });
  got = get(id);
  EXPECT_EQ(got.UserMembers().size(), 1u);
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).Role, RoleName("Guest"));
  EXPECT_EQ(got.UserMembers().at(ActorID("bob")).MemberSince, longAgo);
  EXPECT_FALSE(got.Roles().contains(RoleName("Supervisor")));

  // Here want holds the full expected text, wrapping included, because the change's own exception
  // comes back bare while the store's failures come back combined.
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    std::string want;
  };
  // The change's own refusal comes back as it was thrown; the store's
  // failures inside the rolled-back transaction as its combined error.
  for (const auto& c : std::vector<Case>{
           {"the change refuses",
            [](Project& p) {
              p.EditRoles().clear();
              throw std::runtime_error("refused");
            },
            "refused"},
           {"a role a member holds goes", [](Project& p) { p.EditRoles().erase(RoleName("Guest")); },
            combined("no role with the name Guest")},
           {"a member with a role the project lacks",
            [](Project& p) { p.AddMember(ActorID("carol"), RoleName("Nobody")); },
            combined("no role with the name Nobody")},
           {"a member who is no user", [](Project& p) { p.AddMember(ActorID("dave"), RoleName("Tester")); },
            combined("no user with name \"dave\"")},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] { projects_.UpdateAccess(id, c.change); }), c.want);
    // The first case empties the roles before it throws, and bob has held Guest since the change
    // above, so removing that role fails. In every case the roles, bob's role and his date must be
    // as before.
    const Project after = get(id);
    EXPECT_EQ(after.Roles(), got.Roles());
    EXPECT_EQ(after.UserMembers().size(), 1u);
    EXPECT_EQ(after.UserMembers().at(ActorID("bob")).Role, RoleName("Guest"));
    EXPECT_EQ(after.UserMembers().at(ActorID("bob")).MemberSince, longAgo);
  }

  // Records whether the change ran: for a missing project there is nothing to hand over, so it
  // must not be called.
  bool called = false;
  try {
    projects_.UpdateAccess(ProjectID(ActorID("alice"), "Blog"), [&](Project&) { called = true; });
    ADD_FAILURE() << "changed a project that does not exist";
  } catch (const std::exception& e) {
    EXPECT_TRUE((failure::KindOf(e) == failure::Kind::NotFound)) << e.what();
  }
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vrn::store
