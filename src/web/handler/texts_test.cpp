// The cap on written texts, over every write that takes one and over the two
// text services, through the real route table and templates over a real
// database.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/comment/comment.h"
#include "domain/test/protocol.h"
#include "platform/testutil/testutil.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"
#include "web/slugs/slugs.h"
#include "web/util/markdown.h"

namespace vrn::web::handler {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

// The content type goes with the way a row's body is written: JSON text here, percent-encoded
// pairs for the other.
constexpr char kJSON[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";

// Login's version 2 as the case form sends it, with one text replaced.
std::string loginData(const std::string& from, const std::string& to) {
  // Works on a copy and replaces the first occurrence. The text sought has to be there: otherwise
  // find gives npos and replace throws. The new text goes in unescaped, so it must hold nothing
  // that JSON would need escaped.
  std::string data = handlertest::writes::kLoginData;
  data.replace(data.find(from), from.size(), to);
  return data;
}

// With its quotes, a word matches only as a whole JSON string, not as part of a longer one.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A write or text service, sent with a text of a given length in the
// project of its own; a request that is refused stores nothing of it.
struct Row {
  std::string what;  // how the refusal names the text; "" the plain-text answer of the profile form
  // An empty user sends the request for nobody in particular, as the rows of the text services do.
  std::string user, method, path, contentType;
  // A function, since each row sends two bodies, and some can be built only once the row's project
  // exists.
  std::function<std::string(const std::string& text)> body;
  int taken;                                                     // the status of a text at the cap
  // Null for the services, which store nothing; their answer is searched for the text instead.
  std::function<bool(const std::string& project, const std::string& text)> stored;  // the text is stored
};

// The test framework makes a new fixture, and so a new site, for each test; what one test stores
// is not seen by another.
class Texts : public testing::Test {
 protected:
  // The text of the last comment on the project's Login case, or nothing when it has none. The
  // last one is a newly written comment as well as the single one that was edited.
  std::optional<std::string> loginComment(const std::string& project) {
    const auto p = site_.site().Stores().projects.Get(projectID(project));
    const auto c = site_.storedCase(project, "Login");
    const auto comments = site_.site().Stores().comments.GetCommentsForTest(*c, *p, nullptr);
    if (comments.empty()) return std::nullopt;
    return comments.back().Text;
  }
  int64_t loginCommentID(const std::string& project) {
    const auto p = site_.site().Stores().projects.Get(projectID(project));
    const auto c = site_.storedCase(project, "Login");
    // Throws when there is no comment, so the row's comment has to be added before a body asks for
    // this id.
    return site_.site().Stores().comments.GetCommentsForTest(*c, *p, nullptr).at(0).Id;
  }

  WritesSite site_;
};

TEST_F(Texts, WritesRefuseTextsBeyondTheCapAndStoreNothing) {
  // Each row is sent twice, first one byte beyond the cap and then exactly at it, and the store is
  // asked after both.
  constexpr std::size_t kCap = util::kMaxMarkdownBytes;
  // Declared before the rows because two of their bodies capture it by reference; the loop sets it
  // before it calls them.
  std::string project;  // the row's own
  const std::vector<Row> rows{
      {"The description", "mia", "POST", "/testcases/save", kJSON,
       [](const std::string& t) { return R"({"InputTestCaseName":"Long","InputTestCaseDescription":")" + t + "\"}"; },
       303,
       [&](const std::string& p, const std::string& t) {
         // A refused creation leaves no case at all, so the empty result has to be ruled out
         // before the versions are read.
         const auto c = site_.storedCase(p, "Long");
         return c && c->TestCaseVersions.front().Description == t;
       }},
      {"The expected result of step 2", "mia", "POST", "/testcases/save", kJSON,
       [](const std::string& t) {
         // The long text sits in the second step, which shows that the refusal counts steps from 1
         // while the check below reads index 1.
         return R"({"InputTestCaseName":"Long","InputSteps":[{"ID":1,"Actual":"Do","Expected":"Done"},)"
                R"({"ID":2,"Actual":"Look","Expected":")" +
                t + "\"}]}";
       },
       303,
       [&](const std::string& p, const std::string& t) {
         const auto c = site_.storedCase(p, "Long");
         return c && c->TestCaseVersions.front().Steps.at(1).ExpectedResult == t;
       }},
      {"Precondition 1", "mia", "PUT", "/testcases/Login/update", kJSON,
       [](const std::string& t) {
         // The edit names version 2 as its base, the newest that Login has in a fresh project.
         return R"({"BaseVersion":2,"Data":)" + loginData(quoted("An account"), quoted(t)) + "}";
       },
       201,
       [&](const std::string& p, const std::string& t) {
         // The new version comes to the front, and the size of 3 shows that exactly one was added
         // to the two from the start.
         const auto c = site_.storedCase(p, "Login");
         return c->TestCaseVersions.size() == 3 && c->TestCaseVersions.front().Preconditions.at(0).Content == t;
       }},
      {"The action of step 1", "mia", "PUT", "/testcases/Login/update", kJSON,
       [](const std::string& t) { return R"({"BaseVersion":2,"Data":)" + loginData(quoted("Open"), quoted(t)) + "}"; },
       201,
       [&](const std::string& p, const std::string& t) {
         // Login exists in each row's project, so the result is used without a test for empty.
         const auto c = site_.storedCase(p, "Login");
         return c->TestCaseVersions.size() == 3 && c->TestCaseVersions.front().Steps.at(0).Action == t;
       }},
      {"The description", "mia", "POST", "/testsequences/save", kForm,
       [](const std::string& t) {
         // The labels are an empty JSON array, percent-encoded as a form value.
         return "inputTestSequenceName=Long&inputTestSequenceLabels=%5B%5D&inputTestSequenceDescription=" + t;
       },
       303,
       [&](const std::string& p, const std::string& t) {
         const auto s = site_.storedSequence(p, "Long");
         return s && s->SequenceVersions.front().Description == t;
       }},
      {"Precondition 2", "mia", "PUT", "/testsequences/Checkout/update", kForm,
       [](const std::string& t) {
         // The preconditions travel as a JSON array inside one form value; a short one comes
         // first, so the refusal has to name number 2.
         return "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy"
                "&inputTestSequenceLabels=%5B%5D&isMinor=false&inputTestSequencePreconditions=%5B%22Short%22%2C%22" +
                t + "%22%5D";
       },
       201,
       [&](const std::string& p, const std::string& t) {
         // Checkout starts with one version, so 2 means that the accepted edit added the only
         // other one.
         const auto s = site_.storedSequence(p, "Checkout");
         return s->SequenceVersions.size() == 2 && s->SequenceVersions.front().Preconditions.at(1).Content == t;
       }},
      {"The comment", "theo", "PUT", "/testcases/Login/", kForm,
       [](const std::string& t) { return "commentText=" + t; }, 200,
       [&](const std::string& p, const std::string& t) { return loginComment(p) == t; }},
      {"The comment", "theo", "PUT", "/comment", kForm,
       [&](const std::string& t) { return "commentId=" + std::to_string(loginCommentID(project)) + "&commentText=" + t; },
       200, [&](const std::string& p, const std::string& t) { return loginComment(p) == t; }},
      {"The project description", "olivia", "POST", "/settings/project", kForm,
       [](const std::string& t) { return "optionsProjectVisibility=public&inputProjectDesc=" + t; }, 200,
       [&](const std::string& p, const std::string& t) {
         return site_.site().Stores().projects.Get(projectID(p))->Description == t;
       }},
      {"The project description", "olivia", "POST", "/projects/save", kForm,
       [&](const std::string& t) {
         // The name takes in the row's project, and the plus sign stands for a space: in round 10
         // the project is called "New Row10".
         return "inputProjectName=New+" + project + "&optionsProjectVisibility=public&inputProjectDesc=" + t;
       },
       200,
       [&](const std::string& p, const std::string& t) {
         const auto created = site_.site().Stores().projects.Get(projectID("New " + p));
         return created && created->Description == t;
       }},
      {"", "mia", "PUT", "/users/mia/settings", kForm,
       [](const std::string& t) {
         // "a password", the password of every user of the site
         return std::string("user=mia&userPassword=a+password&email=mia%40example.org&newPassword="
                            "&isShownPublic=true&isEmailPublic=false&bio=") +
                t;
       },
       200,
       [&](const std::string&, const std::string& t) {
         // The biography belongs to the user, not to a project, so the project's name is ignored.
         return site_.site().Stores().users.Get(domain::id::ActorID("mia"))->Biography == t;
       }},
      {"The text", "", "POST", "/markdown", kForm, [](const std::string& t) { return "text=" + t; }, 200, nullptr},
      {"The text", "", "POST", "/sanitize", kForm, [](const std::string& t) { return "text=" + t; }, 200, nullptr},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + row.path + " " + row.what);
    // A project for each row, numbered from 1, keeps the counts of versions independent of the
    // rows before.
    project = "Row" + std::to_string(++round);
    site_.addProject(project);
    // Stored ahead of the request for the row that edits a comment; the rows that ignore it are
    // not disturbed.
    site_.site().AddComment(caseID(project, "Login"), "theo", "Short words");
    // These paths belong to the site and carry no project: "/markdown" stays as it is, while
    // "/testcases/save" becomes "/olivia/Row1/testcases/save".
    const bool site = row.path == "/markdown" || row.path == "/sanitize" || row.path.starts_with("/projects/") ||
                      row.path.starts_with("/users/");
    const std::string target = (site ? "" : "/olivia/" + project) + row.path + "?fragment=true";

