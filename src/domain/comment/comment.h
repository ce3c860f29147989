#pragma once
// A comment on a test case or sequence. The first ten fields are stored; the
// author, the author's role and the requester are filled in on reading.

#include "domain/project/project.h"
#include "domain/user/user.h"
#include "platform/timeutil/time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrn::domain::comment {

// What the comments of one test (a case or a sequence, of all its versions)
// hold at most together: their number, and the bytes of their texts. Its
// page shows them all, so these bound what a page reads and renders of
// comments; a write that would go beyond either is refused.
inline constexpr int kMaxCommentsPerTest = 1000;
inline constexpr std::size_t kMaxCommentBytesPerTest = std::size_t{512} << 10;

struct Comment {
  int64_t Id = 0;
  platform::timeutil::Time CreatedAt;
  platform::timeutil::Time UpdatedAt;
  platform::timeutil::Time DeletedAt;  // set: the comment is deleted and no longer read
  int64_t TestId = 0;                  // row id of the case or sequence
  std::string AuthorId;                // the author's user name
  std::string Text;
  int TestVersionNr = 0;  // the test's newest version when the comment was written
  bool IsCase = false;
  bool IsEdit = false;  // the author changed the text since writing it
  std::optional<user::User> Author;
  std::optional<project::Role> AuthorRole;  // when the author is a member
  std::optional<user::User> Requester;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Id", s.Id);
    v("CreatedAt", s.CreatedAt);
    v("UpdatedAt", s.UpdatedAt);
    v("DeletedAt", s.DeletedAt);
    v("TestId", s.TestId);
    v("AuthorId", s.AuthorId);
    v("Text", s.Text);
    v("TestVersionNr", s.TestVersionNr);
    v("IsCase", s.IsCase);
    v("IsEdit", s.IsEdit);
    v("Author", s.Author);
    v("AuthorRole", s.AuthorRole);
    v("Requester", s.Requester);
  }
};

}  // namespace vrn::domain::comment
