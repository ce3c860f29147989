/*
 * Runs the comment store against a test database and checks what it stores, reads, refuses and
 * deletes. SetUp builds one project with a case and a sequence, and the tests write through the
 * insert helpers or, to get past the limits, through fill, which goes straight to the table. Many
 * tests walk a table of rows, in which a row may prepare the data, perform one write and state the
 * outcome. The expected totals and limits are checked by reading the tables with SQL, not through
 * the store alone. The migration test at the end uses a database of its own.
 */
#include "store/comments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "failure/failure.h"
#include "platform/migrate/migration.h"
#include "platform/migrate/runner.h"
#include "platform/testutil/testutil.h"
#include "store/cases.h"
#include "store/comment_row.h"
#include "store/errors.h"
#include "store/projects.h"
#include "store/test_database.h"
#include "store/test_world.h"

namespace vrn::store {
namespace {

using domain::comment::Comment;
using domain::comment::kMaxCommentBytesPerTest;
using domain::comment::kMaxCommentsPerTest;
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
  // Two projects are named Shop, one of alice and one of erin, so a lookup by the name alone would
  // mix them up. The roles and members exist only in shop_, the object handed to the store, and
  // not in rows written here.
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
    // Boss is not among the roles added to shop_, so carol is a member whose role cannot be
    // resolved.
    shop_.EditUserMembers()[ActorID("carol")] = {ActorID("carol"), RoleName("Boss"), {}};
    erinsShop_.Name = "Shop";
    erinsShop_.Owner = ActorID("erin");

    login_.Name = "Login";
    login_.Project = shop_.ID();
    // Newest version first: 3, 2, 1. A new comment is expected to land on version 3.
    for (int nr = 3; nr >= 1; --nr) login_.TestCaseVersions.push_back(caseVersion(nr));
    cases_.Add(login_);
    // The sequence goes in by plain SQL, as the first row of its table, just as Login is the first
    // case. That is how the two come to have the same row id.
    smoke_.Id =
        db_.Engine().Exec("INSERT INTO test_sequences (project_id, name) VALUES (?, 'Smoke')", {shop}).lastInsertID;
    smoke_.Name = "Smoke";
    smoke_.Project = shop_.ID();
    smoke_.SequenceVersions.emplace_back().VersionNr = 1;
    // Several tests prove that case and sequence are kept apart only because the ids are equal. A
    // fatal failure here keeps the test body from running on a setup that would prove nothing.
    ASSERT_EQ(smoke_.Id, login_.Id);
  }

  static domain::test::CaseVersion caseVersion(int nr) {
    domain::test::CaseVersion v;
    v.VersionNr = nr;
    return v;
  }
  // Sets only the name, so a display name that shows up in a read comment must have come from the
  // database.
  static User user(const std::string& name) {
    User u;
    u.Name = name;
    return u;
  }
  // Stores without naming a writing, so equal texts sent in a row are stored as separate comments.
  // The returned comment carries the id, version and stamps that the store filled in.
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
  // n comments of bob on the case (or the sequence) with the row id, each of
  // the text, written straight into the table as a database of an older
  // release may hold them: the limits of the store do not apply.
  void fill(int n, const std::string& text, bool isCase = true) {
    // The recursive query counts i from 1 to n and inserts one row for each. Its first row does
    // not depend on n, so n must be at least 1: a call with 0 would still insert one. The row id
    // is Login's in both cases, which works for the sequence because Smoke shares it.
    db_.Engine().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO comment (test_id, author_id, text, test_version_nr, is_case) SELECT ?, 'bob', ?, 1, ? FROM n",
        {n, login_.Id, text, isCase});
  }
  // The failure of what f throws; Internal "" when it throws none.
  static failure::Failure failureOf(const std::function<void()>& f) {
    // Only a failure::Failure is turned into a result. An exception of another type passes through
    // to the caller.
    try {
      f();
    } catch (const failure::Failure& e) {
      return e;
    }
    return failure::Failure(failure::Kind::Internal, "");
  }

  // The members are built in the order declared, so the database must stay first: the world and
  // both stores take its engine.
  TestDatabase db_;
  TestWorld world_{db_.Engine()};
  CasesSQL cases_{db_.Engine()};
  CommentsSQL comments_{db_.Engine()};
  Project shop_, erinsShop_;
  Case login_;
  Sequence smoke_;
};