    // The letter a needs no escaping in JSON or in a form, so the length sent is the length
    // measured.
    const std::string longer(kCap + 1, 'a');
    // The refused request goes first, while version 2 is still the newest, so the accepted one
    // that follows proves that no version was slipped in between.
    const auto refused = site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType),
                                            row.body(longer));
    // The profile form answers its own list of invalid fields as plain text with status 400, not
    // the 413 page.
    if (row.what.empty()) {
      EXPECT_EQ(refused.answer.status, 400);
      EXPECT_EQ(refused.answer.body, "Invalid Fields:\n - Biography is too long\n\n");
    } else {
      EXPECT_EQ(refused.answer.status, 413) << refused.answer.body;
      const auto page = handlertest::ReadErrorPage(refused.answer.body);
      // Has to stop the test here, because the page is dereferenced below.
      ASSERT_TRUE(page) << refused.answer.body;
      EXPECT_EQ(page->title, "Text too long");
      // The figures are written out, so a changed cap fails here even though the texts sent would
      // follow it.
      EXPECT_EQ(page->message, row.what + " is too long: it holds 65537 bytes, and a text may hold at most 65536 "
                                          "(64 KiB). Please shorten it.");
    }
    if (row.stored) {
      EXPECT_FALSE(row.stored(project, longer));
    }

    const std::string atTheCap(kCap, 'a');
    const auto taken = site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType),
                                          row.body(atTheCap));
    EXPECT_EQ(taken.answer.status, row.taken) << taken.answer.body.substr(0, 2000);
    if (row.stored) {
      EXPECT_TRUE(row.stored(project, atTheCap));
    } else {
      // Nothing is stored to look up, so the whole text has to come back in the answer.
      EXPECT_NE(taken.answer.body.find(atTheCap), std::string::npos);
    }
  }
}

