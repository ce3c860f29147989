// Edits of one test that meet another write of it, through the real route
// table over a real database: two requests that both passed their checks
// before either wrote, in both orders, and a test deleted between an edit's
// checks and its write. The loser is refused with a status that says what
// happened, and nothing of it is stored.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "domain/test/test.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::update {
namespace {

using platform::http::Result;
using handlertest::writes::WritesSite;

constexpr char kJSON[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";
constexpr char kRenamed[] = "The test was renamed meanwhile";
constexpr char kNewer[] = "The test has a newer version";

// One edit: who sends it, the name it gives and whether it changes content.
struct Edit {
  std::string user;
  std::string name;  // the test's name after it
  bool content;      // makes a new version

  // The case edit of Login, from its newest version 2.
  std::string caseBody() const {
    std::string data = handlertest::writes::kLoginData;
    const auto replace = [&](const std::string& from, const std::string& to) {
      data.replace(data.find(from), from.size(), to);
    };
    replace(R"("InputTestCaseName":"Login")", R"("InputTestCaseName":")" + name + R"(")");
    if (content) replace(R"("Login 2")", R"("by )" + user + R"(")");
    return R"({"BaseVersion":2,"Data":)" + data + "}";
  }
  // The sequence edit of Checkout, from its newest version 1.
  std::string sequenceBody() const {
    std::string field = name;
    for (auto& c : field) c = c == ' ' ? '+' : c;
    return "baseVersion=1&isMinor=true&inputTestSequenceName=" + field +
           "&inputTestSequenceTestCase=Login&inputTestSequenceLabels=%5B%5D&inputTestSequenceDescription=" +
           (content ? "by+" + user : std::string("Buy"));
  }
};

// The request of a thread, so that the hook knows whose write it holds.
thread_local int tRequest = -1;

// Serves the two edits of the project's test at once. Both pass their
// checks before either writes; then edits[first] writes and answers, and
// only after that the other one writes.
std::array<Result, 2> race(WritesSite& site, bool isCase, const std::string& project,
                           const std::array<Edit, 2>& edits, int first) {
  std::array<platform::http::Headers, 2> headers;
  for (int i = 0; i < 2; ++i) headers[i] = site.headers(edits[i].user, isCase ? kJSON : kForm);
  handlertest::writes::Meeting meeting(2);
  std::mutex mu;
  std::condition_variable answered;
  bool firstAnswered = false;
  site.site().BeforeNameWrites([&] {
    meeting.Arrive();
    if (tRequest == first) return;
    std::unique_lock lock(mu);
    EXPECT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return firstAnswered; }))
        << "the first edit did not answer";
  });
  std::array<Result, 2> answers;
  handlertest::writes::AtOnce(2, [&](int i) {
    tRequest = i;
    const std::string base = "/olivia/" + project + (isCase ? "/testcases/Login" : "/testsequences/Checkout");
    answers[i] = site.site().Call("PUT", base + "/update?fragment=true", headers[i],
                                  isCase ? edits[i].caseBody() : edits[i].sequenceBody());
    if (i == first) {
      std::lock_guard lock(mu);
      firstAnswered = true;
      answered.notify_all();
    }
  });
  site.site().BeforeNameWrites(nullptr);
  return answers;
}

// The test's name and its versions' descriptions, newest first; "" and
// none when the project has no test of that name.
struct Stored {
  std::string name;
  std::vector<std::string> versions;
  bool operator==(const Stored&) const = default;
};
Stored storedAs(WritesSite& site, bool isCase, const std::string& project, const std::string& name) {
  Stored out;
  if (isCase) {
    if (const auto c = site.storedCase(project, name)) {
      out.name = c->Name;
      for (const auto& v : c->TestCaseVersions) out.versions.push_back(v.Description);
    }
  } else if (const auto s = site.storedSequence(project, name)) {
    out.name = s->Name;
    for (const auto& v : s->SequenceVersions) out.versions.push_back(v.Description);
  }
  return out;
}

