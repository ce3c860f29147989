#include "store/comments.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "store/comment_row.h"
#include "store/errors.h"
#include "store/owner_rows.h"
#include "store/project_rows.h"
#include "store/test_rows.h"
#include "store/transactions.h"

namespace vrn::store {

namespace mapper = platform::mapper;
using domain::comment::Comment;
using domain::comment::kMaxCommentBytesPerTest;
using domain::comment::kMaxCommentsPerTest;
using domain::project::Project;
using domain::user::User;

namespace {

// Every statement of comments on the table itself skips rows marked deleted.
constexpr const char* kNotDeleted = "(deleted_at IS NULL OR deleted_at = '')";

// What a comment needs of the test it is written on.
struct commentedTest {
  int64_t rowID;
  std::optional<int> newestVersion;
  const testKind& kind;
  const std::string& name;
};

commentedTest commented(const domain::test::Case& c) {
  std::optional<int> newest;
  if (!c.TestCaseVersions.empty()) newest = c.TestCaseVersions.front().VersionNr;
  return {c.Id, newest, caseKind(), c.Name};
}

commentedTest commented(const domain::test::Sequence& s) {
  std::optional<int> newest;
  if (!s.SequenceVersions.empty()) newest = s.SequenceVersions.front().VersionNr;
  return {s.Id, newest, sequenceKind(), s.Name};
}

Comment commentFromRow(const commentRow& r) {
  Comment c;
  c.Id = r.Id;
  c.CreatedAt = r.CreatedAt;
  c.UpdatedAt = r.UpdatedAt;
  c.DeletedAt = r.DeletedAt;
  c.TestId = r.TestId;
  c.AuthorId = r.AuthorId;
  c.Text = r.Text;
  c.TestVersionNr = r.TestVersionNr;
  c.IsCase = r.IsCase;
  c.IsEdit = r.IsEdit;
  return c;
}

commentRow rowFromComment(const Comment& c) {
  return {c.Id,       c.CreatedAt, c.UpdatedAt,     c.DeletedAt, c.TestId,
          c.AuthorId, c.Text,      c.TestVersionNr, c.IsCase,    c.IsEdit, ""};
}

std::optional<domain::project::Role> roleIn(const Project& project, const std::string& user) {
  const auto member = project.UserMembers().find(domain::id::ActorID(user));
  if (member == project.UserMembers().end()) return std::nullopt;
  const auto role = project.Roles().find(member->second.Role);
  if (role == project.Roles().end()) return std::nullopt;
  return role->second;
}

// A person as a comment shows them: without the biography, which no comment
// shows and which every comment would hold a copy of, twice.
User asInComment(User u) {
  u.Biography.clear();
  return u;
}

// The comments with their authors, read with one query for all of them; an
// author whose users row is gone is an empty User.
std::vector<Comment> withAuthors(mapper::Querier& q, const std::vector<commentRow>& rows, const Project& project,
                                 const User* requester) {
  std::set<std::string> names;
  for (const auto& r : rows) names.insert(r.AuthorId);
  std::map<std::string, User> authors;
  if (!names.empty()) {
    std::vector<mapper::Value> values(names.begin(), names.end());
    for (const auto& u : q.Find(usersTable(), {mapper::In("name", values)})) {
      authors[u.Name] = asInComment(userFromRow(u));
    }
  }
  std::optional<User> shownRequester;
  if (requester != nullptr) shownRequester = asInComment(*requester);
  std::vector<Comment> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    Comment& c = out.emplace_back(commentFromRow(r));
    const auto author = authors.find(r.AuthorId);
    c.Author = author == authors.end() ? User{} : author->second;
    c.AuthorRole = roleIn(project, r.AuthorId);
    c.Requester = shownRequester;
  }
  return out;
}

// The project row id of a comment's test; nullopt when the test is gone.
std::optional<int64_t> projectOfTest(mapper::Querier& q, int64_t testRowID, bool isCase) {
  const auto row = getTestRowByID(q, isCase ? caseKind() : sequenceKind(), testRowID);
  if (!row) return std::nullopt;
  return row->ProjectID;
}

// The test's comments in the order written, as many of the newest as both
// limits of a test's comments take: all of them, unless a test got more
// before the limits held.
std::vector<Comment> commentsForTest(mapper::Querier& q, const commentedTest& t, const Project& project,
                                     const User* requester) {
  std::vector<commentRow> rows;
  std::size_t bytes = 0;
  q.QueryEach(commentTable(),
              fmt::format("SELECT {} FROM comment WHERE is_case = ? AND test_id = ? AND {} ORDER BY id DESC LIMIT ?",
                          commentTable().SelectList(), kNotDeleted),
              {t.kind.isCase, t.rowID, kMaxCommentsPerTest}, [&](commentRow& r) {
                if (bytes + r.Text.size() > kMaxCommentBytesPerTest) return false;
                bytes += r.Text.size();
                rows.push_back(std::move(r));
                return true;
              });
  std::reverse(rows.begin(), rows.end());
  return withAuthors(q, rows, project, requester);
}

// What the comments of a test hold together, as comment_totals keeps it.
struct commentTotals {
  int64_t comments = 0;
  int64_t bytes = 0;
};
commentTotals totalsOf(mapper::Querier& q, bool isCase, int64_t testRowID) {
  const auto rows =
      q.Query("SELECT comments, bytes FROM comment_totals WHERE is_case = ? AND test_id = ?", {isCase, testRowID});
  if (rows.empty()) return {};
  return {rows.front().Int("comments"), rows.front().Int("bytes")};
}

// "512 KiB (524288 bytes) of comment text"
std::string bytesLimit() {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string unit = kMaxCommentBytesPerTest % kMiB == 0 ? fmt::format("{} MiB", kMaxCommentBytesPerTest / kMiB)
                                                               : fmt::format("{} KiB", kMaxCommentBytesPerTest >> 10);
  return fmt::format("{} ({} bytes) of comment text", unit, kMaxCommentBytesPerTest);
}

// Refuses, before anything is written, a write that gives the comments of
// the test (of that kind and row id) more comments or more bytes of text
// than a test's comments may hold. Run inside the write's transaction, so
// that of two writes at once the second sees what the first wrote.
void refuseBeyondLimits(mapper::Querier& q, const testKind& kind, int64_t testRowID, int64_t moreComments,
                        int64_t moreBytes) {
  const commentTotals totals = totalsOf(q, kind.isCase, testRowID);
  if (moreComments > 0 && totals.comments + moreComments > kMaxCommentsPerTest) {
    throw Error(failure::Kind::Full,
                fmt::format("the {} of the row {} holds {} comments, the most a test may hold", kind.noun, testRowID,
                            totals.comments),
                failure::Subject::Comment, {fmt::format("{} comments", kMaxCommentsPerTest)});
  }
  if (moreBytes > 0 && totals.bytes + moreBytes > static_cast<int64_t>(kMaxCommentBytesPerTest)) {
    throw Error(failure::Kind::Full,
                fmt::format("the comments of the {} of the row {} hold {} bytes of text, {} more would be beyond "
                            "the most a test may hold",
                            kind.noun, testRowID, totals.bytes, moreBytes),
                failure::Subject::Comment, {bytesLimit()});
  }
}

// Fills in what the store keeps of the comment from its row.
void storedInto(Comment& c, const commentRow& row) {
  c.Id = row.Id;
  c.CreatedAt = row.CreatedAt;
  c.UpdatedAt = row.UpdatedAt;
  c.DeletedAt = {};
  c.TestId = row.TestId;
  c.IsCase = row.IsCase;
  c.TestVersionNr = row.TestVersionNr;
  c.AuthorId = row.AuthorId;
}

// The comment that the writing runID stored on the test, if any: looked up
// in the index of the test's run ids, which holds the comments that have
// one, and which a bound run id alone does not reach.
std::optional<commentRow> storedComment(mapper::Querier& q, const commentedTest& t, std::string_view runID) {
  if (runID.empty()) return std::nullopt;
  const auto rows = q.QueryRows(commentTable(),
                                fmt::format("SELECT {} FROM comment WHERE is_case = ? AND test_id = ? AND "
                                            "run_id = ? AND run_id <> '' AND {}",
                                            commentTable().SelectList(), kNotDeleted),
                                {t.kind.isCase, t.rowID, std::string(runID)});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// The test is looked for inside the write, so that a comment never points
// at a test deleted since the request read it.
bool insertComment(mapper::Querier& q, Comment& c, const commentedTest& t, const User& author,
                   std::string_view runID) {
  if (!getTestRowByID(q, t.kind, t.rowID)) {
    throw Error(failure::Kind::NotFound, noTestMessage(t.kind, t.name), t.kind.subject);
  }
  if (const auto stored = storedComment(q, t, runID)) {
    // A writing is its author's: another's comment is never his answer.
    if (stored->AuthorId != author.Name) {
      throw Error(failure::Kind::Invalid,
                  fmt::format("the comment's run id {} names a comment of {}, not of {}", runID, stored->AuthorId,
                              author.Name),
                  failure::Subject::Comment);
    }
    storedInto(c, *stored);
    c.Text = stored->Text;
    c.IsEdit = stored->IsEdit;
    return false;
  }
  refuseBeyondLimits(q, t.kind, t.rowID, 1, static_cast<int64_t>(c.Text.size()));
  commentRow row = rowFromComment(c);
  row.Id = 0;
  row.DeletedAt = {};
  row.TestId = t.rowID;
  row.IsCase = t.kind.isCase;
  row.TestVersionNr = t.newestVersion.value_or(0);
  row.AuthorId = author.Name;
  row.RunID = std::string(runID);
  q.Insert(commentTable(), row);
  storedInto(c, row);
  return true;
}

// A comment belongs to a version of its test: refused before anything is written.
void requireVersion(const commentedTest& t) {
  if (!t.newestVersion) {
    throw Error(fmt::format("the {} {} has no version to comment on", t.kind.noun, platform::text::Quote(t.name)));
  }
}

}  // namespace

void CommentsSQL::DeleteCommentsForTest(const domain::test::Case& test) const {
  deleteCommentsForTest(*e_, test.Id, true);
}

void CommentsSQL::DeleteCommentsForTest(const domain::test::Sequence& test) const {
  deleteCommentsForTest(*e_, test.Id, false);
}

std::optional<Comment> CommentsSQL::GetComment(int64_t id, const Project& project) const {
  const int64_t projectRowID = lookupProjectRowID(*e_, project.ID());
  const auto row = e_->Get(commentTable(), {mapper::Eq("id", id)});
  if (!row || projectOfTest(*e_, row->TestId, row->IsCase) != projectRowID) return std::nullopt;
  return withAuthors(*e_, {*row}, project, nullptr).front();
}

std::vector<Comment> CommentsSQL::GetCommentsForTest(const domain::test::Case& test, const Project& project,
                                                     const User* requester) const {
  return commentsForTest(*e_, commented(test), project, requester);
}

std::vector<Comment> CommentsSQL::GetCommentsForTest(const domain::test::Sequence& test, const Project& project,
                                                     const User* requester) const {
  return commentsForTest(*e_, commented(test), project, requester);
}

bool CommentsSQL::InsertComment(Comment& c, const domain::test::Case& test, const User& author,
                                std::string_view runID) const {
  const commentedTest t = commented(test);
  requireVersion(t);
  return InTransaction(*e_, [&](mapper::Querier& q) { return insertComment(q, c, t, author, runID); });
}

bool CommentsSQL::InsertComment(Comment& c, const domain::test::Sequence& test, const User& author,
                                std::string_view runID) const {
  const commentedTest t = commented(test);
  requireVersion(t);
  return InTransaction(*e_, [&](mapper::Querier& q) { return insertComment(q, c, t, author, runID); });
}

void CommentsSQL::UpdateComment(Comment& c) const {
  commentRow row = rowFromComment(c);
  // An empty text is no edit of the text: the stored one stays.
  std::vector<std::string> columns{"is_edit"};
  if (!c.Text.empty()) columns.emplace_back("text");
  const mapper::Where which{mapper::Eq("id", c.Id), mapper::Eq("test_id", c.TestId), mapper::Eq("is_case", c.IsCase)};
  const int64_t changed = InTransaction(*e_, [&](mapper::Querier& q) -> int64_t {
    if (!c.Text.empty()) {
      const auto stored = q.Query(
          fmt::format("SELECT LENGTH(CAST(text AS BLOB)) AS bytes FROM comment WHERE id = ? AND test_id = ? AND "
                      "is_case = ? AND {}",
                      kNotDeleted),
          {c.Id, c.TestId, c.IsCase});
      if (stored.empty()) return 0;
      refuseBeyondLimits(q, c.IsCase ? caseKind() : sequenceKind(), c.TestId, 0,
                         static_cast<int64_t>(c.Text.size()) - stored.front().Int("bytes"));
    }
    return q.Update(commentTable(), row, mapper::OnlyColumns(std::move(columns)), which);
  });
  if (changed == 0) {
    throw Error(failure::Kind::NotFound, fmt::format("no comment with the id {}", c.Id), failure::Subject::Comment);
  }
  c.UpdatedAt = row.UpdatedAt;
}

}  // namespace vrn::store