// The plain texts have caps of their own, fitted to where they are shown.
TEST_F(Texts, PlainTextsHaveCapsOfTheirOwn) {
  // Like Row, with the cap and the name of its kind added, since both differ from row to row.
  struct PlainRow {
    std::string what, kind;
    std::size_t cap;
    std::string user, method, path, contentType;  // path of the site when it starts "/!"
    std::function<std::string(const std::string& text)> body;
    int taken;
    std::function<bool(const std::string& project, const std::string& text)> stored;
  };
  // Gives an empty text for a label that does not exist. A refused label therefore compares
  // unequal to the long text, as the check needs.
  const auto labelDescription = [&](const std::string& p, const std::string& name) {
    const auto l = site_.site().Stores().projects.Get(projectID(p))->GetLabelByName(name);
    return l ? l->Description : std::string();
  };
  const std::vector<PlainRow> rows{
      {"The commit message", "a commit message", 4096, "mia", "PUT", "/testcases/Login/update", kJSON,
       [](const std::string& t) {
         // One text of the case changes along with the message, so that the edit makes a new
         // version for the message to sit on.
         return R"({"BaseVersion":2,"InputCommitMessage":")" + t + R"(","Data":)" +
                loginData("Login 2", "Login 3") + "}";
       },
       201,
       [&](const std::string& p, const std::string& t) {
         return site_.storedCase(p, "Login")->TestCaseVersions.front().Message == t;
       }},
      {"The commit message", "a commit message", 4096, "mia", "PUT", "/testsequences/Checkout/update", kForm,
       [](const std::string& t) {
         // The description differs from the stored "Buy" for the same purpose: the message needs a
         // new version.
         return "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy+more"
                "&inputTestSequenceLabels=%5B%5D&isMinor=false&inputCommitMessage=" +
                t;
       },
       201,
       [&](const std::string& p, const std::string& t) {
         return site_.storedSequence(p, "Checkout")->SequenceVersions.front().Message == t;
       }},
      {"The description of label 2", "a label description", 256, "mia", "POST", "/labels", kJSON,
       [](const std::string& t) {
         // The first label is well within its cap, so the number 2 in the refusal points at the
         // right one of the two.
         return R"([{"Name":"smoke","Description":"Runs on every build","Color":"ff0000"},)"
                R"({"Name":"ui","Description":")" +
                t + R"(","Color":"007bff"}])";
       },
       200, [&](const std::string& p, const std::string& t) { return labelDescription(p, "ui") == t; }},
      {"The description of label 1", "a label description", 256, "mia", "PUT", "/labels", kJSON,
       [](const std::string& t) {
         // The long description is in the second element, yet the refusal names label 1: the
         // number counts the labels handed to the check, not the elements of the body.
         return R"([{"Name":"ui","Description":"","Color":""},{"Name":"surface","Description":")" + t +
                R"(","Color":"007bff"}])";
       },
       200, [&](const std::string& p, const std::string& t) { return labelDescription(p, "surface") == t; }},
      {"The group description", "a group description", 1024, "nora", "POST", "/!/groups/save", kForm,
       [&](const std::string& t) {
         // The size is part of the name, so the refused group would be "Group 1025" and the
         // accepted one is "Group 1024".
         return "inputGroupName=Group+" + std::to_string(t.size()) + "&inputGroupVisibility=public&inputGroupDesc=" + t;
       },
       200,
       [&](const std::string&, const std::string& t) {
         // Rebuilds the name from the size of the text, which finds the group of that very
         // request.
         const auto g = site_.site().Stores().groups.Get(domain::id::ActorID("Group " + std::to_string(t.size())));
         return g && g->Description == t;
       }},
  };
  int round = 0;
  for (const PlainRow& row : rows) {
    SCOPED_TRACE(row.method + " " + row.path + " " + row.what);
    const std::string project = "Plain" + std::to_string(++round);
    site_.addProject(project);
    const bool site = row.path.starts_with("/!");
    // Dropping two characters turns "/!/groups/save" into "/groups/save"; the other paths get the
    // owner and the project in front.
    const std::string target = (site ? row.path.substr(2) : "/olivia/" + project + row.path) + "?fragment=true";

    const std::string longer(row.cap + 1, 'a');
    const auto refused =
        site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType), row.body(longer));
    EXPECT_EQ(refused.answer.status, 413) << refused.answer.body.substr(0, 2000);
    const auto page = handlertest::ReadErrorPage(refused.answer.body);
    ASSERT_TRUE(page) << refused.answer.body.substr(0, 2000);
    EXPECT_EQ(page->title, "Text too long");
    // Writes the figure as the refusal does: 4096 gives "4096 (4 KiB)" and 1024 gives "1024 (1
    // KiB)", while the one cap below 1024 stands without a unit.
    const std::string figure =
        row.cap >= 1024 ? std::to_string(row.cap) + " (" + std::to_string(row.cap >> 10) + " KiB)" : "256";
    EXPECT_EQ(page->message, row.what + " is too long: it holds " + std::to_string(row.cap + 1) + " bytes, and " +
                                 row.kind + " may hold at most " + figure + ". Please shorten it.");
    // Asked before the accepted request, so that only the refused one can have left anything.
    EXPECT_FALSE(row.stored(project, longer));

    const std::string atTheCap(row.cap, 'a');
    const auto taken =
        site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType), row.body(atTheCap));
    EXPECT_EQ(taken.answer.status, row.taken) << taken.answer.body.substr(0, 2000);
    EXPECT_TRUE(row.stored(project, atTheCap));
  }
}