// A comment sent twice by one writing (a double click) is stored once, and
// the second send gets the comment as the first stored it; the writing of
// another author is refused, so that nobody is answered with a comment that
// someone else wrote in place of his own.
TEST_F(CommentsTest, OneWritingStoresOneComment) {
  Comment first;
  first.Text = "first";
  ASSERT_TRUE(comments_.InsertComment(first, login_, user("bob"), "writing-1"));
  enum Outcome { kStored, kAnsweredAsFirst, kRefused };
  // Hides the domain's Case within this test; login_ keeps its type from the fixture.
  struct Case {
    std::string name;
    std::string author;
    bool onSequence;
    std::string runID;
    Outcome outcome;
  };
  // The rows run in order on the same database and their comments add up. The writing "writing-1"
  // is known on Login from the start, stored by bob, so the result of a row depends on author,
  // test and writing together: carol is refused with it on the case, but may use it on the
  // sequence.
  for (const auto& [name, author, onSequence, runID, outcome] : std::vector<Case>{
           {"sent again", "bob", false, "writing-1", kAnsweredAsFirst},
           {"another author's writing", "carol", false, "writing-1", kRefused},
           {"another writing", "carol", false, "writing-2", kStored},
           {"no writing named", "carol", false, "", kStored},
           {"again no writing named", "carol", false, "", kStored},
           {"the same writing on the sequence of the same row id", "carol", true, "writing-1", kStored},
       }) {
    SCOPED_TRACE(name);
    // Counted anew for each row, since earlier rows may have added a comment.
    const int64_t before = world_.Count("comment");
    Comment c;
    c.Text = "again";
    const auto insert = [&] {
      return onSequence ? comments_.InsertComment(c, smoke_, user(author), runID)
                        : comments_.InsertComment(c, login_, user(author), runID);
    };
    if (outcome == kRefused) {
      try {
        insert();
        ADD_FAILURE() << "stored";
      } catch (const failure::Failure& f) {
        EXPECT_EQ(f.kind(), failure::Kind::Invalid);
        EXPECT_EQ(f.subject(), failure::Subject::Comment);
      }
      EXPECT_EQ(world_.Count("comment"), before);
      continue;
    }
    // The return value tells a stored comment from a repeated one: "sent again" must give false
    // and leave the count as it was.
    EXPECT_EQ(insert(), outcome == kStored);
    EXPECT_EQ(world_.Count("comment"), before + (outcome == kStored ? 1 : 0));
    if (outcome == kAnsweredAsFirst) {
      EXPECT_EQ(c.Id, first.Id);
      // The text sent was "again"; getting "first" shows that c was overwritten with the stored
      // fields.
      EXPECT_EQ(c.Text, "first");
      EXPECT_EQ(c.AuthorId, "bob");
      EXPECT_EQ(c.CreatedAt, first.CreatedAt);
    }
  }
}

// Covers one author of each sort: bob with a known role, carol with an unknown one and dave
// without membership. The last two still get their comments shown, just with no role. The comment
// on the sequence must stay out of the case's list although the row ids match.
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
  // The insert was given only the name "bob", so this display name is read from the stored user.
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
  // A copy of Login that keeps its row id and loses only its versions, so the missing version is
  // the one reason for the error.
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

  // The id exists, but under alice's project. The answer is the same as for an id that was never
  // used, while the unknown project below throws.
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
  // Both stamps are moved far into the past, so the refreshed update stamp is clearly later
  // without waiting for the clock, and a creation stamp that was touched by mistake would show.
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
  // The caller's object gets the new stamp too, so it matches the row without another read.
  EXPECT_EQ(got->UpdatedAt, c.UpdatedAt);

  const Comment onSequence = insert("other", smoke_, "bob");
  Comment unknown = c;
  // The sequence's comment is the newest, so the id after it is free.
  unknown.Id = onSequence.Id + 1;
  Comment otherTest = c;  // the id of a comment, but not on this test
  // Login and Smoke share a row id, so c's test id fits this comment as well. Only the kind
  // differs, and an update that matched on id and test id alone would overwrite the sequence's
  // comment.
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
  // A failure alone would not prove that nothing was written, so the comment aimed at by otherTest
  // is read back.
  EXPECT_EQ(comments_.GetCommentsForTest(smoke_, shop_, nullptr).front().Text, "other");
}

