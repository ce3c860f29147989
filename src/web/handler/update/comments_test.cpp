// New comments and edits of comments through the real route table and
// templates over a real database.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/comment/comment.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"

namespace vrn::web::handler::update {
namespace {

using domain::comment::Comment;
using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

// A private project of olivia in which theo (a tester) wrote a comment on
// Login, and rita wrote one while she was a member; she is none any more.
struct commentWorld {
  std::string project;
  int64_t theos = 0;
  int64_t ritas = 0;
};

std::vector<Comment> loginComments(WritesSite& site, const std::string& project) {
  auto comments = site.site().Stores().comments;
  const auto p = site.site().Stores().projects.Get(projectID(project));
  const auto c = site.storedCase(project, "Login");
  return comments.GetCommentsForTest(*c, *p, nullptr);
}

const Comment* commentOf(const std::vector<Comment>& comments, int64_t id) {
  for (const Comment& c : comments) {
    if (c.Id == id) return &c;
  }
  return nullptr;
}

commentWorld addCommentWorld(WritesSite& site, const std::string& project) {
  site.addProject(project, domain::visibility::Private);
  auto p = *site.site().Stores().projects.Get(projectID(project));
  p.AddMember(domain::id::ActorID("rita"), domain::project::RoleName("Tester"));
  site.site().AddProject(p);
  site.site().AddComment(caseID(project, "Login"), "theo", "Theo's words");
  site.site().AddComment(caseID(project, "Login"), "rita", "Rita's words");
  p.EditUserMembers().erase(domain::id::ActorID("rita"));
  site.site().AddProject(p);
  commentWorld w{project};
  for (const Comment& c : loginComments(site, project)) (c.AuthorId == "theo" ? w.theos : w.ritas) = c.Id;
  return w;
}

// rita is a user of the site, signed in like the others.
void addRita(WritesSite& site) {
  site.site().AddUser(domain::user::New("Writer rita", "rita", "rita@example.org", false), handlertest::writes::kPassword);
}

TEST(Comments, WhoMayAddAndEditWhat) {
  enum Op { add, edit, emptyText, unknownID };
  struct Row {
    std::string user;  // "" a visitor
    Op op;
    int status;
    std::string stored;  // the text of the comment written or edited afterwards; "" none written
  };
  WritesSite site;
  addRita(site);
  int round = 0;
  for (const Row& row : std::vector<Row>{
           {"theo", add, 200, "New words"},
           {"theo", edit, 200, "Changed"},
           {"theo", emptyText, 400, "Theo's words"},
           {"theo", unknownID, 404, ""},
           {"mia", add, 200, "New words"},
           {"mia", edit, 403, "Theo's words"},
           {"mia", emptyText, 403, "Theo's words"},
           {"mia", unknownID, 404, ""},
           {"rita", add, 403, ""},
           {"rita", edit, 403, "Rita's words"},
           {"rita", emptyText, 403, "Rita's words"},
           {"rita", unknownID, 403, ""},
           {"", add, 403, ""},
           {"", edit, 403, "Theo's words"},
           {"", emptyText, 403, "Theo's words"},
           {"", unknownID, 403, ""},
       }) {
    SCOPED_TRACE(row.user + " op " + std::to_string(row.op));
    const commentWorld w = addCommentWorld(site, "Row" + std::to_string(++round));
    const std::string base = "/olivia/" + w.project;
    const int64_t target = row.user == "rita" ? w.ritas : w.theos;
    handlertest::Outcome out;
    switch (row.op) {
      case add:
        out = site.form(row.user, "PUT", base + "/testcases/Login/?fragment=true", "commentText=New+words");
        break;
      case edit:
      case emptyText:
        out = site.form(row.user, "PUT", base + "/comment?fragment=true",
                        "commentId=" + std::to_string(target) + (row.op == edit ? "&commentText=Changed" : "&commentText="));
        break;
      case unknownID:
        out = site.form(row.user, "PUT", base + "/comment?fragment=true", "commentId=999999&commentText=Changed");
        break;
    }
    EXPECT_EQ(out.answer.status, row.status) << out.answer.body;
    const std::vector<Comment> stored = loginComments(site, w.project);
    if (row.op == add) {
      ASSERT_EQ(stored.size(), row.status == 200 ? 3u : 2u);
      if (row.status == 200) {
        EXPECT_EQ(stored.back().Text, row.stored);
      }
    } else {
      ASSERT_EQ(stored.size(), 2u);
      if (row.op != unknownID) {
        ASSERT_TRUE(commentOf(stored, target));
        EXPECT_EQ(commentOf(stored, target)->Text, row.stored);
        EXPECT_EQ(commentOf(stored, target)->IsEdit, row.status == 200);
      }
    }
    if (row.status != 200) {
      const auto page = handlertest::ReadErrorPage(out.answer.body);
      ASSERT_TRUE(page) << out.answer.body;
      EXPECT_TRUE(page->modal);
    }
  }
}

// The answer is the one comment as the page shows it: its author by name
// and role, never by address, and whether it was edited.
TEST(Comments, TheAnswerIsTheCommentsFragment) {
  WritesSite site;
  addRita(site);
  const commentWorld w = addCommentWorld(site, "Fragment");
  const std::string base = "/olivia/" + w.project;

  const auto added = site.form("theo", "PUT", base + "/testcases/Login/", "commentText=**Bold** words");
  ASSERT_EQ(added.answer.status, 200) << added.answer.body;
  const std::string& html = added.answer.body;
  EXPECT_EQ(html.rfind("<div class=\"card vrn-comment\"", 0), 0u) << html;
  EXPECT_NE(html.find("<strong>Bold</strong> words"), std::string::npos) << html;
  EXPECT_NE(html.find("Writer theo"), std::string::npos);
  EXPECT_NE(html.find(">Tester</span>"), std::string::npos);
  EXPECT_NE(html.find("Version 2"), std::string::npos);
  EXPECT_NE(html.find("data-comment-edit"), std::string::npos);  // the author's own
  EXPECT_EQ(html.find("@example.org"), std::string::npos);
  EXPECT_EQ(html.find(">edited<"), std::string::npos);

  const auto edited = site.form("theo", "PUT", base + "/comment",
                                "commentId=" + std::to_string(w.theos) + "&commentText=Second+thoughts");
  ASSERT_EQ(edited.answer.status, 200) << edited.answer.body;
  EXPECT_NE(edited.answer.body.find("Second thoughts"), std::string::npos);
  EXPECT_NE(edited.answer.body.find(">edited<"), std::string::npos);
  EXPECT_EQ(edited.answer.body.find("@example.org"), std::string::npos);
}

// A comment is found by its id among the comments of the path's project
// alone, and a sequence takes comments as a case does.
TEST(Comments, OfSequencesAndOfOtherProjects) {
  WritesSite site;
  addRita(site);
  const commentWorld w = addCommentWorld(site, "Elsewhere");
  const auto other = site.form("theo", "PUT", "/olivia/Public/comment",
                               "commentId=" + std::to_string(w.theos) + "&commentText=Moved");
  EXPECT_EQ(other.answer.status, 404);
  EXPECT_EQ(commentOf(loginComments(site, w.project), w.theos)->Text, "Theo's words");

  const auto bad = site.form("theo", "PUT", "/olivia/Elsewhere/comment", "commentId=12a&commentText=Moved");
  EXPECT_EQ(bad.answer.status, 400);
  EXPECT_EQ(handlertest::PageTitle(bad.answer), "Invalid comment");

  const auto onSequence = site.form("mia", "PUT", "/olivia/Elsewhere/testsequences/Checkout/", "commentText=");
  ASSERT_EQ(onSequence.answer.status, 200) << onSequence.answer.body;
  auto comments = site.site().Stores().comments;
  const auto p = site.site().Stores().projects.Get(projectID("Elsewhere"));
  const auto s = site.storedSequence("Elsewhere", "Checkout");
  const auto stored = comments.GetCommentsForTest(*s, *p, nullptr);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].AuthorId, "mia");
  EXPECT_EQ(stored[0].Text, "");  // an empty new comment is taken as written
  EXPECT_FALSE(stored[0].IsCase);
}

