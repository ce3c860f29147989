/*
 * Checks the shared refusals as plain error values, without a server or a store: the status, how
 * the page starts, its wording and the log text. The 403 has to follow the request's choice
 * between full page and fragment, while the 400s are modal without seeing a request.
 * RequireJSONBody is judged by whether it throws.
 */
#include "web/handler/shared_refusals.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <vector>

namespace vrn::web::handler {
namespace {

using platform::http::Request;

TEST(UnauthorizedAccess, Is403OnThePageTheRequestAsksFor) {
  struct Row {
    std::string target;
    std::string pageStart;
  };
  // The fragment parameter turns the full page into the modal one. The log text below is the same
  // for both rows, since it names the path without the query.
  for (const auto& [target, pageStart] : std::vector<Row>{{"/alice/web/members/", "<!DOCTYPE html>"},
                                                          {"/alice/web/members/?fragment=1", "<div class=\"modal"}}) {
    SCOPED_TRACE(target);
    const errors::HandlerError e = UnauthorizedAccess(Request("GET", target));
    EXPECT_EQ(e.StatusCode(), 403);
    EXPECT_TRUE(e.Body().starts_with(pageStart)) << e.Body();
    EXPECT_NE(e.Body().find("Unauthorized Access. You do not have the correct access rights."), std::string::npos);
    // Only the start is compared, because the place of creation that follows is not fixed here.
    EXPECT_TRUE(e.Error().starts_with(
        "User tried to access /alice/web/members/ but does not have the correct access rights.\n    Created at: "))
        << e.Error();
  }
}

TEST(RequireJSONBody, TakesOnlyBodiesDeclaredAsJSON) {
  struct Row {
    std::string contentType;  // "-": no header
    bool taken;
  };
  // Letter case, outer blanks and parameters do not matter, but the type itself is compared whole:
  // application/json-patch+json begins like the accepted type and is still refused.
  for (const auto& [contentType, taken] : std::vector<Row>{
           {"application/json", true},
           {"Application/JSON; charset=utf-8", true},
           {" application/json ;charset=UTF-8", true},
           {"-", false},
           {"", false},
           {"text/plain", false},
           {"application/x-www-form-urlencoded", false},
           {"application/json-patch+json", false},
           {"text/json", false},
       }) {
    SCOPED_TRACE(contentType);
    platform::http::Headers h;
    // Leaving the header out and setting it to "" are separate rows; both are refused and log the
    // same empty type.
    if (contentType != "-") h.Set("Content-Type", contentType);
    const Request r("POST", "/alice/web/labels", h, "[]");
    try {
      RequireJSONBody(r);
      // Reached only when nothing was thrown, so a row that should be refused fails here; the
      // catch branch covers the opposite.
      EXPECT_TRUE(taken);
    } catch (const errors::HandlerError& e) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(e.StatusCode(), 415);
      EXPECT_NE(e.Body().find("Unsupported media type"), std::string::npos);
      EXPECT_TRUE(e.Error().starts_with("The client sent a body of type \"" +
                                        (contentType == "-" ? "" : contentType) + "\" to /alice/web/labels"))
          << e.Error();
    }
  }
}

TEST(BadRequestAnswers, AreModalAndNameTheCallingLine) {
  struct Row {
    std::string name;
    // A function pointer carries no default arguments, so the source location has to be passed by
    // hand.
    errors::HandlerError (*make)(std::source_location);
    std::string title;
    std::string log;
  };
  for (const auto& row : std::vector<Row>{
           {"visibility", InvalidVisibility, "Invalid visibility", "The client send an invalid visibility handle."},
           {"test case version", InvalidTCVersion, "Invalid test case version",
            "Invalid test case version send by client."},
       }) {
    SCOPED_TRACE(row.name);
    // The log must name this line, where the location is taken, and not the line of the call
    // through the pointer.
    const auto caller = std::source_location::current();
    const errors::HandlerError e = row.make(caller);
    EXPECT_EQ(e.StatusCode(), 400);
    EXPECT_TRUE(e.Body().starts_with("<div class=\"modal")) << e.Body();
    EXPECT_NE(e.Body().find(row.title), std::string::npos);
    // Compared as a whole: nothing may follow the line number.
    EXPECT_EQ(e.Error(), row.log + "\n    Created at: " + caller.file_name() + ":" + std::to_string(caller.line()));
  }
}

}  // namespace
}  // namespace vrn::web::handler
