#include "platform/mapper/naming.h"

#include <gtest/gtest.h>

namespace vrn::platform::mapper {
namespace {

TEST(SnakeName, FollowsTheNamingRule) {
  struct Case {
    const char* name;
    const char* want;
  };
  for (const auto& [name, want] : std::vector<Case>{
           {"Id", "id"},
           {"ID", "id"},
           {"IsEdit", "is_edit"},
           {"ProjectRowId", "project_row_id"},
           {"SUTVersion", "sut_version"},
           {"TestCaseVersionID", "test_case_version_id"},
           {"GlobalMessageExpirationDateUnix", "global_message_expiration_date_unix"},
           {"SystemSettings", "system_settings"},
           {"Comment", "comment"},
           {"Variant2", "variant2"},
           // Runs of capitals split before the capital that starts a word.
           {"SUTVariant", "sut_variant"},
           {"HTMLPage", "html_page"},
           {"TodoItemIndex", "todo_item_index"},
           {"ProjectID", "project_id"},
           // Capitals at the end stay together; a digit after two capitals splits them.
           {"UserID", "user_id"},
           {"AB2", "a_b2"},
           {"lowercase", "lowercase"},
           {"", ""},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SnakeName(name), want);
  }
}

}  // namespace
}  // namespace vrn::platform::mapper
