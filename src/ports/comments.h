#pragma once
// What the web may ask of the comment store (store::CommentsSQL meets both
// interfaces). Comments belong to a test case or a test sequence; every
// operation on a test comes in both forms.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"

namespace vrn::ports {

class CommentAdder {
 public:
  virtual ~CommentAdder() = default;
  // Stores the comment on the test's newest version and fills in its id,
  // test, version, author and stamps; NotFound when the test is gone.
  // runID names the writing of the comment ("": none said): one that
  // stored a comment on the test already stores nothing, and c takes that
  // comment's stored fields. Whether c was stored now.
  virtual bool InsertComment(domain::comment::Comment& c, const domain::test::Case& test,
                             const domain::user::User& author, std::string_view runID) const = 0;
  virtual bool InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                             const domain::user::User& author, std::string_view runID) const = 0;
};

class Comments {
 public:
  virtual ~Comments() = default;
  virtual void DeleteCommentsForTest(const domain::test::Case& test) const = 0;
  virtual void DeleteCommentsForTest(const domain::test::Sequence& test) const = 0;
  // With its author and the author's role in the project.
  virtual std::optional<domain::comment::Comment> GetComment(int64_t id,
                                                             const domain::project::Project& project) const = 0;
  // Each with author, role and requester (nullptr: a visitor).
  virtual std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Case& test,
                                                                   const domain::project::Project& project,
                                                                   const domain::user::User* requester) const = 0;
  virtual std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Sequence& test,
                                                                   const domain::project::Project& project,
                                                                   const domain::user::User* requester) const = 0;
  virtual bool InsertComment(domain::comment::Comment& c, const domain::test::Case& test,
                             const domain::user::User& author, std::string_view runID) const = 0;
  virtual bool InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                             const domain::user::User& author, std::string_view runID) const = 0;
  // NotFound when the comment is gone.
  virtual void UpdateComment(domain::comment::Comment& c) const = 0;
};

}  // namespace vrn::ports
