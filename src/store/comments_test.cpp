#include "store/comments.h"

#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"
#include "store/cases.h"
#include "store/errors.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::comment::Comment;
using domain::id::ActorID;
using domain::id::ProjectID;
using domain::project::Project;
using domain::project::Role;
using domain::project::RoleName;
using domain::test::Case;
using domain::test::Sequence;
using domain::user::User;
using platform::timeutil::Time;

// alice owns Shop, where bob is a Tester and carol holds a role the project
// does not know; dave is no member. Shop has the case Login (versions 3, 2,
// 1) and the sequence Smoke (version 1), which share a row id.
class CommentsTest : public testing::Test {
 protected:
  void SetUp() override {
    const int64_t alice = world_.User("alice");
    world_.User("bob");
    world_.User("carol");
    world_.User("dave");
    const int64_t shop = world_.Project(alice, "Shop");
    world_.Project(world_.User("erin"), "Shop");

    shop_.Name = "Shop";
    shop_.Owner = ActorID("alice");
    shop_.EditRoles()[RoleName("Tester")] = Role{RoleName("Tester"), {}};
    shop_.EditUserMembers()[ActorID("bob")] = {ActorID("bob"), RoleName("Tester"), {}};
    shop_.EditUserMembers()[ActorID("carol")] = {ActorID("carol"), RoleName("Boss"), {}};
    erinsShop_.Name = "Shop";
    erinsShop_.Owner = ActorID("erin");

    login_.Name = "Login";
    login_.Project = shop_.ID();
    for (int nr = 3; nr >= 1; --nr) login_.TestCaseVersions.push_back(caseVersion(nr));
    cases_.Add(login_);
    smoke_.Id =
        db_.Engine().Exec("INSERT INTO test_sequences (project_id, name) VALUES (?, 'Smoke')", {shop}).lastInsertID;
    smoke_.Name = "Smoke";
    smoke_.Project = shop_.ID();
    smoke_.SequenceVersions.emplace_back().VersionNr = 1;
    ASSERT_EQ(smoke_.Id, login_.Id);
  }

  static domain::test::CaseVersion caseVersion(int nr) {
    domain::test::CaseVersion v;
    v.VersionNr = nr;
    return v;
  }
  static User user(const std::string& name) {
    User u;
    u.Name = name;
    return u;
  }
  Comment insert(const std::string& text, const Case& test, const std::string& author) {
    Comment c;
    c.Text = text;
    comments_.InsertComment(c, test, user(author), "");
    return c;
  }
  Comment insert(const std::string& text, const Sequence& test, const std::string& author) {
    Comment c;
    c.Text = text;
    comments_.InsertComment(c, test, user(author), "");
    return c;
  }
  static std::vector<std::string> texts(const std::vector<Comment>& comments) {
    std::vector<std::string> out;
    for (const auto& c : comments) out.push_back(c.Text);
    return out;
  }

  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  CommentsSQL comments_{db_.Engine()};
  Project shop_, erinsShop_;
  Case login_;
  Sequence smoke_;
};

// A comment sent twice by one writing (a double click) is stored once, and
// the second send gets the comment as the first stored it.
TEST_F(CommentsTest, OneWritingStoresOneComment) {
  Comment first;
  first.Text = "first";
  ASSERT_TRUE(comments_.InsertComment(first, login_, user("bob"), "writing-1"));
  struct Case {
    std::string name;
    bool onSequence;
    std::string runID;
    bool stored;
  };
  for (const auto& [name, onSequence, runID, stored] : std::vector<Case>{
           {"sent again", false, "writing-1", false},
           {"another writing", false, "writing-2", true},
           {"no writing named", false, "", true},
           {"again no writing named", false, "", true},
           {"the same writing on the sequence of the same row id", true, "writing-1", true},
       }) {
    SCOPED_TRACE(name);
    const int64_t before = world_.Count("comment");
    Comment c;
    c.Text = "again";
    const bool got = onSequence ? comments_.InsertComment(c, smoke_, user("carol"), runID)
                                : comments_.InsertComment(c, login_, user("carol"), runID);
    EXPECT_EQ(got, stored);
    EXPECT_EQ(world_.Count("comment"), before + (stored ? 1 : 0));
    if (!stored) {
      EXPECT_EQ(c.Id, first.Id);
      EXPECT_EQ(c.Text, "first");
      EXPECT_EQ(c.AuthorId, "bob");
      EXPECT_EQ(c.CreatedAt, first.CreatedAt);
    }
  }
}