// A JSON array of n texts of the given size.
std::string texts(std::size_t n, std::size_t bytes) {
  std::string out = "[";
  // A comma goes before each text but the first: two texts of one byte give ["p","p"], and none
  // give an empty array.
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + std::string(bytes, 'p') + "\"";
  return out + "]";
}

// n steps whose actions hold the given bytes.
std::string steps(std::size_t n, std::size_t bytes) {
  // The expected results stay empty, so the steps add exactly n times the given bytes to the
  // version's sum.
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    out += (i ? "," : "") + std::string(R"({"ID":1,"Actual":")") + std::string(bytes, 's') + R"(","Expected":""})";
  }
  return out + "]";
}

// The JSON array of texts with one more text at its end.
std::string withOneMore(const std::string& array, const std::string& text) {
  // Cuts off the closing bracket and puts it back after the new text. The array must hold a text
  // already, or the comma would come first.
  return array.substr(0, array.size() - 1) + ",\"" + text + "\"]";
}

std::string repeated(const std::string& part, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// A version is capped in all: its steps, its preconditions, the cases it
// lists and its texts together; at each cap the write goes through.
TEST_F(Texts, AVersionIsCappedInAll) {
  // The cap of one Markdown text: each text passes by itself, and only the sum can be refused.
  constexpr std::size_t k64 = std::size_t{64} << 10;
  struct VersionRow {
    std::string what;
    std::string method, path, contentType;
    std::string beyond, at;  // the bodies one beyond the cap and at it
    // Compared as a beginning, so a row may give just the first part of the message.
    std::string message;     // of the refusal
    int taken;
    // Two questions, one after each request; the rows here give the same function for both.
    std::function<bool(const std::string& project)> storedBeyond, storedAt;
  };
  // Takes both lists as finished JSON and puts them into a case with no description, so nothing
  // else adds to the sum.
  const auto createdCase = [](const std::string& steps, const std::string& preconditions) {
    return R"({"InputTestCaseName":"Large","InputSteps":)" + steps + R"(,"InputTestCasePreconditions":)" +
           preconditions + "}";
  };
  const auto newCase = [&](const std::string& p) { return site_.storedCase(p, "Large").has_value(); };
  const auto editedSequence = [](const std::string& caseList, const std::string& preconditions) {
    // The preconditions are JSON and have to be encoded for the form; the list of cases is handed
    // over encoded already.
    return "inputTestSequenceName=Checkout&inputTestSequenceDescription=Buy&inputTestSequenceLabels=%5B%5D"
           "&isMinor=false&inputTestSequenceTestCase=" +
           caseList + "&inputTestSequencePreconditions=" + slugs::URLEncode(preconditions);
  };
  const auto newVersion = [&](const std::string& p) {
    // Checkout has one version before the edit, so 2 means that the edit was stored.
    return site_.storedSequence(p, "Checkout")->SequenceVersions.size() == 2;
  };
  // In the row on a case's texts, four steps and four preconditions of 65536 bytes make 524288,
  // exactly the cap, and one more precondition of a single byte makes 524289. In the row on a
  // sequence's cases the same case is listed 101 times, which counts as 101.
  const std::vector<VersionRow> rows{
      {"steps", "POST", "/testcases/save", kJSON, createdCase(steps(1001, 1), "[]"), createdCase(steps(1000, 1), "[]"),
       "The test case has 1001 steps, and a version may have at most 1000. Please split it into several test cases.",
       303, newCase, newCase},
      {"preconditions", "POST", "/testcases/save", kJSON, createdCase("[]", texts(101, 1)),
       createdCase("[]", texts(100, 1)),
       "The test case has 101 preconditions, and a version may have at most 100. Please keep fewer of them.", 303,
       newCase, newCase},
      {"the texts of a case", "POST", "/testcases/save", kJSON,
       createdCase(steps(4, k64), withOneMore(texts(4, k64), "p")), createdCase(steps(4, k64), texts(4, k64)),
       "The texts of the test case hold 524289 bytes in all, and a version may hold at most 524288 (512 KiB). "
       "Please shorten them.",
       303, newCase, newCase},
      {"the cases of a sequence", "PUT", "/testsequences/Checkout/update", kForm,
       editedSequence(repeated("Login%2F", 101), "[]"), editedSequence(repeated("Login%2F", 100), "[]"),
       "The test sequence lists 101 test cases, and a version may list at most 100. Please split it into several "
       "test sequences.",
       201, newVersion, newVersion},
      // The description "Buy" and preconditions of 512 KiB - 3 bytes in all.
      {"the texts of a sequence", "PUT", "/testsequences/Checkout/update", kForm,
       editedSequence("Login", withOneMore(texts(7, k64), std::string(k64 - 2, 'p'))),
       editedSequence("Login", withOneMore(texts(7, k64), std::string(k64 - 3, 'p'))),
       "The texts of the test sequence hold 524289 bytes in all", 201, newVersion, newVersion},
  };
  int round = 0;
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string project = "Version" + std::to_string(++round);
    // Both bodies of a row go to the same project, so the accepted one also shows that the refusal
    // left nothing in its way.
    site_.addProject(project);
    const std::string target = "/olivia/" + project + row.path + "?fragment=true";
    const auto refused = site_.site().Serve(row.method, target, site_.headers("mia", row.contentType), row.beyond);
    EXPECT_EQ(refused.answer.status, 413) << refused.answer.body.substr(0, 2000);
    const auto page = handlertest::ReadErrorPage(refused.answer.body);
    ASSERT_TRUE(page) << refused.answer.body.substr(0, 2000);
    EXPECT_EQ(page->title, "Test too large");
    // Cut to the length of the row's text; a message shorter than that fails the comparison too.
    EXPECT_EQ(page->message.substr(0, row.message.size()), row.message);
    EXPECT_FALSE(row.storedBeyond(project));

    const auto taken = site_.site().Serve(row.method, target, site_.headers("mia", row.contentType), row.at);
    EXPECT_EQ(taken.answer.status, row.taken) << taken.answer.body.substr(0, 2000);
    EXPECT_TRUE(row.storedAt(project));
  }
}