TEST_F(CommentsTest, AnUpdateWithAnEmptyTextKeepsTheStoredText) {
  const Comment stored = insert("keep me", login_, "bob");
  Comment c = *comments_.GetComment(stored.Id, shop_);
  c.Text = "";
  // The edit flag changes along with the empty text, which shows that the update is carried out
  // and only the text is left alone.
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
  // Logout has the same kind as Login but another row id, while Smoke has the same row id but
  // another kind. A deletion that looked at just one of the two would take too much.
  Case logout;
  logout.Name = "Logout";
  logout.Project = shop_.ID();
  logout.TestCaseVersions.push_back(caseVersion(1));
  cases_.Add(logout);
  insert("on logout", logout, "bob");

  comments_.DeleteCommentsForTest(login_);
  EXPECT_TRUE(comments_.GetCommentsForTest(login_, shop_, nullptr).empty());
  // An empty read is not enough here, since rows marked deleted are not read either. The count
  // shows that the rows themselves are gone.
  EXPECT_EQ(world_.Count("comment", "test_id = ? AND is_case = 1", {login_.Id}), 0);  // no row is left behind
  EXPECT_EQ(texts(comments_.GetCommentsForTest(smoke_, shop_, nullptr)), (std::vector<std::string>{"on the sequence"}));
  EXPECT_EQ(texts(comments_.GetCommentsForTest(logout, shop_, nullptr)), (std::vector<std::string>{"on logout"}));
}

