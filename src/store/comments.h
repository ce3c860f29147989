#pragma once
// CommentsSQL: the comments that users write on test cases and sequences,
// in the mapper-made table "comment". A comment belongs to its test by the
// test's row id and kind, so a case and a sequence with the same row id
// never share comments. Reads fill in the author and the author's role in
// the project; rows marked deleted are never read.
//
// The commented test is the Case or Sequence record the stores read, whose
// Id is its row id.
//
// The comments of one test hold at most domain::comment's
// kMaxCommentsPerTest comments of kMaxCommentBytesPerTest bytes of text
// together: a new comment or a longer text beyond either is the failure
// Full (subject Comment, its name the limit: "1000 comments"), and nothing
// is stored. The check runs in the write's transaction, against the totals
// that the database keeps with every write of a comment, so that two writes
// at once cannot pass it together. Reads take no more than the limits
// either: of a test that got more comments before the limits held, the
// newest that fit.
//
// People appear in comments by name: the authors and the requester come
// without their biographies.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/mapper/engine.h"
#include "ports/comments.h"

namespace vrn::store {

class CommentsSQL : public ports::CommentAdder, public ports::Comments {
 public:
  explicit CommentsSQL(platform::mapper::Engine& engine) : e_(&engine) {}

  // Removes every comment of the test.
  void DeleteCommentsForTest(const domain::test::Case& test) const override;
  void DeleteCommentsForTest(const domain::test::Sequence& test) const override;

  // The comment with that id on a case or sequence of the project, with its
  // author (an empty User when the author's row is gone) and the author's
  // role in the project; nullopt when there is none, also when the id
  // belongs to another project's comment. An unknown project is an Error.
  std::optional<domain::comment::Comment> GetComment(int64_t id,
                                                     const domain::project::Project& project) const override;

  // Every comment of the test, of all its versions, in the order written
  // (within the limits, see above), each with author, role and the
  // requester (nullptr: nobody signed in).
  std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Case& test,
                                                           const domain::project::Project& project,
                                                           const domain::user::User* requester) const override;
  std::vector<domain::comment::Comment> GetCommentsForTest(const domain::test::Sequence& test,
                                                           const domain::project::Project& project,
                                                           const domain::user::User* requester) const override;

  // Stores c on the test's newest version, written by author: c's text and
  // edit flag as given; the test, the version number, the author's name, the
  // id and the stamps are filled into c. A test without versions is an Error.
  // runID names the writing of the comment ("": none said): a comment that
  // it wrote on the test already is not stored again, and c takes that
  // comment's stored fields. Whether c was stored now. Full when the test
  // holds as many comments, or as much text, as it may.
  bool InsertComment(domain::comment::Comment& c, const domain::test::Case& test, const domain::user::User& author,
                     std::string_view runID) const override;
  bool InsertComment(domain::comment::Comment& c, const domain::test::Sequence& test,
                     const domain::user::User& author, std::string_view runID) const override;

  // Writes c's text and edit flag to the comment of c's id on c's test (as
  // GetComment filled them), refreshing its update stamp; an empty text
  // keeps the stored one. A comment that is not there is the NotFound failure
  // "no comment with the id %d"; a longer text that the test's comments
  // cannot take is Full.
  void UpdateComment(domain::comment::Comment& c) const override;

 private:
  platform::mapper::Engine* e_;
};

}  // namespace vrn::store
