/*
 * Pins down the JSON form of a Comment, including field order, escaped markup and null for absent
 * records, and checks that it can be read back.
 */
#include "domain/comment/comment.h"

#include <gtest/gtest.h>

#include "platform/jsonform/jsonform.h"

namespace vrn::domain::comment {
namespace {

namespace jsonform = platform::jsonform;
using platform::timeutil::Time;

TEST(CommentJSON, AbsentRecordsAreNull) {
  Comment c;
  c.Id = 3;
  // UpdatedAt and DeletedAt stay unset and are written as the zero time, not as null.
  c.CreatedAt = Time::FromCivil(2024, 6, 1, 12, 0, 0);
  c.TestId = 9;
  c.AuthorId = "bob";
  c.Text = "a <i>b</i>";
  c.TestVersionNr = 2;
  c.IsCase = true;
  const std::string text = jsonform::Write(c);
  EXPECT_EQ(text,
            R"({"Id":3,"CreatedAt":"2024-06-01T12:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z",)"
            R"("DeletedAt":"0001-01-01T00:00:00Z","TestId":9,"AuthorId":"bob","Text":"a \u003ci\u003eb\u003c/i\u003e",)"
            R"("TestVersionNr":2,"IsCase":true,"IsEdit":false,"Author":null,"AuthorRole":null,"Requester":null})");
  // Writing the record that was read compares all the written fields at once.
  EXPECT_EQ(jsonform::Write(jsonform::Read<Comment>(text)), text);

  c.Author = user::User{};
  c.Author->Name = "bob";
  c.AuthorRole = project::DefaultRoles().at(project::RoleName("Tester"));
  const Comment back = jsonform::Read<Comment>(jsonform::Write(c));
  // Stops the test here if either is absent, as the lines below dereference both.
  ASSERT_TRUE(back.Author && back.AuthorRole);
  EXPECT_EQ(back.Author->Name, "bob");
  EXPECT_EQ(*back.AuthorRole, *c.AuthorRole);
  EXPECT_FALSE(back.Requester);
}

}  // namespace
}  // namespace vrn::domain::comment
