// The new-project form through the real route table and templates.

#include <gtest/gtest.h>

#include <string>

#include "platform/http/headers.h"
#include "web/handlertest/handlertest.h"

namespace vrn::web::handler::display {
namespace {

// One site with a single user answers the same address twice, first with what SignIn returns and
// then without it. The first answer must hold the form's fields, its script and the error dialog;
// any status but 200 ends the test before they are searched for.
TEST(NewProjectForm, ForSignedInUsersOnly) {
  handlertest::Site site;
  site.AddUser("alice", "pw");

  const auto form = site.Serve("GET", "/projects/new", site.SignIn("alice", "pw"));
  ASSERT_EQ(form.answer.status, 200) << form.answer.body;
  for (const char* part : {"<form id=\"project-form\"", "id=\"inputProjectName\"", "value=\"internal\"",
                           "id=\"inputProjectLogo\"", "id=\"inputImport\"", "id=\"modal-generic-error\"",
                           "src=\"/static/js/new-project.js\"", "id=\"navbar-user\""}) {
    EXPECT_NE(form.answer.body.find(part), std::string::npos) << part;
  }

  // The refusal is a page of its own, so the body is searched too: the form must not come along
  // with the 403.
  const auto visitor = site.Serve("GET", "/projects/new");
  EXPECT_EQ(visitor.answer.status, 403);
  EXPECT_EQ(handlertest::PageTitle(visitor.answer), "Unauthorized");
  EXPECT_EQ(visitor.answer.body.find("project-form"), std::string::npos);
}

}  // namespace
}  // namespace vrn::web::handler::display