// A test takes comments up to its limits, the number of them and the bytes
// of their texts; beyond, a new comment or a longer text is refused as Full,
// naming the limit, and nothing is stored. The limits are each test's own.
TEST_F(CommentsTest, ATestTakesCommentsUpToItsLimits) {
  const std::string count = std::to_string(kMaxCommentsPerTest) + " comments";
  // Written out rather than built from the constant, so a change of the byte limit must be made
  // here as well.
  const std::string bytes = "512 KiB (524288 bytes) of comment text";
  struct Row {
    std::string name;
    std::function<void()> before;  // what the test holds
    std::function<void()> write;
    std::string refused;  // the limit named, "" stored
  };
  // Shared by the two steps of the edit rows: before stores the comment and write looks it up by
  // this id, so before must run first.
  Comment edited;
  for (const Row& row : std::vector<Row>{
           {"one comment below the number", [&] { fill(kMaxCommentsPerTest - 1, "x"); },
            [&] { insert("last", login_, "carol"); }, ""},
           {"at the number", [&] { fill(kMaxCommentsPerTest, "x"); }, [&] { insert("one more", login_, "carol"); },
            count},
           {"at the number, an empty text", [&] { fill(kMaxCommentsPerTest, "x"); },
            [&] { insert("", login_, "carol"); }, count},
           {"at the number of the case, on the sequence of its row id", [&] { fill(kMaxCommentsPerTest, "x"); },
            [&] { insert("elsewhere", smoke_, "carol"); }, ""},
           {"to the last byte", [&] { fill(16, std::string(kMaxCommentBytesPerTest / 16 - 1, 'b')); },
            [&] { insert(std::string(16, 'c'), login_, "carol"); }, ""},
           {"a byte beyond", [&] { fill(16, std::string(kMaxCommentBytesPerTest / 16 - 1, 'b')); },
            [&] { insert(std::string(17, 'c'), login_, "carol"); }, bytes},
           {"bytes counted, not characters",
            [&] { fill(16, std::string(kMaxCommentBytesPerTest / 16 - 1, 'b')); },
            [&] { insert("\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", login_, "carol"); }, bytes},
           {"an edit that grows a text beyond",
            [&] {
              // 15 texts of 32768 bytes and the 5 of "short" make 491525. The edit swaps those 5
              // bytes for 32769, which gives 524289, one too many.
              fill(15, std::string(kMaxCommentBytesPerTest / 16, 'b'));
              edited = insert("short", login_, "carol");
            },
            [&] {
              Comment c = *comments_.GetComment(edited.Id, shop_);
              c.Text = std::string(kMaxCommentBytesPerTest / 16 + 1, 'e');
              comments_.UpdateComment(c);
            },
            bytes},
           {"an edit that grows a text to the last byte",
            [&] {
              // The same start, but the new text has 32768 bytes and the total is exactly 524288.
              // The old 5 bytes must be taken off first, or the sum would be 524293 and the edit
              // refused.
              fill(15, std::string(kMaxCommentBytesPerTest / 16, 'b'));
              edited = insert("short", login_, "carol");
            },
            [&] {
              Comment c = *comments_.GetComment(edited.Id, shop_);
              c.Text = std::string(kMaxCommentBytesPerTest / 16, 'e');
              comments_.UpdateComment(c);
            },
            ""},
           {"an edit that shortens a text of a test beyond its limits",
            [&] {
              // 1001 comments of 1024 bytes are beyond both limits. After the edit the test still
              // holds 1001 comments and 1024007 bytes, and yet it succeeds: a text that gets
              // shorter is not held to the limits.
              fill(kMaxCommentsPerTest + 1, std::string(kMaxCommentBytesPerTest / 512, 'b'));
              edited = insert("", smoke_, "carol");  // a comment of bob's is edited below
              // The filled comments were written before the one on the sequence, so the smallest
              // id is one of bob's on Login.
              edited.Id = db_.Engine().Query("SELECT MIN(id) AS id FROM comment")[0].Int("id");
            },
            [&] {
              Comment c = *comments_.GetComment(edited.Id, shop_);
              c.Text = "shorter";
              comments_.UpdateComment(c);
            },
            ""},
       }) {
    SCOPED_TRACE(row.name);
    // Plain SQL, not the store. The totals must follow this deletion too, or the rows above would
    // count against the limits of the next one.
    db_.Engine().Exec("DELETE FROM comment");
    row.before();
    const auto snapshot = [&] {
      // Puts the count, ids and texts into one string, so a changed text is noticed even when the
      // number of comments stays the same. Without IFNULL an empty table would turn the whole
      // string into NULL.
      return db_.Engine().Query("SELECT COUNT(*) || ':' || IFNULL(group_concat(id || text), '') AS s FROM comment")[0]
          .Text("s");
    };
    const std::string stored = snapshot();
    const failure::Failure f = failureOf(row.write);
    if (row.refused.empty()) {
      EXPECT_EQ(f.kind(), failure::Kind::Internal) << f.what();
      continue;
    }
    EXPECT_EQ(f.kind(), failure::Kind::Full) << f.what();
    EXPECT_EQ(f.subject(), failure::Subject::Comment);
    EXPECT_EQ(f.names(), std::vector<std::string>{row.refused});
    EXPECT_EQ(snapshot(), stored);
  }
}

// A comment sent again by its writing is answered with the stored one, also
// when the test took its last comment meanwhile.
TEST_F(CommentsTest, AFullTestAnswersACommentSentAgain) {
  fill(kMaxCommentsPerTest - 1, "x");
  Comment first;
  first.Text = "the last";
  ASSERT_TRUE(comments_.InsertComment(first, login_, user("carol"), "writing-1"));
  Comment again;
  again.Text = "the last";
  // The test now holds 1000 comments, so this passes only if the store looks for the writing
  // before it checks the limits.
  EXPECT_FALSE(comments_.InsertComment(again, login_, user("carol"), "writing-1"));
  EXPECT_EQ(again.Id, first.Id);
  Comment other;
  EXPECT_EQ(failureOf([&] { comments_.InsertComment(other, login_, user("carol"), "writing-2"); }).kind(),
            failure::Kind::Full);
}

