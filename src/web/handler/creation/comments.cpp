// New comments on a test case or sequence, and the fragment of one comment
// that both the new and the edited comment are answered with.

#include <optional>
#include <string>
#include <utility>

#include "web/context/records.h"
#include "web/errors/errors.h"
#include "web/handler/creation/creation.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/print.h"
#include "web/handler/run_ids.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/trees.h"

namespace vrn::web::handler::creation {

namespace http = platform::http;
using domain::comment::Comment;
using domain::project::Permissions;

namespace {

// The one comment of the signed-in user, stored on the test and answered.
// The form names its writing ("runID"): sent twice, the comment is stored
// once and both sends are answered with it.
template <class Test>
void addComment(const CommentAdder& comments, const ContextEntities& e, const Test& test, http::Answer& w,
                const http::Request& r) {
  const std::optional<std::string> runID = PostedRunID(r);
  if (!runID) {
    throw errors::ConstructStd(400, "Invalid comment.",
                               "The comment form sent by your client names its comment in a way this site does "
                               "not know. Please reload the page and write the comment again.",
                               &r)
        .WithLog("Client sent a comment with an unusable runID.")
        .WithRequestDump(r)
        .Finish();
  }
  Comment c;
  c.Text = r.FormValue("commentText").value_or("");
  RefuseLongText(r, "The comment", c.Text);
  c.Author = *e.User;
  c.AuthorRole = e.Project->GetRole(e.User.get());
  c.Requester = *e.User;
  comments.InsertComment(c, test, *e.User, *runID);
  WriteComment(c, w, r);
}

}  // namespace

ContextEntities StartCommentWrite(const http::Request& r) {
  ContextEntities e = StartProjectWrite(r, &Permissions::DisplayProject);
  if (!e.User) throw UnauthorizedAccess(r);
  return e;
}

http::Handler CaseCommentPut(std::shared_ptr<const CommentAdder> commentAdder) {
  return [commentAdder = std::move(commentAdder)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartCommentWrite(r);
    if (!e.Case) throw e.Err();
    addComment(*commentAdder, e, *e.Case, w, r);
  };
}

http::Handler SequenceCommentPut(std::shared_ptr<const CommentAdder> commentAdder) {
  return [commentAdder = std::move(commentAdder)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartCommentWrite(r);
    if (!e.Sequence) throw e.Err();
    addComment(*commentAdder, e, *e.Sequence, w, r);
  };
}

// The piece's data is the comment itself, not a page context: it goes out
// the pages' one way all the same.
void WriteComment(const Comment& c, http::Answer& w, const http::Request& r) {
  const auto shown = display::ShownComments({c});
  SendPage(w, RenderPage(context::View(shown.front()), PieceTemplate(r, "comment", {"tab-project/comment"}), r));
}

}  // namespace vrn::web::handler::creation
