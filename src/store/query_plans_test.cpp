// What the database plans for the statements inside the schema's triggers,
// which run with the writes that fire them: each searches its tables by a
// key. (The statements of the pages and writes themselves are checked
// through the route table, in web/routing's query_plans_test.)

#include "store/query_plans.h"

#include <gtest/gtest.h>

#include "store/test_database.h"

namespace vrn::store {
namespace {

TEST(QueryPlans, TheCheckTellsScansFromSearches) {
  TestDatabase db;
  struct Row {
    std::string sql;
    std::vector<std::string> scans;
  };
  for (const Row& row : std::vector<Row>{
           {"SELECT * FROM comment WHERE author_id = ?", {"SCAN comment"}},
           {"SELECT c.id FROM test_cases c JOIN comment m ON m.author_id = c.name", {"SCAN c", "SEARCH m USING AUTOMATIC COVERING INDEX (author_id=?)"}},
           {"SELECT id FROM test_cases WHERE project_id = ? AND name = ?", {}},
           {"SELECT * FROM system_settings", {}},
           {"SELECT * FROM system_settings s WHERE s.global_message <> ''", {}},
           {"SELECT n FROM (SELECT COUNT(*) AS n FROM test_cases WHERE project_id = ?) t", {}},
           {"SELECT 1", {}},
           {"SELECT name FROM test_cases WHERE id IN (SELECT value FROM json_each(?))", {}},
           {"SELECT * FROM (SELECT done, COUNT(*) FROM todo_items GROUP BY done) t", {"SCAN todo_items"}},
           {"SELECT test_id, COUNT(*) FROM comment GROUP BY is_case, test_id",
            {"SCAN comment USING COVERING INDEX comment_test"}},
           {"UPDATE todo_items SET done = 1 WHERE author_id = ?", {"SCAN todo_items"}},
       }) {
    SCOPED_TRACE(row.sql);
    EXPECT_EQ(TableScans(db.Engine(), row.sql), row.scans);
  }
}

TEST(QueryPlans, EveryTriggerSearchesByKey) {
  TestDatabase db;
  const auto statements = TriggerStatements(db.Engine());
  ASSERT_FALSE(statements.empty());
  for (const TriggerStatement& s : statements) {
    SCOPED_TRACE(s.trigger + ": " + s.sql);
    EXPECT_EQ(TableScans(db.Engine(), s.sql), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vrn::store
