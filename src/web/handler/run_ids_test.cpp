#include "web/handler/run_ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vrn::web::handler {
namespace {

using platform::http::Request;

const RunIDFor kLogin{"alice", true, 7, "Login"};

// The runID as the query carries it, URL-encoded, read as a comment's
// respectively as a run's.
std::optional<std::string> postedComment(const std::string& encoded) {
  return PostedRunID(Request("PUT", "/alice/Shop/testcases/Login/?runID=" + encoded));
}
std::optional<std::string> postedRun(const std::string& encoded) {
  return PostedSignedRunID(Request("GET", "/alice/Shop/testcases/Login/execute?runID=" + encoded));
}

struct Kind {
  std::string name;
  std::function<std::string()> make;
  std::function<std::optional<std::string>(const std::string&)> posted;
  std::size_t digits;
};
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k{{"a comment's", [] { return NewRunID(); }, postedComment, 32},
                                   {"a run's", [] { return NewSignedRunID(kLogin); }, postedRun, 64}};
  return k;
}

// Every new id is one that a post may carry, and none comes twice.
TEST(RunIDs, NewOnesAreAcceptedWhenPostedAndNeverTheSame) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    std::set<std::string> made;
    for (int i = 0; i < 100; ++i) {
      const std::string id = kind.make();
      EXPECT_EQ(kind.posted(id), id);
      made.insert(id);
    }
    EXPECT_EQ(made.size(), 100u);
  }
}

TEST(RunIDs, APostWithoutOneCarriesNoneAndAnyOtherFormIsRefused) {
  EXPECT_EQ(PostedRunID(Request("PUT", "/alice/Shop/testcases/Login/")), "");
  EXPECT_EQ(PostedSignedRunID(Request("GET", "/alice/Shop/testcases/Login/execute")), "");
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(kind.posted(""), "");
    const std::string good(kind.digits, 'a');
    // Too long, too short, upper case, no hex digit, a space, bytes that
    // are no ASCII, the form of the other kind: each as the query carries it.
    for (const std::string& bad : std::vector<std::string>{
             good + "0", good.substr(1), std::string(kind.digits, 'A'), good.substr(1) + "g", good.substr(1) + "%20",
             good.substr(2) + "%C3%A4", std::string(kind.digits == 32 ? 64 : 32, 'a')}) {
      SCOPED_TRACE(bad);
      EXPECT_EQ(kind.posted(bad), std::nullopt);
    }
  }
}

// A run id serves the user and the test it was made for, under the key that
// made it, and nothing else: not another user, kind, row or name, nor one
// changed digit.
TEST(RunIDs, AnIDServesOnlyWhatItWasMadeFor) {
  UseRunIDKey("the key of one database");
  const std::string id = NewSignedRunID(kLogin);
  EXPECT_TRUE(RunIDMadeFor(id, kLogin));
  struct Case {
    std::string name;
    RunIDFor f;
  };
  for (const auto& [name, f] : std::vector<Case>{
           {"another user", {"bob", true, 7, "Login"}},
           {"a visitor", {"", true, 7, "Login"}},
           {"a sequence of the row", {"alice", false, 7, "Login"}},
           {"another row", {"alice", true, 8, "Login"}},
           {"another name", {"alice", true, 7, "Sign in"}},
           {"fields moved between user and name", {"Login", true, 7, "alice"}},
       }) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RunIDMadeFor(id, f));
  }
  for (const std::size_t at : {std::size_t{0}, id.size() / 2, id.size() - 1}) {
    std::string changed = id;
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_FALSE(RunIDMadeFor(changed, kLogin)) << at;
  }
  EXPECT_FALSE(RunIDMadeFor(id.substr(2), kLogin));
  EXPECT_FALSE(RunIDMadeFor("", kLogin));

  UseRunIDKey("the key of another database");
  EXPECT_FALSE(RunIDMadeFor(id, kLogin));
  UseRunIDKey("the key of one database");
  EXPECT_TRUE(RunIDMadeFor(id, kLogin));
}

}  // namespace
}  // namespace vrn::web::handler
