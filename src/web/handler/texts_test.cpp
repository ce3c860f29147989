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
#include "web/util/markdown.h"

namespace vrn::web::handler {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::WritesSite;

constexpr char kJSON[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";

// Login's version 2 as the case form sends it, with one text replaced.
std::string loginData(const std::string& from, const std::string& to) {
  std::string data = handlertest::writes::kLoginData;
  data.replace(data.find(from), from.size(), to);
  return data;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A write or text service, sent with a text of a given length in the
// project of its own; a request that is refused stores nothing of it.
struct Row {
  std::string what;  // how the refusal names the text; "" the plain-text answer of the profile form
  std::string user, method, path, contentType;
  std::function<std::string(const std::string& text)> body;
  int taken;                                                     // the status of a text at the cap
  std::function<bool(const std::string& project, const std::string& text)> stored;  // the text is stored
};

class Texts : public testing::Test {
 protected:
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
    return site_.site().Stores().comments.GetCommentsForTest(*c, *p, nullptr).at(0).Id;
  }

  WritesSite site_;
};

TEST_F(Texts, WritesRefuseTextsBeyondTheCapAndStoreNothing) {
  constexpr std::size_t kCap = util::kMaxMarkdownBytes;
  std::string project;  // the row's own
  const std::vector<Row> rows{
      {"The description", "mia", "POST", "/testcases/save", kJSON,
       [](const std::string& t) { return R"({"InputTestCaseName":"Long","InputTestCaseDescription":")" + t + "\"}"; },
       303,
       [&](const std::string& p, const std::string& t) {
         const auto c = site_.storedCase(p, "Long");
         return c && c->TestCaseVersions.front().Description == t;
       }},
      {"The expected result of step 2", "mia", "POST", "/testcases/save", kJSON,
       [](const std::string& t) {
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
         return R"({"BaseVersion":2,"Data":)" + loginData(quoted("An account"), quoted(t)) + "}";
       },
       201,
       [&](const std::string& p, const std::string& t) {
         const auto c = site_.storedCase(p, "Login");
         return c->TestCaseVersions.size() == 3 && c->TestCaseVersions.front().Preconditions.at(0).Content == t;
       }},
      {"The action of step 1", "mia", "PUT", "/testcases/Login/update", kJSON,
       [](const std::string& t) { return R"({"BaseVersion":2,"Data":)" + loginData(quoted("Open"), quoted(t)) + "}"; },
       201,
       [&](const std::string& p, const std::string& t) {
         const auto c = site_.storedCase(p, "Login");
         return c->TestCaseVersions.size() == 3 && c->TestCaseVersions.front().Steps.at(0).Action == t;
       }},
      {"The description", "mia", "POST", "/testsequences/save", kForm,
       [](const std::string& t) {
         return "inputTestSequenceName=Long&inputTestSequenceLabels=%5B%5D&inputTestSequenceDescription=" + t;
       },
       303,
       [&](const std::string& p, const std::string& t) {
         const auto s = site_.storedSequence(p, "Long");
         return s && s->SequenceVersions.front().Description == t;
       }},
      {"Precondition 2", "mia", "PUT", "/testsequences/Checkout/update", kForm,
       [](const std::string& t) {
         return "inputTestSequenceName=Checkout&inputTestSequenceTestCase=Login&inputTestSequenceDescription=Buy"
                "&inputTestSequenceLabels=%5B%5D&isMinor=false&inputTestSequencePreconditions=%5B%22Short%22%2C%22" +
                t + "%22%5D";
       },
       201,
       [&](const std::string& p, const std::string& t) {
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
         return site_.site().Stores().users.Get(domain::id::ActorID("mia"))->Biography == t;
       }},
      {"The text", "", "POST", "/markdown", kForm, [](const std::string& t) { return "text=" + t; }, 200, nullptr},
      {"The text", "", "POST", "/sanitize", kForm, [](const std::string& t) { return "text=" + t; }, 200, nullptr},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + row.path + " " + row.what);
    project = "Row" + std::to_string(++round);
    site_.addProject(project);
    site_.site().AddComment(caseID(project, "Login"), "theo", "Short words");
    const bool site = row.path == "/markdown" || row.path == "/sanitize" || row.path.starts_with("/projects/") ||
                      row.path.starts_with("/users/");
    const std::string target = (site ? "" : "/olivia/" + project) + row.path + "?fragment=true";

    const std::string longer(kCap + 1, 'a');
    const auto refused = site_.site().Serve(row.method, target, site_.headers(row.user, row.contentType),
                                            row.body(longer));
    if (row.what.empty()) {
      EXPECT_EQ(refused.answer.status, 400);
      EXPECT_EQ(refused.answer.body, "Invalid Fields:\n - Biography is too long\n\n");
    } else {
      EXPECT_EQ(refused.answer.status, 413) << refused.answer.body;
      const auto page = handlertest::ReadErrorPage(refused.answer.body);
      ASSERT_TRUE(page) << refused.answer.body;
      EXPECT_EQ(page->title, "Text too long");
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
      EXPECT_NE(taken.answer.body.find(atTheCap), std::string::npos);
    }
  }
}

