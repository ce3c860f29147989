/*
 * Checks a project's permissions, memberships, labels, creation, JSON form and reading in parts.
 * Permission sets are compared as strings of sixteen digits, which flags() makes by walking
 * Permissions::Fields, so a failed comparison shows the place of the flag that differs. The tests
 * of reading in parts give a project a CountedParts through readInPart(); its counters tell which
 * part was fetched, how often, and whether copies share what was fetched. Each test builds its own
 * projects, so none depends on another having run.
 */
#include "domain/project/project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/jsonform/jsonform.h"

namespace vrn::domain::project {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

// The sixteen flags in their fixed order, as '1' and '0'.
std::string flags(const Permissions& p) {
  // The names that Fields passes are ignored, so a flag is known by its place alone. Another flag
  // in Fields would lengthen the string and break the comparisons with the constants below.
  std::string out;
  auto add = [&](std::string_view, const bool& flag) { out += flag ? '1' : '0'; };
  Permissions::Fields(p, add);
  return out;
}

const std::string kAll = "1111111111111111";
// The zero in the eleventh place is DuplicateSequence; the last three are EditProject,
// DeleteProject and EditPermissions.
const std::string kManager = "1111111111011000";
const std::string kTester = "1100000000000000";
const std::string kDisplay = "1000000000000000";
const std::string kNone = "0000000000000000";

// Only the name and the admin mark are set. The tests count on ID() following from the name:
// named("bob") has to meet the member stored under ActorID("bob").
user::User named(const std::string& name, bool admin = false) {
  user::User u;
  u.Name = name;
  u.IsAdmin = admin;
  return u;
}

TEST(DefaultRoles, GrantTheirFlags) {
  const auto& roles = DefaultRoles();
  // Collecting all roles before comparing makes a missing or an additional role fail, not just a
  // wrong flag.
  std::map<std::string, std::string> got;
  for (const auto& [name, role] : roles) {
    // A role's name is held twice, as the key and in the role, and the two have to agree.
    EXPECT_EQ(name, role.Name);
    got[name.String()] = flags(role.Permissions);
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"Owner", kAll}, {"Supervisor", kAll}, {"Manager", kManager}, {"Tester", kTester}}));
  // The strings prove places only; these two lines tie the manager's flags to named fields.
  EXPECT_TRUE(roles.at(RoleName("Manager")).Permissions.DuplicateCase);
  EXPECT_FALSE(roles.at(RoleName("Manager")).Permissions.DuplicateSequence);
}

