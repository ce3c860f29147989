/*
 * Runs a table of failures through StatusOf, WordingOf and AnswerTo and compares the status, the
 * wording and the finished answer with each row. Every kind appears at least once, and NotFound
 * and Invalid appear with several subjects because their wording depends on it. A new kind or a
 * changed text needs its row here.
 */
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
  // The title is compared whole, whereas inMessage is only a piece that the message has to
  // contain, so a row can pick out the part that depends on its subject or names.
  struct Row {
    failure::Failure failure;
    int status;
    std::string title;
    std::string inMessage;
  };
  // The Held row carries a name with markup to show that it arrives escaped. The last row gives a
  // text alone, which makes an Internal failure.
  for (const auto& [failure, status, title, inMessage] : std::vector<Row>{
           {failure::Failure(failure::Kind::NotFound, "no test case", failure::Subject::TestCase), 404,
            "Test not found", "The test case was deleted since you opened the form, so your changes were not saved."},
           {failure::Failure(failure::Kind::NotFound, "no project", failure::Subject::Project), 404,
            "The project you requested doesn't exist.", "a project that doesn't exist anymore"},
           {failure::Failure(failure::Kind::NotFound, "no version", failure::Subject::SUTVersion), 404,
            "SUT version not found", "The SUT version was deleted"},
           {failure::Failure(failure::Kind::RenamedMeanwhile, "renamed", failure::Subject::TestSequence), 409,
            "The test was renamed meanwhile", "Someone renamed this test sequence"},
           {failure::Failure(failure::Kind::NameTaken, "taken"), 409, "The name is taken", "Choose another name"},
           {failure::Failure(failure::Kind::AddressTaken, "taken"), 409, "The e-mail address is taken",
            "already in use"},
           {failure::Failure(failure::Kind::StaleVersion, "stale"), 409, "The test has a newer version",
            "What you typed is still in the form: copy it before you open the test again"},
           {failure::Failure(failure::Kind::Held, "held", failure::Subject::TestCase, {"Smoke", "<b>"}), 409,
            "Test case in use", "the test sequences \u201cSmoke\u201d, \u201c&lt;b&gt;\u201d keep it"},
           {failure::Failure(failure::Kind::Tied, "tied"), 409, "The run was saved already", "saved the runs"},
           {failure::Failure(failure::Kind::Invalid, "bad image", failure::Subject::Image), 400,
            "Invalid project image", "PNG, JPEG"},
           {failure::Failure(failure::Kind::Invalid, "no version", failure::Subject::SUTVersion), 400,
            "Unknown SUT version", "a SUT version that the project doesn't have (anymore)"},
           {failure::Failure(failure::Kind::Invalid, "another's run id", failure::Subject::Comment), 400,
            "Invalid comment.", "write the comment again"},
           {failure::Failure(failure::Kind::Full, "many", failure::Subject::Comment, {"1000 comments"}), 409,
            "Comment limit reached", "This test has reached its limit of 1000 comments, so nothing was saved."},
           {failure::Failure(failure::Kind::OutOfSpace, "full"), 507, "Insufficient storage.", "out of storage space"},
           {failure::Failure(failure::Kind::Busy, "locked"), 503, "The server is busy", "try again"},
           {failure::Failure("ours"), 500, "Not yet recognized error!", "most likely a bug"},
       }) {
    // Adds the failure's text to a failed check, since all rows run through the same lines.
    SCOPED_TRACE(failure.what());
    EXPECT_EQ(StatusOf(failure.kind()), status);
    const platform::http::Request r("PUT", "/olivia/Shop/testcases/Login/update");
    // A fresh answer for each row, so that no header or body of an earlier row can satisfy a
    // check.
    platform::http::Answer w;
    AnswerTo(failure, &r).Respond(w);
    // Checks the status again after the whole path through the builder and Respond, not just in
    // the table.
    EXPECT_EQ(w.Status(), status);
    const Wording wording = WordingOf(failure);
    EXPECT_EQ(wording.title, title);
    EXPECT_NE(wording.message.find(inMessage), std::string::npos) << wording.message;
    // The page holds the title escaped, so an apostrophe may look different there. The search
    // therefore stops before the first one: "The project you requested doesn't exist." is looked
    // up as "The project you requested doesn". Without an apostrophe find returns npos, and substr
    // keeps the whole title.
    EXPECT_NE(w.Body().find(title.substr(0, title.find('\''))), std::string::npos) << w.Body();
    // Comparing the two truth values checks both directions: Busy must have the header and the
    // other kinds must not. The loop variable failure doesn't get in the way of failure::Kind,
    // because the lookup of a name before :: ignores variables.
    EXPECT_EQ(w.Finished().headers.Has("Retry-After"), failure.kind() == failure::Kind::Busy);
  }
}

}  // namespace
}  // namespace vrn::web::errors
