// Every write of a test that another request's write can meet, through the
// real route table over a real database: the other write (a delete, a
// rename, the project dropping a SUT version) lands between the request's
// checks and its write, or right after its write and before it answers.
// The request answers 2xx, 404 or 409, never 5xx, and where the other
// write leaves the request naming what the project no longer has, the
// answer the request would get if sent after it; an error answer leaves
// nothing of the write stored, and a write that was stored is never
// answered as failed.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/test/protocol.h"
#include "failure/failure.h"
#include "platform/jsonform/jsonform.h"
#include "platform/mapper/engine.h"
#include "web/handlertest/handlertest.h"
#include "web/handlertest/writes/writes.h"

namespace vrn::web::handler::update {
namespace {

using handlertest::writes::caseID;
using handlertest::writes::projectID;
using handlertest::writes::sut;
using handlertest::writes::WritesSite;

constexpr char kJSON[] = "application/json";
constexpr char kForm[] = "application/x-www-form-urlencoded";

// The count of rows the query finds.
int64_t countOf(handlertest::Site& db, const std::string& sql) {
  platform::mapper::Session s(db.Database().Engine());
  return s.Query(sql).at(0).At(std::size_t{0}).Int();
}

// The text as a form value.
std::string formValue(const std::string& text) {
  std::string escaped;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += fmt::format("%{:02X}", c);
    }
  }
  return escaped;
}

std::string runOfLogout(const std::string& project) {
  domain::test::CaseExecutionProtocol p;
  p.TestVersion = domain::id::TestVersionID(caseID(project, "Logout"), 1);
  p.Result = domain::test::Pass;  // on no SUT version, as Logout lists none
  return "caseProtocol=" + formValue(platform::jsonform::Write(p)) + "&step=1&duration=%7B%22seconds%22%3A5%7D";
}

// The summary's save of a run of Other, which lists no case.
std::string runOfOther(const std::string& project) {
  domain::test::SequenceExecutionProtocol p;
  p.TestVersion = domain::id::TestVersionID(handlertest::writes::sequenceID(project, "Other"), 1);
  return "version=1&duration=%7B%7D&seqProtocol=" + formValue(platform::jsonform::Write(p));
}

// One write of the case Logout (or naming it), or of the sequence Other,
// and the query whose count grows when it is stored.
struct Write {
  std::string what;
  std::string method, path, contentType;
  std::function<std::string(const std::string& project)> body;
  std::string stored;  // SQL counting what the write stores
  bool ofSequence = false;
};

const std::vector<Write>& writes() {
  static const std::vector<Write> all{
      {"a case edit with new content", "PUT", "testcases/Logout/update", kJSON,
       [](const std::string&) {
         return std::string(
             R"({"Data":{"InputTestCaseName":"Logout","InputTestCaseDescription":"Raced","InputHours":1,)"
             R"("InputTestCaseSUTVersions":{"v2":{"Name":"v2","Variants":[]}}}})");
       },
       "SELECT COUNT(*) FROM test_case_versions WHERE description = 'Raced'"},
      {"a sequence listing the case", "POST", "testsequences/save", kForm,
       [](const std::string&) {
         return std::string(
             "inputTestSequenceName=Raced&inputTestSequenceTestCase=Logout&inputTestSequenceDescription=Buy"
             "&inputTestSequenceLabels=%5B%5D");
       },
       "SELECT COUNT(*) FROM test_sequences WHERE name = 'Raced'"},
      {"a tester assignment", "PUT", "testcases/Logout/tester", kForm,
       [](const std::string&) { return std::string("newtesters=%5B%22theo%22%5D"); },
       "SELECT COUNT(*) FROM todo_items"},
      {"a lone run", "POST", "testcases/Logout/execute", kForm, runOfLogout,
       "SELECT COUNT(*) FROM test_case_protocols"},
      {"a label write", "POST", "testcases/Logout/labels", kJSON,
       [](const std::string&) { return std::string(R"([{"Name":"smoke","Description":"","Color":""}])"); },
       "SELECT COUNT(*) FROM test_case_labels"},
      {"a comment", "PUT", "testcases/Logout/", kForm,
       [](const std::string&) { return std::string("commentText=Raced"); },
       // Only a comment on a stored case counts: one on a case gone meanwhile
       // is a row that points nowhere.
       "SELECT COUNT(*) FROM comment c JOIN test_cases t ON t.id = c.test_id AND c.is_case = 1 WHERE c.text = 'Raced'"},
      {"a duplicate", "POST", "testcases/Logout/duplicate", kForm,
       [](const std::string&) { return std::string("inputTestCaseName=Raced&version=1"); },
       "SELECT COUNT(*) FROM test_cases WHERE name = 'Raced'"},
      {"a SUT-version write", "POST", "versions", kJSON,
       [](const std::string&) {
         return std::string(R"({"v1":{"Name":"v1","Variants":[{"Name":"x"},{"Name":"y"}]},)"
                            R"("v2":{"Name":"v2","Variants":[]},"v3":{"Name":"v3","Variants":[]}})");
       },
       "SELECT COUNT(*) FROM project_versions WHERE name = 'v3'"},
      {"a sequence run", "PUT", "testsequences/Other/execute", kForm, runOfOther,
       "SELECT COUNT(*) FROM test_sequence_protocols", true},
  };
  return all;
}

