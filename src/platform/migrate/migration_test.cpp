#include "platform/migrate/migration.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vrn::platform::migrate {
namespace {

using Statements = std::vector<std::string>;

TEST(Parse, SplitsSectionsIntoStatements) {
  const Migration m = Parse("1_init.sql", R"(-- a comment before anything
-- +migrate Up
-- the owners
CREATE TABLE owners (
  id INTEGER PRIMARY KEY,
  name TEXT
);
INSERT INTO owners (name) VALUES ('a;b');

-- +migrate StatementBegin
CREATE TRIGGER t AFTER DELETE ON owners BEGIN
  DELETE FROM x WHERE id = OLD.id;
  DELETE FROM y WHERE id = OLD.id;
END;
-- +migrate StatementEnd
-- +migrate Down
DROP TABLE owners;
)");
  EXPECT_EQ(m.id, "1_init.sql");
  EXPECT_TRUE(m.upInTransaction);
  ASSERT_EQ(m.up.size(), 3u);
  EXPECT_EQ(m.up[0], "CREATE TABLE owners (\n  id INTEGER PRIMARY KEY,\n  name TEXT\n);");
  EXPECT_EQ(m.up[1], "INSERT INTO owners (name) VALUES ('a;b');");
  EXPECT_EQ(m.up[2],
            "CREATE TRIGGER t AFTER DELETE ON owners BEGIN\n  DELETE FROM x WHERE id = OLD.id;\n"
            "  DELETE FROM y WHERE id = OLD.id;\nEND;");
  EXPECT_EQ(m.down, Statements{"DROP TABLE owners;"});
}

TEST(Parse, ReadsTheNoTransactionOptionAndWindowsLineEnds) {
  const Migration m = Parse("2.sql", "-- +migrate Up notransaction\r\nPRAGMA x = 1;\r\n");
  EXPECT_FALSE(m.upInTransaction);
  EXPECT_EQ(m.up, Statements{"PRAGMA x = 1;"});
}

TEST(Parse, RefusesFilesItCannotRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const auto& [text, error] : std::vector<Case>{
           {"CREATE TABLE a (id INTEGER);\n", "SQL before the first Up or Down marker"},
           {"-- only a comment\n", "no Up or Down marker"},
           {"-- +migrate Up\nCREATE TABLE a (id INTEGER)\n", "without a closing semicolon"},
           {"-- +migrate Up\n-- +migrate StatementBegin\nCREATE TRIGGER t;\n", "StatementBegin without StatementEnd"},
           {"-- +migrate Up\n-- +migrate StatementEnd\n", "StatementEnd without StatementBegin"},
           {"-- +migrate Sideways\n", "unknown command Sideways"},
           {"-- +migrate Up quickly\n", "unknown option quickly"},
       }) {
    SCOPED_TRACE(text);
    try {
      Parse("3_bad.sql", text);
      ADD_FAILURE() << "parsed";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("3_bad.sql"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
  }
}

TEST(Before, OrdersByLeadingNumberThenText) {
  std::vector<std::string> names{"b.sql", "10_a.sql", "2_b.sql", "1_c.sql", "a.sql", "02_a.sql",
                                 "99999999999999999999999_z.sql", "100000000000000000000000_y.sql"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return Before(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"1_c.sql", "02_a.sql", "2_b.sql", "10_a.sql",
                                             "99999999999999999999999_z.sql", "100000000000000000000000_y.sql",
                                             "a.sql", "b.sql"}));
}

}  // namespace
}  // namespace vrn::platform::migrate