// Of two comments sent at once on a test with room for one, one is stored
// and the other refused.
TEST_F(CommentsTest, TwoCommentsAtOnceDoNotPassTheLimitTogether) {
  // A race need not show in a single run, so it is tried several times, each from 999 comments.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    db_.Engine().Exec("DELETE FROM comment");
    fill(kMaxCommentsPerTest - 1, "x");
    std::atomic<int> ready = 0, stored = 0, full = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i) {
      // Takes i by value, as the loop goes on changing it while the thread runs. The rest is taken
      // by reference and outlives the threads, which are joined within the round. Each writer
      // waits for the other, so that both inserts start close together.
      writers.emplace_back([&, i] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        Comment c;
        c.Text = "at once " + std::to_string(i);
        const failure::Failure f = failureOf([&] { comments_.InsertComment(c, login_, user("carol"), ""); });
        (f.kind() == failure::Kind::Full ? full : stored) += 1;
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(full, 1);
    // A failure of a kind other than Full would be counted as stored above; the number of rows
    // shows that the insert really happened.
    EXPECT_EQ(world_.Count("comment"), kMaxCommentsPerTest);
  }
}

// What the database keeps of each test's comments follows every write of
// them: new ones, edited texts, the deletion of a test's comments and of the
// test itself.
TEST_F(CommentsTest, TheTotalsFollowEveryWrite) {
  // One entry per test, as kind:test:comments:bytes. Both queries sort their rows the same way, so
  // the two strings can be compared directly.
  const auto totals = [&] {
    return db_.Engine().Query(
        "SELECT group_concat(is_case || ':' || test_id || ':' || comments || ':' || bytes, ' ') AS t "
        "FROM (SELECT * FROM comment_totals ORDER BY is_case, test_id)")[0].Text("t");
  };
  const auto recomputed = [&] {
    return db_.Engine().Query(
        "SELECT group_concat(is_case || ':' || test_id || ':' || n || ':' || b, ' ') AS t FROM (SELECT is_case, "
        "test_id, COUNT(*) AS n, SUM(LENGTH(CAST(text AS BLOB))) AS b FROM comment GROUP BY is_case, test_id "
        "ORDER BY is_case, test_id)")[0].Text("t");
  };
  Case logout;
  logout.Name = "Logout";
  logout.Project = shop_.ID();
  logout.TestCaseVersions.push_back(caseVersion(1));
  cases_.Add(logout);
  Comment edited;
  for (const auto& [what, write] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"new comments",
            [&] {
              edited = insert("first", login_, "bob");
              insert("\u00e4", login_, "carol");
              insert("on the sequence", smoke_, "bob");
              insert("on logout", logout, "bob");
            }},
           {"an edit", [&] {
              Comment c = *comments_.GetComment(edited.Id, shop_);
              c.Text = "the first, longer";
              comments_.UpdateComment(c);
            }},
           {"an edit to the empty text", [&] {
              Comment c = *comments_.GetComment(edited.Id, shop_);
              c.Text = "";
              comments_.UpdateComment(c);
            }},
           {"the comments of a test deleted", [&] { comments_.DeleteCommentsForTest(smoke_); }},
           {"a test deleted", [&] { cases_.Delete(logout); }},
       }) {
    SCOPED_TRACE(what);
    write();
    // Compared after each step, so the trace names the write that the totals missed.
    EXPECT_EQ(totals(), recomputed());
  }
  EXPECT_EQ(totals(), std::to_string(1) + ":" + std::to_string(login_.Id) + ":2:19");
  // The comments of a deleted project's tests go with them, and their totals too.
  ProjectsSQL(db_.Engine()).Delete(shop_.ID());
  EXPECT_EQ(world_.Count("comment"), 0);
  EXPECT_EQ(world_.Count("comment_totals"), 0);
}

