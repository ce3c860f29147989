/*
 * Checks the finished error values two kinds of refusal carry: status, page body and log text. The
 * 403 takes its page form from the request's target, while the two 400 answers take no request and
 * start as a modal. The log text ends with the place that built the error.
 */
#include "web/handler/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace vrn::web::handler {
namespace {

using platform::http::Request;

TEST(UnauthorizedAccess, Is403OnThePageTheRequestAsksFor) {
  struct Row {
    std::string target;
    std::string pageStart;
  };
  // The query picks the form of the page but stays out of the log: both rows expect the bare path
  // there.
  for (const auto& [target, pageStart] : std::vector<Row>{{"/alice/web/members/", "<!DOCTYPE html>"},
                                                          {"/alice/web/members/?fragment=1", "<div class=\"modal"}}) {
    SCOPED_TRACE(target);
    const errors::HandlerError e = UnauthorizedAccess(Request("GET", target));
    EXPECT_EQ(e.StatusCode(), 403);
    EXPECT_TRUE(e.Body().starts_with(pageStart)) << e.Body();
    EXPECT_NE(e.Body().find("Unauthorized Access. You do not have the correct access rights."), std::string::npos);
    EXPECT_TRUE(e.Error().starts_with(
        "User tried to access /alice/web/members/ but does not have the correct access rights.\n    Created at: "))
        << e.Error();
  }
}

TEST(BadRequestAnswers, AreModalAndNameTheCallingLine) {
  struct Row {
    std::string name;
    errors::HandlerError error;
    int line;
    std::string title;
    std::string log;
  };
  // Call and __LINE__ must share a source line, as the log is compared with that exact number;
  // wrapping a row between them breaks the test.
  for (const auto& row : std::vector<Row>{
           {"visibility", InvalidVisibility(), __LINE__, "Invalid visibility",
            "The client send an invalid visibility handle."},
           {"test case version", InvalidTCVersion(), __LINE__, "Invalid test case version",
            "Invalid test case version send by client."},
       }) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.error.StatusCode(), 400);
    EXPECT_TRUE(row.error.Body().starts_with("<div class=\"modal")) << row.error.Body();
    EXPECT_NE(row.error.Body().find(row.title), std::string::npos);
    EXPECT_EQ(row.error.Error(), row.log + "\n    Created at: " + __FILE__ + ":" + std::to_string(row.line));
  }
}

}  // namespace
}  // namespace vrn::web::handler