// All versions of a test together are capped: an edit that would take the
// case beyond is refused, and one up to the cap goes through.
TEST_F(Texts, AllVersionsOfATestAreCappedTogether) {
  // Equal to the cap of one version's texts, so seven such versions stay half a MiB below the cap
  // of 4 MiB for a test.
  constexpr std::size_t kHalf = std::size_t{512} << 10;
  site_.addProject("Heavy");
  const auto bytesOf = [](const domain::test::CaseVersion& v) {
    // Sums up a version apart from the code under test, commit message included, because the cap
    // on a whole test counts it.
    std::size_t n = v.Message.size() + v.Description.size();
    for (const auto& p : v.Preconditions) n += p.Content.size();
    for (const auto& step : v.Steps) n += step.Action.size() + step.ExpectedResult.size();
    return n;
  };
  // Login's two small versions and versions 3 to 9 of about 512 KiB each,
  // 3.5 MiB and 100 bytes in all.
  auto login = *site_.storedCase("Heavy", "Login");
  // Each round copies the version at the front and puts the copy before it, so the newest stays
  // first. The description is replaced, not extended, so the copies do not grow.
  for (int nr = 3; nr <= 9; ++nr) {
    auto v = login.TestCaseVersions.front();
    v.VersionNr = nr;
    // The 64 bytes left free make room for the version's other, small texts.
    v.Description = std::string(kHalf - 64, 'd');
    login.TestCaseVersions.insert(login.TestCaseVersions.begin(), v);
  }
  std::size_t stored = 0;
  for (const auto& v : login.TestCaseVersions) stored += bytesOf(v);
  // Fills the newest version up to a sum known exactly. The small texts of all nine versions must
  // fit into the 7 times 64 bytes left free and the 100 on top, 548 in all, or the unsigned
  // difference would wrap.
  login.TestCaseVersions.front().Description += std::string((7 * kHalf + 100) - stored, 'd');
  stored = 7 * kHalf + 100;
  // Put into the store without a request: descriptions of this size would be refused as single
  // texts.
  site_.site().AddCase(login);
  // 4194304 less 3670116 leaves 524188, which is 100 below the cap of one version. Even one byte
  // more than the room passes the version's own check, so the refusal can come only from the sum
  // of all versions.
  const std::size_t room = (std::size_t{4} << 20) - stored;
  // The edit's new version holds exactly the room that is left: steps of
  // 64 KiB and one of the rest.
  const auto edit = [&](std::size_t bytes) {
    std::string stepList = "[";
    // The room of 524188 bytes becomes seven steps of 65536 and an eighth of 65436.
    for (std::size_t left = bytes; left > 0;) {
      const std::size_t n = std::min(left, std::size_t{64} << 10);
      // The list holds more than its opening bracket from the second step on, and only then is a
      // comma needed.
      stepList += (stepList.size() > 1 ? "," : "") + std::string(R"({"ID":1,"Actual":")") + std::string(n, 's') +
                  R"(","Expected":""})";
      left -= n;
    }
    stepList += "]";
    // The description is empty and no preconditions are sent, so the bytes of the steps are all
    // that the new version adds.
    const std::string data = R"({"InputTestCaseName":"Login","InputTestCaseDescription":"","InputHours":1,)"
                             R"("InputMinutes":30,"InputTestCaseSUTVersions":{"v1":{"Name":"v1","Variants":)"
                             R"([{"Name":"x"},{"Name":"y"}]}},"InputSteps":)" +
                             stepList + "}";
    return R"({"BaseVersion":9,"Data":)" + data + "}";
  };
  const auto refused = site_.json("mia", "PUT", "/olivia/Heavy/testcases/Login/update?fragment=true", edit(room + 1));
  EXPECT_EQ(refused.answer.status, 413) << refused.answer.body.substr(0, 2000);
  const auto page = handlertest::ReadErrorPage(refused.answer.body);
  ASSERT_TRUE(page) << refused.answer.body.substr(0, 2000);
  EXPECT_EQ(page->title, "Test too large");
  // The sum is the cap and one byte, which shows that the stored versions and the new one were
  // counted together.
  EXPECT_EQ(page->message, "The versions of the test case would hold 4194305 bytes of text in all, and a test may "
                           "hold at most 4194304 (4 MiB) in all its versions. Please make a new test case for "
                           "further changes.");
  // Still the nine stored versions, so the second edit may name version 9 as its base again.
  EXPECT_EQ(site_.storedCase("Heavy", "Login")->TestCaseVersions.size(), 9u);

  // The same edit one byte shorter reaches the cap exactly and is stored as the tenth version.
  const auto taken = site_.json("mia", "PUT", "/olivia/Heavy/testcases/Login/update?fragment=true", edit(room));
  EXPECT_EQ(taken.answer.status, 201) << taken.answer.body.substr(0, 2000);
  EXPECT_EQ(site_.storedCase("Heavy", "Login")->TestCaseVersions.size(), 10u);
}

