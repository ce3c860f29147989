// Adding members through the real route table over a real database.

#include "web/handler/creation/members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/handlertest/access/access.h"

namespace vrn::web::handler::creation {
namespace {

using handlertest::access::AccessSite;
using handlertest::access::pathOf;
using platform::http::Result;

// New members, each with the role at its place; a list that cannot be
// added whole adds no one.
TEST(Members, AddedWholeOrNotAtAll) {
  AccessSite site_;
  const auto shop = site_.addProject("Shop");
  // Decoded, the body is members=["nora","una"] and roles=["Tester","Guest","x"]. The role x has
  // no name at its place, so it is not looked up, though the project has no such role.
  const Result r = site_.form("mia", "PUT", pathOf(shop) + "/members/add",
                              "members=%5B%22nora%22%2C%22una%22%5D&roles=%5B%22Tester%22%2C%22Guest%22%2C%22x%22%5D");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(site_.roleOf(shop, "nora"), "Tester");
  EXPECT_EQ(site_.roleOf(shop, "una"), "Guest");
  // Two empty lists succeed: zero roles are not fewer than zero names, and the loop has nothing to
  // add.
  EXPECT_EQ(site_.form("mia", "PUT", pathOf(shop) + "/members/add", "members=%5B%5D&roles=%5B%5D").status, 200);

  // A second project is needed because nora and una are members of the first by now, which would
  // be a fault of its own in the bodies below.
  const auto other = site_.addProject("Other");
  const auto send = [&](const std::string& body) {
    return site_.form("mia", "PUT", pathOf(other) + "/members/add", body);
  };
  // Several bodies put nora, who could be added, before the faulty entry. With nora and theo, nora
  // is already added to the project in hand when theo is refused, so the row covers a refusal
  // halfway through the list.
  site_.expectRefusals(
      other,
      {
          {"a member already", "members=%5B%22nora%22%2C%22theo%22%5D&roles=%5B%22Guest%22%2C%22Guest%22%5D", 400,
           "failed membership"},
          {"a name twice", "members=%5B%22nora%22%2C%22nora%22%5D&roles=%5B%22Guest%22%2C%22Guest%22%5D", 400,
           "failed membership"},
          {"the owner", "members=%5B%22olivia%22%5D&roles=%5B%22Guest%22%5D", 400, "failed membership"},
          {"a user who does not exist", "members=%5B%22nora%22%2C%22zoe%22%5D&roles=%5B%22Guest%22%2C%22Guest%22%5D",
           400, "failed membership"},
          {"fewer roles than names", "members=%5B%22nora%22%2C%22una%22%5D&roles=%5B%22Guest%22%5D", 400,
           "failed membership"},
          {"a role the project lacks", "members=%5B%22nora%22%5D&roles=%5B%22Boss%22%5D", 400, "failed membership"},
          {"an empty roles field", "members=%5B%5D&roles=", 400, "failed membership"},
          {"a bare name", "members=nora&roles=%5B%22Guest%22%5D", 400, "failed membership"},
      },
      send);
}

}  // namespace
}  // namespace vrn::web::handler::creation
