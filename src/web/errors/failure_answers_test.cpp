#include "web/errors/failure_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::errors {
namespace {

// Each kind of failure answers its own status and page, whoever raised it.
TEST(FailureAnswers, EachKindHasItsStatusAndPage) {
  struct Row {
    Failure failure;
    int status;
    std::string title;
    std::string inMessage;
  };
  for (const auto& [failure, status, title, inMessage] : std::vector<Row>{
           {Failure(Kind::NotFound, "no test case", Subject::TestCase), 404, "Test not found",
            "The test case was deleted since you opened the form, so your changes were not saved."},
           {Failure(Kind::NotFound, "no project", Subject::Project), 404, "The project you requested doesn't exist.",
            "a project that doesn't exist anymore"},
           {Failure(Kind::NotFound, "no version", Subject::SUTVersion), 404, "SUT version not found",
            "The SUT version was deleted"},
           {Failure(Kind::RenamedMeanwhile, "renamed", Subject::TestSequence), 409, "The test was renamed meanwhile",
            "Someone renamed this test sequence"},
           {Failure(Kind::NameTaken, "taken"), 409, "The name is taken", "Choose another name"},
           {Failure(Kind::AddressTaken, "taken"), 409, "The e-mail address is taken", "already in use"},
           {Failure(Kind::StaleVersion, "stale"), 409, "The test has a newer version", "newer version"},
           {Failure(Kind::Held, "held", Subject::TestCase, {"Smoke", "<b>"}), 409, "Test case in use",
            "the test sequences \u201cSmoke\u201d, \u201c&lt;b&gt;\u201d keep it"},
           {Failure(Kind::Tied, "tied"), 409, "The run was saved already", "saved the runs"},
           {Failure(Kind::Invalid, "bad image", Subject::Image), 400, "Invalid project image", "PNG, JPEG"},
           {Failure(Kind::OutOfSpace, "full"), 507, "Insufficient storage.", "out of storage space"},
           {Failure(Kind::Busy, "locked"), 503, "The server is busy", "try again"},
           {Failure("ours"), 500, "Not yet recognized error!", "most likely a bug"},
       }) {
    SCOPED_TRACE(failure.what());
    EXPECT_EQ(StatusOf(failure.kind()), status);
    const platform::http::Request r("PUT", "/olivia/Shop/testcases/Login/update");
    platform::http::Answer w;
    AnswerTo(failure, &r).Respond(w);
    EXPECT_EQ(w.Status(), status);
    const Wording wording = WordingOf(failure);
    EXPECT_EQ(wording.title, title);
    EXPECT_NE(wording.message.find(inMessage), std::string::npos) << wording.message;
    EXPECT_NE(w.Body().find(title.substr(0, title.find('\''))), std::string::npos) << w.Body();
    EXPECT_EQ(w.Finished().headers.Has("Retry-After"), failure.kind() == Kind::Busy);
  }
}

}  // namespace
}  // namespace vrn::web::errors