// The other request's write, straight into the store, on the test that the
// write is of. refuses: the writes (by what) that it leaves naming what is
// gone, with the status and title they answer then when it lands before
// their own write.
struct Racer {
  std::string what;
  std::function<void(WritesSite&, const std::string& project, bool ofSequence)> write;
  std::map<std::string, std::pair<int, std::string>> refuses = {};
};

const std::vector<Racer>& racers() {
  using handlertest::writes::sequenceID;
  static const std::vector<Racer> all{
      {"the test deleted",
       [](WritesSite& site, const std::string& project, bool ofSequence) {
         if (ofSequence) {
           site.site().Stores().sequences.Delete(*site.storedSequence(project, "Other"));
         } else {
           site.site().Stores().cases.Delete(*site.storedCase(project, "Logout"));
         }
       }},
      {"the test renamed",
       [](WritesSite& site, const std::string& project, bool ofSequence) {
         if (ofSequence) {
           site.site().Stores().sequences.Rename(sequenceID(project, "Other"), sequenceID(project, "Elsewhere"));
         } else {
           site.site().Stores().cases.Rename(caseID(project, "Logout"), caseID(project, "Elsewhere"));
         }
       }},
      {"the SUT version v2 dropped",
       [](WritesSite& site, const std::string& project, bool) {
         site.site().Stores().projects.SaveVersions(projectID(project), {{"v1", sut("v1", {"x", "y"})}});
       },
       // as the edit sent after the drop is
       {{"a case edit with new content", {400, "Unknown SUT version"}}}},
  };
  return all;
}

TEST(WriteRace, AnswersTwoHundredsOr404Or409AndNeverAFailureOverAStoredWrite) {
  WritesSite site;
  handlertest::Site& db = site.site();
  int round = 0;
  for (const Write& w : writes()) {
    for (const Racer& racer : racers()) {
      for (const bool beforeTheWrite : {true, false}) {
        SCOPED_TRACE(w.what + ", " + racer.what + (beforeTheWrite ? " before its write" : " after its write"));
        const std::string project = "Race" + std::to_string(++round);
        site.addProject(project);
        const int64_t storedBefore = countOf(db, w.stored);
        bool ran = false;
        const auto race = [&] {
          if (ran) return;
          ran = true;
          try {
            racer.write(site, project, w.ofSequence);
          } catch (const failure::Failure&) {
            // Refused in its turn (the new sequence keeps the case): that
            // is the other request's answer, not this one's.
          }
        };
        if (beforeTheWrite) {
          db.BeforeWrites(race);
        } else {
          db.AfterWrites(race);
        }
        const auto out = db.Serve(w.method, "/olivia/" + project + "/" + w.path + "?fragment=true",
                                  site.headers("olivia", w.contentType), w.body(project));
        db.BeforeWrites(nullptr);
        db.AfterWrites(nullptr);
        const int status = out.answer.status;
        const int64_t grown = countOf(db, w.stored) - storedBefore;
        EXPECT_LT(status, 500) << out.answer.body << out.log;
        if (const auto refusal = racer.refuses.find(w.what); beforeTheWrite && refusal != racer.refuses.end()) {
          EXPECT_EQ(status, refusal->second.first) << out.answer.body;
          EXPECT_EQ(handlertest::PageTitle(out.answer), refusal->second.second);
        } else {
          EXPECT_TRUE((status >= 200 && status < 400) || status == 404 || status == 409)
              << status << " " << out.answer.body;
        }
        if (status >= 400) {
          EXPECT_EQ(grown, 0) << "an error answer over a stored write";
          EXPECT_TRUE(handlertest::ReadErrorPage(out.answer.body)) << out.answer.body;
        } else if (ran && !beforeTheWrite) {
          // The racer may take what the write stored with it (a deleted
          // case takes its tasks); the write itself was answered as done.
          EXPECT_GE(grown, 0);
        } else {
          EXPECT_GT(grown, 0) << "a success that stored nothing";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vrn::web::handler::update