// A test stored before the caps, beyond them in its name and its texts,
// is shown, printed, exported, renamed and deleted as any other; a
// duplicate copies only versions within the caps.
TEST_F(Texts, ATestStoredBeyondTheCapsStaysReachable) {
  site_.addProject("Old");
  // Two cases alike, of names beyond the length: one to show and delete,
  // one to rename.
  const std::string name = "Old " + std::string(400, 'n');
  const std::string other = "Old " + std::string(400, 'o');
  const std::string path = "/olivia/Old/testcases/" + slugs::URLEncode(name);
  for (const std::string& n : {name, other}) {
    auto c = *site_.storedCase("Old", "Login");
    // Without an id of its own the copy is stored as a new case, not as a change to Login.
    c.Id = 0;
    c.Name = n;
    auto heavy = c.TestCaseVersions.front();
    heavy.VersionNr = 3;
    // Each of the next three lines breaks another cap: 5000 bytes against 4096, one byte more than
    // a Markdown text may hold, and 1200 steps against 1000.
    heavy.Message = std::string(5000, 'm');
    heavy.Description = std::string(util::kMaxMarkdownBytes + 1, 'd');
    heavy.Steps.assign(1200, domain::test::Step{"Do", "Done", 1});
    c.TestCaseVersions.insert(c.TestCaseVersions.begin(), heavy);
    // The id of a case includes its name, so the versions copied from Login have to be pointed at
    // the renamed case before it is stored.
    for (auto& v : c.TestCaseVersions) v.Case = c.ID();
    site_.site().AddCase(c);
  }
  // A label of a name and description beyond theirs.
  auto p = *site_.site().Stores().projects.Get(projectID("Old"));
  const std::string labelName(100, 'l');
  // The description of 300 bytes lies beyond the 256 of a label.
  p.EditLabels().push_back({labelName, std::string(300, 'e'), "ff0000"});
  site_.site().AddProject(p);

  for (const std::string page : {"/", "/edit", "/history", "/print", "/json"}) {
    SCOPED_TRACE(page);
    const auto shown = site_.site().Serve("GET", path + page, site_.session("mia"));
    EXPECT_EQ(shown.answer.status, 200) << shown.log;
    // The run of 400 letters appears only if the page shows the case's name uncut.
    EXPECT_NE(shown.answer.body.find(std::string(400, 'n')), std::string::npos);
  }
  const auto exported = site_.form("olivia", "POST", "/olivia/Old/settings/project/export", "");
  EXPECT_EQ(exported.answer.status, 200) << exported.log;
  // The long commit message has to be in the export whole, although no request could store it
  // today.
  EXPECT_NE(exported.answer.body.find(std::string(5000, 'm')), std::string::npos);

  // The project's labels are saved with the old label kept as it is.
  const auto labels = site_.json(
      "mia", "POST", "/olivia/Old/labels",
      R"([{"Name":")" + labelName + R"(","Description":")" + std::string(300, 'e') +
          R"(","Color":"ff0000"},{"Name":"new","Description":"","Color":"007bff"}])");
  // The old label is sent back with the same name and description, which exempts it from the caps;
  // the new one is checked as usual.
  EXPECT_EQ(labels.answer.status, 200) << labels.answer.body.substr(0, 2000);
  EXPECT_TRUE(site_.site().Stores().projects.Get(projectID("Old"))->GetLabelByName("new"));

  // A copy of versions 1 and 2 is within the caps; one of version 3 is not.
  const auto copied = site_.form("olivia", "POST", path + "/duplicate?fragment=true", "version=2&inputTestCaseName=Copy");
  EXPECT_EQ(copied.answer.status, 201) << copied.answer.body.substr(0, 2000);
  const auto refused =
      site_.form("olivia", "POST", path + "/duplicate?fragment=true", "version=3&inputTestCaseName=Whole+copy");
  EXPECT_EQ(refused.answer.status, 413) << refused.answer.body.substr(0, 2000);
  const auto page = handlertest::ReadErrorPage(refused.answer.body);
  ASSERT_TRUE(page) << refused.answer.body.substr(0, 2000);
  // Version 3 breaks the caps on its message and description too, but the steps are counted first
  // and so name the refusal.
  EXPECT_EQ(page->message, "Version 3 of the test case has 1200 steps, and a version may have at most 1000. Please "
                           "split it into several test cases.");
  EXPECT_FALSE(site_.storedCase("Old", "Whole copy"));

  // The other renamed with its content as it is: no new version, so
  // nothing to cap.
  std::string stepList = "[";
  // Has to repeat the stored steps exactly: any difference would make a new version, and its 1200
  // steps would be refused.
  for (int i = 0; i < 1200; ++i) stepList += std::string(i ? "," : "") + R"({"ID":1,"Actual":"Do","Expected":"Done"})";
  stepList += "]";
  // Only the name differs from the stored version; the description, precondition, duration and SUT
  // versions are those of the copy of Login.
  const std::string data = R"({"InputTestCaseName":"Short","InputTestCaseDescription":")" +
                           std::string(util::kMaxMarkdownBytes + 1, 'd') +
                           R"(","InputTestCasePreconditions":["An account"],"InputHours":1,"InputMinutes":30,)"
                           R"("InputTestCaseSUTVersions":{"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":"y"}]}},)"
                           R"("InputSteps":)" +
                           stepList + "}";
  const auto renamed = site_.json("mia", "PUT",
                                  "/olivia/Old/testcases/" + slugs::URLEncode(other) + "/update?fragment=true",
                                  R"({"BaseVersion":3,"Data":)" + data + "}");
  EXPECT_EQ(renamed.answer.status, 201) << renamed.answer.body.substr(0, 2000);
  ASSERT_TRUE(site_.storedCase("Old", "Short"));
  // Still three, so the rename was stored without a new version.
  EXPECT_EQ(site_.storedCase("Old", "Short")->TestCaseVersions.size(), 3u);

  // Deletes the case under the first name; the other one is called "Short" by now.
  const auto deleted = site_.form("olivia", "DELETE", path + "/", "");
  EXPECT_EQ(deleted.answer.status, 303) << deleted.answer.body.substr(0, 2000);
  EXPECT_FALSE(site_.storedCase("Old", name));
}