// A test that got more comments than its limits allow before they held
// shows the newest that fit, in the order written.
TEST_F(CommentsTest, AReadTakesTheNewestCommentsWithinTheLimits) {
  struct Row {
    std::string name;
    std::function<void()> fill;
    std::size_t read;
    std::string first;  // the text of the oldest comment read
  };
  // In the bytes row the large texts have 174762 bytes each. "newest" and two of them make 349530;
  // the third would bring it to 524292, 4 over the limit, so three comments are read. "oldest"
  // would still fit but is not read: reading ends at the first comment that does not fit. For the
  // same reason the single oversized text leaves nothing, not even the "old" before it.
  for (const Row& row : std::vector<Row>{
           {"more than the number",
            [&] {
              fill(5, "old");
              fill(kMaxCommentsPerTest, "new");
            },
            static_cast<std::size_t>(kMaxCommentsPerTest), "new"},
           {"more than the bytes",
            [&] {
              fill(1, "oldest");
              fill(3, std::string(kMaxCommentBytesPerTest / 3, 'a'));
              fill(1, "newest");
            },
            3, std::string(kMaxCommentBytesPerTest / 3, 'a')},
           {"a text beyond the bytes alone",
            [&] {
              fill(1, "old");
              fill(1, std::string(kMaxCommentBytesPerTest + 1, 'a'));
            },
            0, ""},
       }) {
    SCOPED_TRACE(row.name);
    db_.Engine().Exec("DELETE FROM comment");
    row.fill();
    const auto got = comments_.GetCommentsForTest(login_, shop_, nullptr);
    ASSERT_EQ(got.size(), row.read);
    // front and back need at least one comment.
    if (got.empty()) continue;
    EXPECT_EQ(got.front().Text, row.first);
    // The newest comment comes last, so what the limits cut off is the old end.
    EXPECT_EQ(got.back().Id, db_.Engine().Query("SELECT MAX(id) AS id FROM comment")[0].Int("id"));
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const Comment& a, const Comment& b) { return a.Id < b.Id; }));
  }
}

// People appear in comments by name: no comment holds a copy of a
// biography, of its author or of whoever reads it.
TEST_F(CommentsTest, CommentsHoldNoBiographies) {
  // Biographies could come in from two places, the stored users and the requester object passed
  // in, so both get one.
  db_.Engine().Exec("UPDATE users SET biography = 'A long story'");
  const Comment c = insert("hello", login_, "bob");
  User requester = user("alice");
  requester.Biography = "Another story";
  for (const auto& got :
       {comments_.GetCommentsForTest(login_, shop_, &requester).front(), *comments_.GetComment(c.Id, shop_)}) {
    ASSERT_TRUE(got.Author);
    EXPECT_EQ(got.Author->DisplayName, "BOB");
    EXPECT_EQ(got.Author->Biography, "");
    // GetComment takes no requester, so only the comment from the list is sure to have one.
    if (got.Requester) {
      EXPECT_EQ(got.Requester->Name, "alice");
      EXPECT_EQ(got.Requester->Biography, "");
    }
  }
}

// The totals of the comments that a database holds when it is migrated.
TEST(CommentTotals, TheMigrationCountsTheCommentsStoredBefore) {
  namespace fs = std::filesystem;
  // Declared before the engine, so it is destroyed after it and the folder is removed once the
  // database is closed.
  platform::testutil::TempDir dir;
  platform::mapper::Engine e(dir.Path() / "vrn.db");
  const fs::path folder = dir.Path() / "migrations";
  fs::create_directories(folder);
  const fs::path shipped = platform::testutil::SourceDir() / "migrations" / "sqlite3";
  for (const auto& f : fs::directory_iterator(shipped)) {
    const std::string name = f.path().filename().string();
    // Leaves out the migration under test and later ones, to get a database as it was before the
    // totals existed.
    if (platform::migrate::Before(name, "11_lookups_by_key.sql")) fs::copy_file(f.path(), folder / name);
  }
  platform::migrate::Apply(e, folder);
  // The comment table comes from the mapper, not from the migrations. It must exist and hold its
  // rows before the last migration is applied, as those rows are what it has to count.
  e.Sync(commentTable());
  e.Exec("INSERT INTO comment (test_id, is_case, text) VALUES (7, 1, 'ab'), (7, 1, '\u00e4'), (7, 0, 'c'), "
         "(8, 1, NULL)");
  fs::copy_file(shipped / "11_lookups_by_key.sql", folder / "11_lookups_by_key.sql");
  platform::migrate::Apply(e, folder);
  EXPECT_EQ(e.Query("SELECT group_concat(is_case || ':' || test_id || ':' || comments || ':' || bytes, ' ') AS t "
                    "FROM (SELECT * FROM comment_totals ORDER BY is_case, test_id)")[0]
                .Text("t"),
            "0:7:1:1 1:7:2:4 1:8:1:0");
}

}  // namespace
}  // namespace vrn::store