// Two edits of one test, each a rename, a new version or both, run many
// times in both orders: the first is stored whole, and the second is
// refused with 409, the newer-version one where the first only made a new
// version and the renamed one where the first renamed the test. The second
// leaves no trace: neither its name nor its version.
TEST(EditRace, TheSecondOfTwoEditsIsRefusedWith409AndStoresNothing) {
  WritesSite site;
  struct Row {
    std::string what;
    std::array<Edit, 2> edits;
  };
  int round = 0;
  for (const bool isCase : {true, false}) {
    const std::string old = isCase ? "Login" : "Checkout";
    for (const Row& row : std::vector<Row>{
             {"two renames", {{{"mia", "Renamed by mia", false}, {"olivia", "Renamed by olivia", false}}}},
             {"a rename and a new version", {{{"mia", "Renamed by mia", false}, {"olivia", old, true}}}},
             {"a rename with a new version and a rename",
              {{{"mia", "Renamed by mia", true}, {"olivia", "Renamed by olivia", false}}}},
         }) {
      for (int first : {0, 1}) {
        for (int repeat = 0; repeat < 3; ++repeat) {
          SCOPED_TRACE((isCase ? "case: " : "sequence: ") + row.what + ", first " + row.edits[first].user +
                       ", repeat " + std::to_string(repeat));
          const std::string project = "Race" + std::to_string(++round);
          site.addProject(project);
          const auto answers = race(site, isCase, project, row.edits, first);
          const Edit& won = row.edits[first];
          const Edit& lost = row.edits[1 - first];
          ASSERT_EQ(answers[first].status, 201) << answers[first].body;
          EXPECT_EQ(answers[1 - first].status, 409) << answers[1 - first].body;
          const auto page = handlertest::ReadErrorPage(answers[1 - first].body);
          ASSERT_TRUE(page) << answers[1 - first].body;
          const bool wonRenamed = won.name != old;
          EXPECT_EQ(page->title, wonRenamed ? kRenamed : kNewer);
          if (wonRenamed) {
            const std::string noun = isCase ? "test case" : "test sequence";
            EXPECT_EQ(page->message, "Someone renamed this " + noun +
                                         " since you opened the form, so your changes were not saved. What you typed "
                                         "is still in the form: copy it before you open the " + noun +
                                         " again from the list of " + noun + "s and make your changes there.");
          }
          EXPECT_FALSE(answers[1 - first].headers.Get("newName"));

          Stored want{won.name, {}};
          if (won.content) want.versions.push_back("by " + won.user);
          if (isCase) {
            want.versions.insert(want.versions.end(), {"Login 2", "Login 1"});
          } else {
            want.versions.push_back("Buy");
          }
          EXPECT_EQ(storedAs(site, isCase, project, won.name), want);
          if (wonRenamed) {
            EXPECT_EQ(storedAs(site, isCase, project, old), Stored{});
          }
          if (lost.name != old) {
            EXPECT_EQ(storedAs(site, isCase, project, lost.name), Stored{});
          }
        }
      }
    }
  }
}

// A test, or a case an edit of a sequence lists, that another request
// deleted after the edit's checks: the edit answers 404 with a message that
// says so, and stores nothing.
TEST(EditRace, AnEditOfWhatWasDeletedMeanwhileAnswers404) {
  WritesSite site;
  handlertest::Site& db = site.site();
  constexpr char kCaseGone[] = "The test case was deleted since you opened the form, so your changes were not saved.";
  constexpr char kSequenceGone[] =
      "The test sequence, or a test case your edit lists, was deleted since you opened the form, so your changes "
      "were not saved.";
  struct Row {
    std::string what;
    std::string path, contentType, body;
    std::string deleted;  // the case or sequence deleted meanwhile
    bool deletedIsCase;
    std::string message;
    std::vector<std::string> gone;  // names of the edited kind that nothing bears afterwards
  };
  int round = 0;
  for (const Row& row : std::vector<Row>{
           {"a case renamed by the edit", "testcases/Logout/update", kJSON,
            R"({"Data":{"InputTestCaseName":"Leave","InputTestCaseDescription":"Logout 1","InputHours":1}})",
            "Logout", true, kCaseGone, {"Leave", "Logout"}},
           {"a case with new content", "testcases/Logout/update", kJSON,
            R"({"Data":{"InputTestCaseName":"Logout","InputTestCaseDescription":"Logout 2","InputHours":1}})",
            "Logout", true, kCaseGone, {"Logout"}},
           {"a sequence renamed by the edit", "testsequences/Other/update", kForm,
            "inputTestSequenceName=Another&inputTestSequenceLabels=%5B%5D", "Other", false, kSequenceGone,
            {"Another", "Other"}},
           {"a case that a sequence edit adds", "testsequences/Checkout/update", kForm,
            "inputTestSequenceName=Paying&isMinor=true&inputTestSequenceTestCase=Login%2FLogout"
            "&inputTestSequenceDescription=Buy&inputTestSequenceLabels=%5B%5D",
            "Logout", true, kSequenceGone, {"Paying"}},
       }) {
    SCOPED_TRACE(row.what);
    const std::string project = "Gone" + std::to_string(++round);
    site.addProject(project);
    bool ran = false;
    db.BeforeNameWrites([&] {
      if (ran) return;
      ran = true;
      if (row.deletedIsCase) {
        db.Stores().cases.Delete(*site.storedCase(project, row.deleted));
      } else {
        db.Stores().sequences.Delete(*site.storedSequence(project, row.deleted));
      }
    });
    const auto out = db.Serve("PUT", "/olivia/" + project + "/" + row.path + "?fragment=true",
                              site.headers("mia", row.contentType), row.body);
    db.BeforeNameWrites(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(out.answer.status, 404) << out.answer.body;
    const auto page = handlertest::ReadErrorPage(out.answer.body);
    ASSERT_TRUE(page) << out.answer.body;
    EXPECT_EQ(page->title, "Test not found");
    EXPECT_EQ(page->message, row.message);
    EXPECT_FALSE(out.answer.headers.Get("newName"));
    const bool editsCase = row.path.starts_with("testcases/");
    for (const auto& name : row.gone) {
      EXPECT_FALSE(editsCase ? site.storedCase(project, name).has_value()
                             : site.storedSequence(project, name).has_value())
          << name;
    }
    const auto checkout = site.storedSequence(project, "Checkout");
    ASSERT_TRUE(checkout);
    EXPECT_EQ(checkout->SequenceVersions.size(), 1u);  // no version of the refused sequence edit
  }
}

}  // namespace
}  // namespace vrn::web::handler::update