// A test that holds as many comments, or as much text, as it may takes no
// more: the write is answered 409 with what is reached, and nothing changes.
TEST(Comments, AFullTestIsAnsweredWithTheLimitReached) {
  WritesSite site;
  addRita(site);
  struct Row {
    std::string name;
    int comments;          // of bob on Login besides theo's and rita's
    std::size_t bytes;     // of each
    bool edit;             // theo edits his comment rather than adds one
    std::string message;   // of the 409; "" stored
  };
  const std::string text(200, 'w');
  int round = 0;
  for (const Row& row : std::vector<Row>{
           {"the last comment", domain::comment::kMaxCommentsPerTest - 3, 1, false, ""},
           {"one too many", domain::comment::kMaxCommentsPerTest - 2, 1, false,
            "This test has reached its limit of 1000 comments, so nothing was saved."},
           {"an edit within the bytes", 1, domain::comment::kMaxCommentBytesPerTest - 200 - 12, true, ""},
           {"an edit beyond the bytes", 1, domain::comment::kMaxCommentBytesPerTest - 200 - 11, true,
            "This test has reached its limit of 512 KiB (524288 bytes) of comment text, so nothing was saved."},
       }) {
    SCOPED_TRACE(row.name);
    const commentWorld w = addCommentWorld(site, "Full" + std::to_string(++round));
    const std::string base = "/olivia/" + w.project;
    const auto login = site.storedCase(w.project, "Login");
    site.site().Database().Engine().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO comment (test_id, author_id, text, test_version_nr, is_case) SELECT ?, 'bob', ?, 2, 1 FROM n",
        {row.comments, login->Id, std::string(row.bytes, 'b')});
    const std::vector<Comment> before = loginComments(site, w.project);
    const auto out = row.edit ? site.form("theo", "PUT", base + "/comment?fragment=true",
                                          "commentId=" + std::to_string(w.theos) + "&commentText=" + text)
                              : site.form("theo", "PUT", base + "/testcases/Login/?fragment=true", "commentText=" + text);
    const std::vector<Comment> after = loginComments(site, w.project);
    if (row.message.empty()) {
      EXPECT_EQ(out.answer.status, 200) << out.answer.body;
      EXPECT_EQ(after.size(), before.size() + (row.edit ? 0 : 1));
      continue;
    }
    EXPECT_EQ(out.answer.status, 409) << out.answer.body;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_TRUE(page->modal);
    EXPECT_EQ(page->title, "Comment limit reached");
    EXPECT_EQ(page->message, row.message);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(commentOf(after, w.theos)->Text, "Theo's words");
  }
}

