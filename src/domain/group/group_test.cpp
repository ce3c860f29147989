/*
 * Pins what a newly built group holds and how a group is written to JSON and read back.
 */
#include "domain/group/group.h"

#include <gtest/gtest.h>

#include "platform/jsonform/jsonform.h"

namespace vrn::domain::group {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

TEST(NewGroup, TrimsAndStamps) {
  user::User member;
  member.Name = "bob";
  const Group g = NewGroup(" Testers ", "\tthe team ", visibility::Internal, {{"bob", member}});
  EXPECT_EQ(g.Name, "Testers");
  EXPECT_EQ(g.ID(), id::ActorID("Testers"));
  EXPECT_EQ(g.Description, "the team");
  EXPECT_EQ(g.Visibility, visibility::Internal);
  EXPECT_EQ(g.Members.at("bob").Name, "bob");
  // Rounding leaves no fraction, and a zero time would mean no stamp was set.
  EXPECT_EQ(g.CreationDate.Nanosecond(), 0);
  EXPECT_FALSE(g.CreationDate.IsZero());
}

TEST(GroupJSON, WrittenAndReadBack) {
  Group g;
  g.Name = "Team";
  g.Visibility = visibility::Public;
  // The last argument is the zone offset in seconds: -3600 shows as -01:00 below.
  g.CreationDate = Time::FromCivil(2022, 2, 2, 2, 2, 2, 0, -3600);
  // Inserted as z, then a; the map sorts its keys, so a is written first.
  g.Members["z"].Name = "z";
  g.Members["a"].Name = "a";
  const std::string text = jsonform::Write(g);
  EXPECT_EQ(text.substr(0, 58), R"({"Name":"Team","Description":"","Visibility":1,"Members":{)");
  EXPECT_LT(text.find(R"("a":{"DisplayName")"), text.find(R"("z":{"DisplayName")"));
  EXPECT_NE(text.find(R"("CreationDate":"2022-02-02T02:02:02-01:00"})"), std::string::npos);
  EXPECT_EQ(jsonform::Write(jsonform::Read<Group>(text)), text);
  // The key is found in another letter case and 3 reads as Private; the word "private" is refused.
  EXPECT_EQ(jsonform::Read<Group>(R"({"visibility":3})").Visibility, visibility::Private);
  EXPECT_THROW((void)jsonform::Read<Group>(R"({"Visibility":"private"})"), jsonform::Error);
}

}  // namespace
}  // namespace vrn::domain::group