// Membership with a known role decides first, and visibility sets what is left for the others. The
// admin mark adds nothing here: the admin column equals bob's in each row. The ghost, whose role
// cannot be found, is treated like bob and not like a member, so a private project shows it
// nothing.
TEST(GetPermissions, ByVisibilityAndRole) {
  const user::User* none = nullptr;
  const user::User bob = named("bob"), admin = named("admin", true), owner = named("o"), sup = named("s"),
                   man = named("m"), tes = named("t"), ghost = named("ghost");
  struct Row { int vis; std::vector<std::string> want; };  // none, bob, admin, o, s, m, t, ghost
  // The numbers 0 and 4 stand for no named visibility. They grant nothing, not even to a member
  // with the Owner role.
  for (const auto& [vis, want] : std::vector<Row>{
           {visibility::Public, {kDisplay, kDisplay, kDisplay, kAll, kAll, kManager, kTester, kDisplay}},
           {visibility::Internal, {kNone, kDisplay, kDisplay, kAll, kAll, kManager, kTester, kDisplay}},
           {visibility::Private, {kNone, kNone, kNone, kAll, kAll, kManager, kTester, kNone}},
           {0, {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
           {4, {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
       }) {
    SCOPED_TRACE(vis);
    Project p = NewProject("Project", id::ActorID("o"), "", static_cast<visibility::Visibility>(vis));
    p.AddMember(owner.ID(), RoleName("Owner"));
    p.AddMember(sup.ID(), RoleName("Supervisor"));
    p.AddMember(man.ID(), RoleName("Manager"));
    p.AddMember(tes.ID(), RoleName("Tester"));
    p.AddMember(ghost.ID(), RoleName("Deleted"));  // a role the project no longer has
    std::vector<std::string> got;
    // The users have to be listed in the column order of want, as the results are compared by
    // position.
    for (const user::User* u : {none, &bob, &admin, &owner, &sup, &man, &tes, &ghost}) got.push_back(flags(p.GetPermissions(u)));
    EXPECT_EQ(got, want);
  }
}

// Owning a project and having a role in it are separate: alice owns this one but was never added
// as a member, so she has no role, while bob has a role and is no owner. A null user is accepted
// and is neither.
TEST(Project, RoleAndOwnership) {
  Project p = NewProject("Project", id::ActorID("alice"), "", visibility::Private);
  const user::User alice = named("alice"), bob = named("bob");
  p.AddMember(bob.ID(), RoleName("Tester"));
  EXPECT_EQ(p.GetRole(&bob)->Name, RoleName("Tester"));
  EXPECT_FALSE(p.GetRole(&alice));
  EXPECT_FALSE(p.GetRole(nullptr));
  EXPECT_TRUE(p.IsOwner(&alice));
  EXPECT_FALSE(p.IsOwner(&bob));
  EXPECT_FALSE(p.IsOwner(nullptr));
  // The owner may be an actor other than a user; alice does not own what belongs to "team".
  Project ofGroup = NewProject("Project", id::ActorID("team"), "", visibility::Private);
  EXPECT_FALSE(ofGroup.IsOwner(&alice));
}

TEST(Project, Memberships) {
  Project p = NewProject("Project", id::ActorID("o"), "", visibility::Public);
  const user::User bob = named("bob"), eve = named("eve");
  const Time longAgo = Time::FromCivil(2020, 1, 1, 0, 0, 0);

  p.AddMember(bob.ID(), RoleName("Tester"));
  // The date is moved back so that a kept date can be told from a new one. Without this, both
  // could be the present moment and the checks below would prove nothing.
  p.EditUserMembers().at(bob.ID()).MemberSince = longAgo;
  // Updating changes the role in place and keeps MemberSince, unlike the second AddMember further
  // down.
  ASSERT_TRUE(p.UpdateMember(bob, RoleName("Manager")));
  EXPECT_EQ(p.UserMembers().at(bob.ID()).Role, RoleName("Manager"));
  EXPECT_EQ(p.UserMembers().at(bob.ID()).MemberSince, longAgo);
  EXPECT_EQ(p.UserMembers().at(bob.ID()).User, bob.ID());

  p.AddMember(bob.ID(), RoleName("Owner"));  // a new membership, dated now
  EXPECT_EQ(p.UserMembers().at(bob.ID()).Role, RoleName("Owner"));
  EXPECT_GT(p.UserMembers().at(bob.ID()).MemberSince, longAgo);

  // Updating someone who is no member reports false and must not add them.
  EXPECT_FALSE(p.UpdateMember(eve, RoleName("Owner")));
  EXPECT_EQ(p.UserMembers().count(eve.ID()), 0u);

  p.RemoveMember(bob);
  // Removing someone who is no member has to pass without effect.
  p.RemoveMember(eve);
  EXPECT_TRUE(p.UserMembers().empty());
}

// kFlags walks the flags in the order of Fields, each once.
TEST(Permissions, FlagListFollowsTheFixedOrder) {
  // This local list hides the function named() within the test.
  std::vector<std::string> named;
  auto add = [&](std::string_view name, const bool&) { named.emplace_back(name); };
  const Permissions none;
  Permissions::Fields(none, add);
  // This has to stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(named.size(), kFlags.size());
  for (std::size_t i = 0; i < kFlags.size(); ++i) {
    Permissions p;
    // One flag is set at a time through its member pointer. For i = 2 the string has to be
    // "0010000000000000"; a pointer out of order or listed twice would put the '1' in another
    // place.
    p.*kFlags[i] = true;
    std::string want(kFlags.size(), '0');
    want[i] = '1';
    EXPECT_EQ(flags(p), want) << named[i];
  }
}

TEST(Permissions, CoversWhatItHolds) {
  const auto& roles = DefaultRoles();
  const Permissions owner = roles.at(RoleName("Owner")).Permissions;
  const Permissions manager = roles.at(RoleName("Manager")).Permissions;
  const Permissions tester = roles.at(RoleName("Tester")).Permissions;
  // This set holds one flag, and it is one the tester does not have. Holding something is thus not
  // enough: each wanted flag has to be among those held.
  Permissions membersOnly;
  membersOnly.EditMembers = true;
  struct Case { const char* what; Permissions held, wanted; bool want; };
  for (const auto& c : std::vector<Case>{
           {"all holds all", owner, owner, true},
           {"all holds less", owner, tester, true},
           {"a manager hands on a tester's", manager, tester, true},
           {"a manager lacks the settings", manager, owner, false},
           {"a tester lacks a manager's", tester, manager, false},
           {"nothing is always covered", Permissions{}, Permissions{}, true},
           {"one flag short", membersOnly, tester, false},
       }) {
    EXPECT_EQ(Covers(c.held, c.wanted), c.want) << c.what;
  }
}

// Only members count, and only through a role the project has.
TEST(Project, MembersWithAFlag) {
  Project p = NewProject("Project", id::ActorID("o"), "", visibility::Public);
  // The project is public and has an owner, but neither counts here as long as there are no
  // members.
  EXPECT_FALSE(p.HasMemberWith(&Permissions::DisplayProject));
  p.AddMember(id::ActorID("t"), RoleName("Tester"));
  EXPECT_TRUE(p.HasMemberWith(&Permissions::Execute));
  EXPECT_FALSE(p.HasMemberWith(&Permissions::EditPermissions));
  // The membership is stored although its role does not exist yet. It starts to count when the
  // role is added and stops when the role is erased, with the membership itself untouched, so the
  // role has to be looked up at each call.
  p.AddMember(id::ActorID("ghost"), RoleName("Gone"));
  p.EditRoles()[RoleName("Gone")] = Role{RoleName("Gone"), DefaultRoles().at(RoleName("Owner")).Permissions};
  EXPECT_TRUE(p.HasMemberWith(&Permissions::EditPermissions));
  p.EditRoles().erase(RoleName("Gone"));
  EXPECT_FALSE(p.HasMemberWith(&Permissions::EditPermissions));
}

TEST(Project, LabelsByExactName) {
  Project p;
  EXPECT_FALSE(p.GetLabelByName("bug"));
  // Names may repeat and differ in case. A search for "bug" passes over "Bug" and takes the first
  // exact match, "small", not "second".
  p.EditLabels() = {{"Bug", "big", "ff0000"}, {"bug", "small", "00ef00"}, {"bug", "second", "007bff"}};
  EXPECT_EQ(p.GetLabelByName("bug")->Description, "small");
  EXPECT_EQ(p.GetLabelByName("Bug")->Description, "big");
  EXPECT_FALSE(p.GetLabelByName("BUG"));
}

TEST(NewProject, TrimsStampsAndDrawsAToken) {
  // The creation date has whole seconds only, so it may lie up to a second away from the clock
  // reading. The margin of one second on either side keeps the two comparisons from failing by
  // chance.
  const Time before = Time::Now().Add(-platform::timeutil::kSecond);
  const Project p = NewProject("\t My Project \n", id::ActorID("o"), " text ", visibility::Internal);
  EXPECT_EQ(p.Name, "My Project");
  EXPECT_EQ(p.Description, "text");
  // The ID has to be built from the trimmed name, or the project could not be found under the name
  // it shows.
  EXPECT_EQ(p.ID(), id::ProjectID(id::ActorID("o"), "My Project"));
  EXPECT_EQ(p.CreationDate.Nanosecond(), 0);
  EXPECT_GE(p.CreationDate, before);
  EXPECT_LE(p.CreationDate, Time::Now().Add(platform::timeutil::kSecond));
  EXPECT_TRUE(p.Versions().empty() && p.Labels().empty() && p.UserMembers().empty() && p.Image.empty());
  EXPECT_EQ(p.Roles(), DefaultRoles());

  // A set drops duplicates, so twenty entries at the end mean that no token was drawn twice.
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const std::string t = NewProject("Project", id::ActorID("o"), "", visibility::Public).Token;
    EXPECT_THAT(t, testing::MatchesRegex("[0-9a-f]{32}"));
    tokens.insert(t);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

TEST(ProjectJSON, WrittenInFieldOrderWithSortedMaps) {
  Project p;
  p.Name = "P&Q";
  p.Visibility = visibility::Private;
  // The offset of 7200 seconds has to be kept in the text as +02:00, not converted to UTC.
  p.CreationDate = Time::FromCivil(2024, 5, 6, 7, 8, 9, 0, 7200);
  p.Owner = id::ActorID("o");
  p.Token = "t";
  // Map keys are sorted as text, which puts "v10" before "v2" because '1' comes before '2'.
  // Variants are a list and keep their order, b before a.
  p.EditVersions() = {{"v2", {"v2", {{"b"}, {"a"}}}}, {"v10", {"v10", {}}}};
  p.EditLabels() = {{"L", "", "ff0000"}};
  p.EditUserMembers() = {
      {id::ActorID("bob"), {id::ActorID("bob"), RoleName("Tester"), Time::FromCivil(2024, 1, 1, 0, 0, 0)}}};
  p.EditRoles() = {{RoleName("Tester"), DefaultRoles().at(RoleName("Tester"))}};
  EXPECT_EQ(
      jsonform::Write(p),
      R"({"Name":"P\u0026Q","Description":"","Image":"","Visibility":3,"CreationDate":"2024-05-06T07:08:09+02:00",)"
      R"("Owner":"o","Token":"t","Versions":{"v10":{"Name":"v10","Variants":[]},"v2":{"Name":"v2","Variants":[{"Name":"b"},{"Name":"a"}]}},)"
      R"("Labels":[{"Name":"L","Description":"","Color":"ff0000"}],)"
      R"("UserMembers":{"bob":{"User":"bob","Role":"Tester","MemberSince":"2024-01-01T00:00:00Z"}},)"
      R"("Roles":{"Tester":{"Name":"Tester","Permissions":{"DisplayProject":true,"Execute":true,)"
      R"("CreateCase":false,"EditCase":false,"DeleteCase":false,"DuplicateCase":false,"AssignCase":false,)"
      R"("CreateSequence":false,"EditSequence":false,"DeleteSequence":false,"DuplicateSequence":false,)"
      R"("AssignSequence":false,"EditMembers":false,"EditProject":false,"DeleteProject":false,"EditPermissions":false}}}})");
}

TEST(ProjectJSON, ReadsBackWhatWasWritten) {
  // The description has angle brackets so that characters a JSON writer may escape also make the
  // round trip.
  Project p = NewProject("Project", id::ActorID("o"), "<b>", visibility::Public);
  p.EditVersions()["1.0"] = Version{"1.0", {{"A"}, {"B"}}};
  p.EditLabels() = {{"L", "d", "ff0000"}};
  p.AddMember(id::ActorID("bob"), RoleName("Manager"));
  const std::string text = jsonform::Write(p);
  const auto back = jsonform::Read<Project>(text);
  // Writing the result again and comparing the texts covers all written fields at once.
  EXPECT_EQ(jsonform::Write(back), text);
  EXPECT_EQ(back.Roles(), p.Roles());
  EXPECT_EQ(back.UserMembers().at(id::ActorID("bob")).Role, RoleName("Manager"));
}

// A store's parts of one project that counts its reads; a read fails while
// failing is above zero, which each failure counts down.
struct CountedParts : PartsSource {
  std::map<std::string, Version> versions{{"1.0", Version{"1.0", {{"A"}}}}};
  std::vector<Label> labels{{"L", "d", "ff0000"}};
  // Members and roles come from a single read, so asking for either one counts as "access".
  Access access{{{id::ActorID("bob"), UserMembership{id::ActorID("bob"), RoleName("Tester"), {}}}},
                {{RoleName("Tester"), DefaultRoles().at(RoleName("Tester"))}}};
  // The read methods are const, so the counters have to be mutable.
  mutable std::map<std::string, int> reads;
  mutable int failing = 0;

  void read(const std::string& part) const {
    // Counting comes before failing, so a failed read is counted as well.
    ++reads[part];
    // The test for above zero comes first and keeps the counter from going negative. With failing
    // = 1 the first read throws and leaves 0, and the next one succeeds.
    if (failing > 0 && failing--) throw std::runtime_error("database is locked");
  }
  // The comma runs the counting, which may throw, before the member is copied into the result.
  std::map<std::string, Version> ReadVersions() const override { return read("versions"), versions; }
  std::vector<Label> ReadLabels() const override { return read("labels"), labels; }
  Access ReadAccess() const override { return read("access"), access; }
};

// The source is shared, so a test can still look at its counters after the project has taken it.
// Without a caller, the project knows nothing in advance about who is asking.
Project readInPart(const std::shared_ptr<CountedParts>& parts, std::optional<CallerAccess> caller = std::nullopt) {
  Project p = NewProject("Project", id::ActorID("o"), "", visibility::Private);
  p.EditLabels() = {{"dropped", "", ""}};  // held before: the read's parts replace it
  p.ReadPartsFrom(parts, std::move(caller));
  return p;
}

TEST(ProjectReadInPart, ReadsEachPartOnceWhenFirstAskedForSharedByItsCopies) {
  const auto parts = std::make_shared<CountedParts>();
  const Project p = readInPart(parts);
  EXPECT_EQ(p.Name, "Project");
  // Handing over the source must not read anything yet.
  EXPECT_TRUE(parts->reads.empty());

  // The copy is made before any part is read. The single count for each part at the end therefore
  // shows that a read through one object also serves the other.
  const Project copy = p;
  EXPECT_EQ(copy.Labels(), parts->labels);
  EXPECT_EQ(p.Labels(), parts->labels);
  EXPECT_EQ(p.Versions(), parts->versions);
  EXPECT_EQ(jsonform::Write(copy.UserMembers()), jsonform::Write(parts->access.UserMembers));
  EXPECT_EQ(p.Roles(), parts->access.Roles);
  EXPECT_EQ(jsonform::Write(copy), jsonform::Write(p));
  EXPECT_EQ(parts->reads, (std::map<std::string, int>{{"versions", 1}, {"labels", 1}, {"access", 1}}));
}

// A copy that changes a part changes its own; the others keep what was read.
TEST(ProjectReadInPart, ACopysChangeIsItsOwn) {
  const auto parts = std::make_shared<CountedParts>();
  const Project p = readInPart(parts);
  Project changed = p;
  // Editing starts from the part as read: one label from the source and one added make two.
  changed.EditLabels().push_back({"M", "", ""});
  changed.AddMember(id::ActorID("eve"), RoleName("Tester"));
  EXPECT_EQ(changed.Labels().size(), 2u);
  EXPECT_EQ(p.Labels(), parts->labels);
  EXPECT_TRUE(changed.UserMembers().contains(id::ActorID("eve")));
  EXPECT_FALSE(p.UserMembers().contains(id::ActorID("eve")));
  // A copy taken after the change still comes from p and sees the members as read.
  EXPECT_FALSE(Project(p).UserMembers().contains(id::ActorID("eve")));
  // No "versions" entry appears, as nothing asked for that part.
  EXPECT_EQ(parts->reads, (std::map<std::string, int>{{"labels", 1}, {"access", 1}}));
}

// What the read found of its caller answers for the caller alone, and
// only until the members or roles are changed; anyone else is looked up
// among the members.
TEST(ProjectReadInPart, AnswersForItsCallerWithoutReadingTheMembers) {
  const user::User bob = named("bob"), carl = named("carl"), eve = named("eve");
  const Role manager = DefaultRoles().at(RoleName("Manager"));
  // The source lists only bob as a member, so carl's manager role can come only from this record.
  const CallerAccess carlManages{carl.ID(), UserMembership{carl.ID(), manager.Name, {}}, manager};
  // An empty membership says that eve is known to be no member, which spares the read. Having no
  // record at all, as in the last row, does not.
  const CallerAccess eveOutside{eve.ID(), std::nullopt, std::nullopt};
  struct Row {
    const char* what;
    std::optional<CallerAccess> caller;
    const user::User* asked;
    std::string want;  // the flags
    bool member;
    int accessReads;
  };
  for (const auto& [what, caller, asked, want, member, accessReads] : std::vector<Row>{
           {"the caller's role", carlManages, &carl, kManager, true, 0},
           {"a caller who is no member", eveOutside, &eve, kNone, false, 0},
           {"another user than the caller", carlManages, &bob, kTester, true, 1},
           {"a visitor", carlManages, nullptr, kNone, false, 0},
           {"no caller read", std::nullopt, &carl, kNone, false, 1},
       }) {
    SCOPED_TRACE(what);
    // A new source for each row starts the counts at zero.
    const auto parts = std::make_shared<CountedParts>();
    const Project p = readInPart(parts, caller);
    EXPECT_EQ(flags(p.GetPermissions(asked)), want);
    EXPECT_EQ(p.IsMember(asked), member);
    EXPECT_EQ(p.GetRole(asked).has_value(), member);
    // Three questions were asked, yet at most one read may follow. Where none took place, the
    // lookup itself creates the entry with 0.
    EXPECT_EQ(parts->reads["access"], accessReads);
  }

  const auto parts = std::make_shared<CountedParts>();
  Project p = readInPart(parts, carlManages);
  // The removal has to discard the caller's record too, or carl would go on being answered as a
  // manager.
  p.RemoveMember(carl);  // carl was never among the members read
  EXPECT_FALSE(p.IsMember(&carl));
  EXPECT_EQ(flags(p.GetPermissions(&carl)), kNone);
  Project q = readInPart(parts, carlManages);
  // The erased role is not carl's. Changing the roles in any way ends the use of the record, and
  // carl is then not found among the members.
  q.EditRoles().erase(RoleName("Tester"));
  EXPECT_FALSE(q.GetRole(&carl));
}

TEST(ProjectReadInPart, AFailedReadIsTriedAgain) {
  const auto parts = std::make_shared<CountedParts>();
  // Only the first read fails; the failure must not be kept as the part's value.
  parts->failing = 1;
  const Project p = readInPart(parts);
  EXPECT_THROW((void)p.Labels(), std::runtime_error);
  EXPECT_EQ(p.Labels(), parts->labels);
  EXPECT_EQ(p.Labels(), parts->labels);
  // The two reads are the failed one and the successful one; the third request is answered from
  // what was kept.
  EXPECT_EQ(parts->reads["labels"], 2);
}

}  // namespace
}  // namespace vrn::domain::project