// The services read the text out of the body only when the body can hold
// a text within the cap, written in any way a form may write it.
TEST_F(Texts, TheTextServicesRefuseBodiesNoTextWithinTheCapNeeds) {
  // The longest way to write a text at the cap: each of its 65536 bytes takes three characters,
  // which with "text=" makes a body of 196613 bytes.
  const std::string encoded = "text=" + [] {
    std::string t;
    for (std::size_t i = 0; i < util::kMaxMarkdownBytes; ++i) t += "%3C";
    return t;
  }();
  // The text itself is short, but the padding brings the body to 200719 bytes, so only the size of
  // the body can be what is refused.
  const std::string padded = "text=short&pad=" + std::string(3 * util::kMaxMarkdownBytes + 4096, 'p');
  for (const std::string path : {"/markdown", "/sanitize"}) {
    SCOPED_TRACE(path);
    const auto taken = site_.site().Serve("POST", path, site_.headers("", kForm), encoded);
    EXPECT_EQ(taken.answer.status, 200);
    // The answer to /markdown starts with 15 characters of its own, the length of an opening p tag
    // with the class m-0; the one of /sanitize starts with the text.
    EXPECT_EQ(taken.answer.body.find("&lt;&lt;&lt;"), path == "/markdown" ? 15u : 0u);
    const auto refused = site_.site().Serve("POST", path, site_.headers("", kForm), padded);
    EXPECT_EQ(refused.answer.status, 413);
    const auto page = handlertest::ReadErrorPage(refused.answer.body);
    ASSERT_TRUE(page) << refused.answer.body;
    // The size named is that of the whole body, while the cap named is still that of a text.
    EXPECT_EQ(page->message, "The request is too long: it holds " + std::to_string(padded.size()) +
                                 " bytes, and a text may hold at most 65536 (64 KiB). Please shorten it.");
  }
}

