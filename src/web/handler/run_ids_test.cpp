#include "web/handler/run_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vrn::web::handler {
namespace {

using platform::http::Request;

// The runID as the query carries it, URL-encoded.
std::optional<std::string> posted(const std::string& encoded) {
  return PostedRunID(Request("GET", "/alice/Shop/testcases/Login/execute?runID=" + encoded));
}

// Every new id is one that a post may carry, and none comes twice.
TEST(RunIDs, NewOnesAreAcceptedWhenPostedAndNeverTheSame) {
  std::set<std::string> made;
  for (int i = 0; i < 100; ++i) {
    const std::string id = NewRunID();
    EXPECT_EQ(posted(id), id);
    made.insert(id);
  }
  EXPECT_EQ(made.size(), 100u);
}

TEST(RunIDs, APostWithoutOneCarriesNoneAndAnyOtherFormIsRefused) {
  EXPECT_EQ(PostedRunID(Request("GET", "/alice/Shop/testcases/Login/execute")), "");
  EXPECT_EQ(posted(""), "");
  const std::string good(32, 'a');
  // Too long, too short, upper case, no hex digit, a space, bytes that are
  // no ASCII: each as the query carries it.
  for (const std::string& bad : std::vector<std::string>{good + "0", good.substr(1), std::string(32, 'A'),
                                                         good.substr(1) + "g", good.substr(1) + "%20",
                                                         good.substr(2) + "%C3%A4"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(posted(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace vrn::web::handler
