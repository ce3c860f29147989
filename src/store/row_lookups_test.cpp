/*
 * Checks the lookups of owners, users, projects, labels, versions and variants against a small set
 * of rows that SetUp inserts before each test. Names match exactly, case included. Two ways of
 * missing are told apart: some calls return an empty optional or leave the name out of the result,
 * others throw an Error whose full text is compared. Order matters too, so the rows are inserted
 * in an order that differs from that of their names where a test depends on it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "store/errors.h"
#include "store/label_rows.h"
#include "store/owner_rows.h"
#include "store/project_rows.h"
#include "store/sut_version_rows.h"
#include "store/test_database.h"

namespace vrn::store {
namespace {

namespace mapper = platform::mapper;

// alice (a user) owns Shop with the labels ui and db and the SUT version
// v1 with the variants linux and mac; team is a group; "" is an owner too.
class RowLookupsTest : public testing::Test {
 protected:
  // Owners come first because users and groups reuse the owner's id, and projects refer to it.
  // Both alice and team own a project called Shop, so a lookup that ignored the owner could return
  // the wrong one. The label ui is inserted before db, which makes id order and name order differ.
  void SetUp() override {
    alice_ = insert("INSERT INTO owners (name) VALUES ('alice')");
    insert("INSERT INTO users (id, name) VALUES (?, 'alice')", {alice_});
    team_ = insert("INSERT INTO owners (name) VALUES ('team')");
    insert("INSERT INTO groups (id, name) VALUES (?, 'team')", {team_});
    empty_ = insert("INSERT INTO owners (name) VALUES ('')");
    shop_ = insert("INSERT INTO projects (owner_id, name) VALUES (?, 'Shop')", {alice_});
    insert("INSERT INTO projects (owner_id, name) VALUES (?, 'Shop')", {team_});
    ui_ = insert("INSERT INTO project_labels (project_id, name) VALUES (?, 'ui')", {shop_});
    dbLabel_ = insert("INSERT INTO project_labels (project_id, name) VALUES (?, 'db')", {shop_});
    v1_ = insert("INSERT INTO project_versions (project_id, name) VALUES (?, 'v1')", {shop_});
    linux_ = insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'linux')", {v1_});
    mac_ = insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'mac')", {v1_});
  }
  // Returns the id the database gave the new row. For users and groups the id is passed in, so
  // SetUp ignores the result.
  int64_t insert(const std::string& sql, const mapper::Args& args = {}) { return e().Exec(sql, args).lastInsertID; }
  mapper::Engine& e() { return db_.Engine(); }
  // Returns the message of the Error that f throws, or "" if it throws nothing, so a call that
  // wrongly succeeds fails the comparison with the expected text. Exceptions of other types pass
  // through and fail the test.
  static std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& err) {
      return err.what();
    }
    return "";
  }

  TestDatabase db_;
  // Filled by SetUp. GoogleTest builds a new fixture for each test, so no ids or rows held here
  // carry over from one test to the next.
  int64_t alice_ = 0, team_ = 0, empty_ = 0, shop_ = 0, ui_ = 0, dbLabel_ = 0, v1_ = 0, linux_ = 0, mac_ = 0;
};

TEST_F(RowLookupsTest, OwnersAndUsersByExactName) {
  EXPECT_EQ(getOwnerRowID(e(), "alice"), alice_);
  EXPECT_EQ(getOwnerRowID(e(), "team"), team_);  // groups are owners too
  EXPECT_EQ(getOwnerRowID(e(), ""), empty_);
  EXPECT_EQ(getOwnerRowID(e(), "Alice"), std::nullopt);
  EXPECT_EQ(getOwnerRowByID(e(), team_), "team");
  EXPECT_EQ(lookupUserRowIDForUser(e(), "alice"), alice_);
  ASSERT_TRUE(getUserByID(e(), alice_));
  EXPECT_EQ(getUserByID(e(), alice_)->Name, "alice");
  // team has an owner row but no users row, so its id is found as an owner and not as a user.
  EXPECT_FALSE(getUserByID(e(), team_));

  std::vector<std::string> names;
  for (const auto& row : listOwnerRows(e())) names.push_back(row.Name);
  // Sorted by name: the empty name was inserted last and still comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"", "alice", "team"}));

  struct Case {
    std::function<void()> call;
    std::string want;
  };
  // A quote inside a name is escaped in the message, so a"b appears as "a\"b". The group team gets
  // the same "no user" message as bob, who does not exist at all.
  for (const auto& [call, want] : std::vector<Case>{
           {[&] { lookupOwnerRowID(e(), "bob"); }, "no owner with name \"bob\""},
           {[&] { lookupOwnerRowID(e(), "a\"b"); }, "no owner with name \"a\\\"b\""},
           {[&] { getOwnerRowByID(e(), 42); }, "no owner with the id 42"},
           {[&] { lookupUserRowIDForUser(e(), "team"); }, "no user with name \"team\""},
           {[&] { lookupUserRowIDForUser(e(), "bob"); }, "no user with name \"bob\""},
       }) {
    EXPECT_EQ(failure(call), want);
  }
}

TEST_F(RowLookupsTest, ProjectsByOwnerAndName) {
  EXPECT_EQ(getProjectRowID(e(), "alice", "Shop"), shop_);
  EXPECT_EQ(lookupProjectRowID(e(), domain::id::ProjectID(domain::id::ActorID("alice"), "Shop")), shop_);
  EXPECT_NE(getProjectRowID(e(), "team", "Shop"), shop_);
  // No match here is an empty optional, whereas lookupProjectRowID below throws for a missing
  // project.
  EXPECT_EQ(getProjectRowID(e(), "alice", "shop"), std::nullopt);
  EXPECT_EQ(getProjectRowID(e(), "alice", ""), std::nullopt);
  ASSERT_TRUE(getProjectRowByID(e(), shop_));
  EXPECT_EQ(getProjectRowByID(e(), shop_)->OwnerId, alice_);
  EXPECT_FALSE(getProjectRowByID(e(), 0));

  EXPECT_EQ(failure([&] { lookupProjectRowID(e(), "alice", "Blog"); }), "no project with name \"Blog\"");
  // An unknown owner is an error, not a missing project.
  EXPECT_EQ(failure([&] { getProjectRowID(e(), "bob", "Shop"); }), "no owner with name \"bob\"");
}

TEST_F(RowLookupsTest, LabelsVersionsAndVariantsByName) {
  // Of the four names asked for, gone is left out and the repeated db counts once. The result
  // follows the order of insertion, ui before db, not that of the request or the alphabet.
  EXPECT_EQ(lookupProjectLabelRowIDs(e(), shop_, {"db", "gone", "ui", "db"}), (std::vector<int64_t>{ui_, dbLabel_}));
  EXPECT_TRUE(lookupProjectLabelRowIDs(e(), shop_, {}).empty());
  // SetUp gives labels to shop_ alone, so ui is not found under another project id.
  EXPECT_TRUE(lookupProjectLabelRowIDs(e(), shop_ + 1, {"ui"}).empty());

  EXPECT_EQ(lookupSUTVersionRowID(e(), shop_, "v1"), v1_);
  EXPECT_EQ(failure([&] { lookupSUTVersionRowID(e(), shop_, "v2"); }), "no version with name \"v2\"");
  // As with labels, the unknown windows is skipped without an error and mac, asked for twice,
  // comes back once; linux is first although it was asked for after mac.
  EXPECT_EQ(lookupSUTVariantRows(e(), v1_, {"mac", "windows", "linux", "mac"}),
            (std::vector<sutVariantRow>{{linux_, v1_, "linux"}, {mac_, v1_, "mac"}}));
  ASSERT_TRUE(getSUTVersionRowByID(e(), v1_));
  EXPECT_EQ(getSUTVersionRowByID(e(), v1_)->ProjectID, shop_);

  const auto versions = listSUTVersions(e(), shop_);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions.at("v1").Variants, (std::vector<domain::project::Variant>{{"linux"}, {"mac"}}));
  std::vector<std::string> labels;
  for (const auto& l : listProjectLabels(e(), shop_)) labels.push_back(l.Name);
  // The full list is sorted by name, db before ui, the reverse of what the lookup by names
  // returned above.
  EXPECT_EQ(labels, (std::vector<std::string>{"db", "ui"}));
}

}  // namespace
}  // namespace vrn::store