// A text stored before the cap was there still shows, as it was written,
// on the pages, the print views, the explore cards and the protocol PDF.
TEST_F(Texts, TextsStoredBeyondTheCapShowAsWritten) {
  // Holds what each output would treat in its own way: Markdown stars, an HTML tag, an ampersand,
  // quotes and a line break.
  const std::string head = "**not bold** <b>not</b> & \"more\"\n";
  // As long as the cap by itself, so that any head puts the whole text beyond it.
  const std::string tail(util::kMaxMarkdownBytes, 'x');
  const std::string stored = head + tail;
  site_.addProject("Stored");
  auto p = *site_.site().Stores().projects.Get(projectID("Stored"));
  p.Description = stored;
  site_.site().AddProject(p);
  // Versions are only ever added: the text comes with a third one.
  auto login = *site_.storedCase("Stored", "Login");
  domain::test::CaseVersion third = login.TestCaseVersions.front();
  third.VersionNr = 3;
  third.Description = stored;
  third.Steps.at(0).ExpectedResult = stored;
  login.TestCaseVersions.insert(login.TestCaseVersions.begin(), third);
  site_.site().AddCase(login);
  // Read again so that the run below is recorded against the version as the store gives it back.
  login = *site_.storedCase("Stored", "Login");
  domain::test::CaseExecutionProtocol run;
  // The run belongs to version 3, the one that holds the long texts; the PDF request below names
  // the same version.
  run.TestVersion = domain::id::TestVersionID(login.ID(), 3);
  run.ProtocolNr = 1;
  // The long text is also what the tester observed in the first step, so the PDF has to carry it
  // twice.
  run.StepProtocols = {{{}, stored, domain::test::Pass, "", true}, {{}, "fine", domain::test::Pass, "", true}};
  site_.site().Stores().protocols.AddCaseProtocol(run, login.TestCaseVersions.front());

  // As written means that the stars stay stars and the HTML is escaped; only the line break is
  // turned into a tag, with the newline kept after it.
  const std::string shown = "**not bold** &lt;b&gt;not&lt;/b&gt; &amp; &#34;more&#34;<br>\n" + tail;
  for (const std::string path : {"/olivia/Stored/testcases/Login/", "/olivia/Stored/testcases/Login/print"}) {
    SCOPED_TRACE(path);
    const auto page = site_.site().Serve("GET", path, site_.session("theo"));
    ASSERT_EQ(page.answer.status, 200) << page.log;
    EXPECT_NE(page.answer.body.find("<p class=\"m-0\">" + shown + "</p>"), std::string::npos);
  }
  const auto explore = site_.site().Serve("GET", "/explore/projects", site_.session("theo"));
  ASSERT_EQ(explore.answer.status, 200) << explore.log;
  // The explore card escapes the text in the same way but leaves the line break a plain newline.
  EXPECT_NE(explore.answer.body.find("**not bold** &lt;b&gt;not&lt;/b&gt; &amp; &#34;more&#34;\n" + tail),
            std::string::npos);

  const auto pdf = site_.site().Serve("POST", "/olivia/Stored/protocols/testcases/Login/1/pdf",
                                      site_.headers("theo", kForm), "protocolNr=1&testVersion=3");
  ASSERT_EQ(pdf.answer.status, 200) << pdf.log;
  const platform::testutil::TempDir dir;
  const auto file = dir.Write("run.pdf", pdf.answer.body);
  // Needs the pdftotext program at this path; the dash sends the extracted text to its standard
  // output.
  platform::testutil::Process text("/usr/bin/pdftotext", {"-raw", file.string(), "-"});
  ASSERT_EQ(text.Wait(std::chrono::seconds(60)), 0) << text.Stderr();
  // A PDF has no HTML to escape, so the characters are the original ones. The search ends before
  // the line break and leaves out the long tail.
  EXPECT_NE(text.Stdout().find("Expected Result: **not bold** <b>not</b> & \"more\""), std::string::npos)
      << text.Stdout().substr(0, 2000);
}

}  // namespace
}  // namespace vrn::web::handler