TEST_F(CommentsTest, CommentsOfATestComeBackWithAuthorsAndRoles) {
  const Time before = Time::NowRoundedToSecond();
  const Comment first = insert("first", login_, "bob");
  EXPECT_GT(first.Id, 0);
  EXPECT_EQ(first.TestId, login_.Id);
  EXPECT_EQ(first.TestVersionNr, 3);
  EXPECT_TRUE(first.IsCase);
  EXPECT_EQ(first.AuthorId, "bob");
  EXPECT_GE(first.CreatedAt, before);
  EXPECT_EQ(first.UpdatedAt, first.CreatedAt);
  insert("second", login_, "carol");
  insert("third", login_, "dave");
  insert("on the sequence", smoke_, "bob");

  const User requester = user("alice");
  const auto got = comments_.GetCommentsForTest(login_, shop_, &requester);
  ASSERT_EQ(texts(got), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(got[0].Id, first.Id);
  EXPECT_EQ(got[0].CreatedAt, first.CreatedAt);
  EXPECT_EQ(got[0].TestVersionNr, 3);
  ASSERT_TRUE(got[0].Author);
  EXPECT_EQ(got[0].Author->DisplayName, "BOB");
  EXPECT_EQ(got[0].AuthorRole, (Role{RoleName("Tester"), {}}));
  EXPECT_EQ(got[1].AuthorRole, std::nullopt);  // a role the project lacks
  EXPECT_EQ(got[2].AuthorRole, std::nullopt);  // no member
  for (const auto& c : got) {
    ASSERT_TRUE(c.Requester);
    EXPECT_EQ(c.Requester->Name, "alice");
  }
  const auto ofSequence = comments_.GetCommentsForTest(smoke_, shop_, nullptr);
  EXPECT_EQ(texts(ofSequence), (std::vector<std::string>{"on the sequence"}));
  EXPECT_FALSE(ofSequence[0].IsCase);
  EXPECT_EQ(ofSequence[0].TestVersionNr, 1);
  EXPECT_EQ(ofSequence[0].Requester, std::nullopt);
}

TEST_F(CommentsTest, ATestWithoutVersionsTakesNoComment) {
  Case noVersions = login_;
  noVersions.TestCaseVersions.clear();
  Sequence noSequenceVersions = smoke_;
  noSequenceVersions.SequenceVersions.clear();
  for (const auto& [what, add, message] : std::vector<std::tuple<const char*, std::function<void()>, std::string>>{
           {"case", [&] { insert("x", noVersions, "bob"); }, "the test case \"Login\" has no version to comment on"},
           {"sequence", [&] { insert("x", noSequenceVersions, "bob"); },
            "the test sequence \"Smoke\" has no version to comment on"},
       }) {
    SCOPED_TRACE(what);
    try {
      add();
      ADD_FAILURE() << "stored";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  EXPECT_EQ(world_.Count("comment"), 0);
}

TEST_F(CommentsTest, ACommentIsFoundOnlyWithinItsProject) {
  const Comment c = insert("hello", login_, "bob");
  const auto got = comments_.GetComment(c.Id, shop_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Text, "hello");
  EXPECT_EQ(got->TestId, login_.Id);
  EXPECT_EQ(got->Author->Name, "bob");
  EXPECT_EQ(got->AuthorRole, (Role{RoleName("Tester"), {}}));

  EXPECT_EQ(comments_.GetComment(c.Id, erinsShop_), std::nullopt);
  EXPECT_EQ(comments_.GetComment(c.Id + 1, shop_), std::nullopt);
  Project mall = shop_;
  mall.Name = "Mall";
  EXPECT_THROW(comments_.GetComment(c.Id, mall), Error);

  // The author's account is gone: the comment stays, with an empty author.
  db_.Engine().Exec("UPDATE comment SET author_id = 'ghost'");
  const auto orphan = comments_.GetComment(c.Id, shop_);
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->Author->Name, "");
  EXPECT_EQ(orphan->AuthorRole, std::nullopt);
}

TEST_F(CommentsTest, AnUpdateWritesTextAndEditFlagOfAStoredComment) {
  const Comment stored = insert("draft", login_, "bob");
  db_.Engine().Exec("UPDATE comment SET updated_at = '2001-01-01 00:00:00', created_at = '2001-01-01 00:00:00'");
  Comment c = *comments_.GetComment(stored.Id, shop_);
  c.Text = "final";
  c.IsEdit = true;
  c.TestVersionNr = 9;  // not the edit's business
  comments_.UpdateComment(c);

  const auto got = comments_.GetComment(stored.Id, shop_);
  EXPECT_EQ(got->Text, "final");
  EXPECT_TRUE(got->IsEdit);
  EXPECT_EQ(got->TestVersionNr, 3);
  EXPECT_EQ(got->CreatedAt, *Time::ParseDateTime("2001-01-01 00:00:00"));
  EXPECT_GT(got->UpdatedAt, *Time::ParseDateTime("2001-01-01 00:00:00"));
  EXPECT_EQ(got->UpdatedAt, c.UpdatedAt);

  const Comment onSequence = insert("other", smoke_, "bob");
  Comment unknown = c;
  unknown.Id = onSequence.Id + 1;
  Comment otherTest = c;  // the id of a comment, but not on this test
  otherTest.Id = onSequence.Id;
  Comment deleted = c;  // marked deleted: no read or write reaches it
  db_.Engine().Exec("UPDATE comment SET deleted_at = '2020-01-01 00:00:00' WHERE id = ?", {c.Id});
  EXPECT_EQ(comments_.GetComment(c.Id, shop_), std::nullopt);
  for (Comment* missing : {&unknown, &otherTest, &deleted}) {
    SCOPED_TRACE(missing->Id);
    missing->Text = "overwritten";
    try {
      comments_.UpdateComment(*missing);
      ADD_FAILURE() << "updated";
    } catch (const failure::Failure& e) {
      EXPECT_EQ(e.kind(), failure::Kind::NotFound);
      EXPECT_EQ(e.what(), "no comment with the id " + std::to_string(missing->Id));
    }
  }
  EXPECT_EQ(comments_.GetCommentsForTest(smoke_, shop_, nullptr).front().Text, "other");
}

TEST_F(CommentsTest, AnUpdateWithAnEmptyTextKeepsTheStoredText) {
  const Comment stored = insert("keep me", login_, "bob");
  Comment c = *comments_.GetComment(stored.Id, shop_);
  c.Text = "";
  c.IsEdit = true;
  comments_.UpdateComment(c);

  const auto got = comments_.GetComment(stored.Id, shop_);
  EXPECT_EQ(got->Text, "keep me");
  EXPECT_TRUE(got->IsEdit);
}

TEST_F(CommentsTest, DeletingTheCommentsOfATestKeepsThoseOfOthers) {
  insert("a", login_, "bob");
  insert("b", login_, "carol");
  insert("on the sequence", smoke_, "bob");
  Case logout;
  logout.Name = "Logout";
  logout.Project = shop_.ID();
  logout.TestCaseVersions.push_back(caseVersion(1));
  cases_.Add(logout);
  insert("on logout", logout, "bob");

  comments_.DeleteCommentsForTest(login_);
  EXPECT_TRUE(comments_.GetCommentsForTest(login_, shop_, nullptr).empty());
  EXPECT_EQ(world_.Count("comment", "test_id = ? AND is_case = 1", {login_.Id}), 0);  // no row is left behind
  EXPECT_EQ(texts(comments_.GetCommentsForTest(smoke_, shop_, nullptr)), (std::vector<std::string>{"on the sequence"}));
  EXPECT_EQ(texts(comments_.GetCommentsForTest(logout, shop_, nullptr)), (std::vector<std::string>{"on logout"}));
}

}  // namespace
}  // namespace vrn::store