// A comment's text is converted unless its HTML would be far longer than
// the text, as a table of many columns over rows of one cell each makes it;
// such a text is shown as written, in the answer and on the page alike.
TEST(Comments, ATextThatWouldMakeFarMoreHTMLIsShownAsWritten) {
  WritesSite site;
  addRita(site);
  const commentWorld w = addCommentWorld(site, "Tables");
  const std::string base = "/olivia/" + w.project;
  std::string wide = "|";
  for (int i = 0; i < 50; ++i) wide += " h |";
  wide += "\n|";
  for (int i = 0; i < 50; ++i) wide += "---|";
  for (int i = 0; i < 30; ++i) wide += "\nx";
  struct Row {
    std::string name, text;
    bool converted;
  };
  for (const Row& row : std::vector<Row>{
           {"a table", "| Input | Expected |\n|---|---|\n| a | accepted |\n| b | refused |", true},
           {"a list of one letter a line", "- a\n- b\n- c\n- d\n- e\n- f", true},
           {"a wide table of short rows", wide, false},
       }) {
    SCOPED_TRACE(row.name);
    const auto added = site.form("theo", "PUT", base + "/testcases/Login/?fragment=true",
                                 "commentText=" + slugs::URLEncode(row.text));
    ASSERT_EQ(added.answer.status, 200) << added.answer.body;
    const auto page = site.form("theo", "GET", base + "/testcases/Login/", "");
    ASSERT_EQ(page.answer.status, 200);
    for (const std::string& html : {added.answer.body, page.answer.body}) {
      const std::string first = row.text.substr(0, row.text.find('\n'));
      EXPECT_EQ(html.find("<p class=\"m-0\">" + first + "<br>") == std::string::npos, row.converted);
    }
    EXPECT_EQ(added.answer.body.find("<table>") != std::string::npos, row.text.starts_with("| Input"));
  }
}

}  // namespace
}  // namespace vrn::web::handler::update