// The services read the text out of the body only when the body can hold
// a text within the cap, written in any way a form may write it.
TEST_F(Texts, TheTextServicesRefuseBodiesNoTextWithinTheCapNeeds) {
  const std::string encoded = "text=" + [] {
    std::string t;
    for (std::size_t i = 0; i < util::kMaxMarkdownBytes; ++i) t += "%3C";
    return t;
  }();
  const std::string padded = "text=short&pad=" + std::string(3 * util::kMaxMarkdownBytes + 4096, 'p');
  for (const std::string path : {"/markdown", "/sanitize"}) {
    SCOPED_TRACE(path);
    const auto taken = site_.site().Serve("POST", path, site_.headers("", kForm), encoded);
    EXPECT_EQ(taken.answer.status, 200);
    EXPECT_EQ(taken.answer.body.find("&lt;&lt;&lt;"), path == "/markdown" ? 15u : 0u);
    const auto refused = site_.site().Serve("POST", path, site_.headers("", kForm), padded);
    EXPECT_EQ(refused.answer.status, 413);
    const auto page = handlertest::ReadErrorPage(refused.answer.body);
    ASSERT_TRUE(page) << refused.answer.body;
    EXPECT_EQ(page->message, "The request is too long: it holds " + std::to_string(padded.size()) +
                                 " bytes, and a text may hold at most 65536 (64 KiB). Please shorten it.");
  }
}

// A text stored before the cap was there still shows, as it was written,
// on the pages, the print views, the explore cards and the protocol PDF.
TEST_F(Texts, TextsStoredBeyondTheCapShowAsWritten) {
  const std::string head = "**not bold** <b>not</b> & \"more\"\n";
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
  login = *site_.storedCase("Stored", "Login");
  domain::test::CaseExecutionProtocol run;
  run.TestVersion = domain::id::TestVersionID(login.ID(), 3);
  run.ProtocolNr = 1;
  run.StepProtocols = {{{}, stored, domain::test::Pass, "", true}, {{}, "fine", domain::test::Pass, "", true}};
  site_.site().Stores().protocols.AddCaseProtocol(run, login.TestCaseVersions.front());

  const std::string shown = "**not bold** &lt;b&gt;not&lt;/b&gt; &amp; &#34;more&#34;<br>\n" + tail;
  for (const std::string path : {"/olivia/Stored/testcases/Login/", "/olivia/Stored/testcases/Login/print"}) {
    SCOPED_TRACE(path);
    const auto page = site_.site().Serve("GET", path, site_.session("theo"));
    ASSERT_EQ(page.answer.status, 200) << page.log;
    EXPECT_NE(page.answer.body.find("<p class=\"m-0\">" + shown + "</p>"), std::string::npos);
  }
  const auto explore = site_.site().Serve("GET", "/explore/projects", site_.session("theo"));
  ASSERT_EQ(explore.answer.status, 200) << explore.log;
  EXPECT_NE(explore.answer.body.find("**not bold** &lt;b&gt;not&lt;/b&gt; &amp; &#34;more&#34;\n" + tail),
            std::string::npos);

  const auto pdf = site_.site().Serve("POST", "/olivia/Stored/protocols/testcases/Login/1/pdf",
                                      site_.headers("theo", kForm), "protocolNr=1&testVersion=3");
  ASSERT_EQ(pdf.answer.status, 200) << pdf.log;
  const platform::testutil::TempDir dir;
  const auto file = dir.Write("run.pdf", pdf.answer.body);
  platform::testutil::Process text("/usr/bin/pdftotext", {"-raw", file.string(), "-"});
  ASSERT_EQ(text.Wait(std::chrono::seconds(60)), 0) << text.Stderr();
  EXPECT_NE(text.Stdout().find("Expected Result: **not bold** <b>not</b> & \"more\""), std::string::npos)
      << text.Stdout().substr(0, 2000);
}

}  // namespace
}  // namespace vrn::web::handler
