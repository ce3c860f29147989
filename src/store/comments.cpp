#include "store/comments.h"

#include <fmt/format.h>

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
using domain::project::Project;
using domain::user::User;

namespace {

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

// The comments with their authors, read with one query for all of them; an
// author whose users row is gone is an empty User.
std::vector<Comment> withAuthors(mapper::Querier& q, const std::vector<commentRow>& rows, const Project& project,
                                 const User* requester) {
  std::set<std::string> names;
  for (const auto& r : rows) names.insert(r.AuthorId);
  std::map<std::string, User> authors;
  if (!names.empty()) {
    std::vector<mapper::Value> values(names.begin(), names.end());
    for (const auto& u : q.Find(usersTable(), {mapper::In("name", values)})) authors[u.Name] = userFromRow(u);
  }
  std::vector<Comment> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    Comment& c = out.emplace_back(commentFromRow(r));
    const auto author = authors.find(r.AuthorId);
    c.Author = author == authors.end() ? User{} : author->second;
    c.AuthorRole = roleIn(project, r.AuthorId);
    if (requester != nullptr) c.Requester = *requester;
  }
  return out;
}

// The project row id of a comment's test; nullopt when the test is gone.
std::optional<int64_t> projectOfTest(mapper::Querier& q, int64_t testRowID, bool isCase) {
  const auto row = getTestRowByID(q, isCase ? caseKind() : sequenceKind(), testRowID);
  if (!row) return std::nullopt;
  return row->ProjectID;
}

std::vector<Comment> commentsForTest(mapper::Querier& q, const commentedTest& t, const Project& project,
                                     const User* requester) {
  const auto rows = q.Find(commentTable(), {mapper::Eq("test_id", t.rowID), mapper::Eq("is_case", t.kind.isCase)},
                           {mapper::Asc("id")});
  return withAuthors(q, rows, project, requester);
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
                                "SELECT " + commentTable().SelectList() +
                                    " FROM comment WHERE is_case = ? AND test_id = ? AND run_id = ? AND run_id <> '' "
                                    "AND (deleted_at IS NULL OR deleted_at = '')",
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
    storedInto(c, *stored);
    c.Text = stored->Text;
    c.IsEdit = stored->IsEdit;
    return false;
  }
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
  const int64_t changed =
      e_->Update(commentTable(), row, mapper::OnlyColumns(std::move(columns)),
                 {mapper::Eq("id", c.Id), mapper::Eq("test_id", c.TestId), mapper::Eq("is_case", c.IsCase)});
  if (changed == 0) {
    throw Error(failure::Kind::NotFound, fmt::format("no comment with the id {}", c.Id), failure::Subject::Comment);
  }
  c.UpdatedAt = row.UpdatedAt;
}

}  // namespace vrn::store
