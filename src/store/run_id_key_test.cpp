#include "store/run_id_key.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "store/test_database.h"

namespace vrn::store {
namespace {

// The first start on a database stores its candidate; every later start,
// also one that opens the file anew as another process does, keeps that
// key and drops its own candidate. An empty candidate stores nothing.
TEST(RunIDKeyTest, TheFirstKeyStoredStaysTheKey) {
  TestDatabase db;
  const RunIDKeySQL keys(db.Engine());
  EXPECT_THROW(keys.Keep(""), std::exception);
  EXPECT_EQ(keys.Keep("first"), "first");
  EXPECT_EQ(keys.Keep("second"), "first");

  platform::mapper::Engine restarted(db.Dir() / "data" / "vrn.db");
  EXPECT_EQ(RunIDKeySQL(restarted).Keep("third"), "first");
  EXPECT_EQ(db.Engine().Query("SELECT COUNT(*) AS n FROM run_id_key")[0].Int("n"), 1);
}

}  // namespace
}  // namespace vrn::store
