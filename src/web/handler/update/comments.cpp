// The edit of a comment by its author.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/creation/creation.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"
#include "web/handler/update/update.h"

namespace vrn::web::handler::update {

namespace http = platform::http;
using domain::comment::Comment;

namespace {

// Reads the id as a whole number or throws the 400. A missing field is read as empty text and goes
// through the same parse as a wrong one, and "12a" is refused rather than taken as 12.
int64_t commentID(const http::Request& r) {
  const std::string sent = r.FormValue("commentId").value_or("");
  if (const auto id = platform::text::ParseInt64(sent)) return *id;
  throw errors::ConstructStd(400, "Invalid comment",
                             errors::WithIssueTrackerLink("Your client did not say which comment to change. If you "
                                                          "believe this is a bug please contact us via our "),
                             &r)
      .WithLogf("The client sent the comment id {}, which is no number.", platform::text::Quote(sent))
      .WithStackTrace(1)
      .Finish();
}

// Builds the 404 for the caller to throw. An id that belongs to another project ends here too,
// because the lookup is given the project of the path.
errors::HandlerError noComment(const http::Request& r, int64_t id, const domain::project::Project& p) {
  return errors::ConstructStd(404, "Comment not found",
                              "The comment you wanted to change doesn't exist anymore. Please reload the page.", &r)
      .WithLogf("No comment with the id {} in the project {}.", id, p.ID().DebugString())
      .WithStackTrace(1)
      .Finish();
}

// The store keeps the old text when given an empty one, so the edit would
// seem to succeed and change nothing.
void checkText(const http::Request& r, const std::string& text, int64_t id) {
  if (!text.empty()) return;
  throw errors::ConstructStd(400, "Empty comment", "A comment needs a text. Please write what you want it to say.", &r)
      .WithLogf("The client sent an empty text for the comment {}.", id)
      .WithStackTrace(1)
      .Finish();
}

}  // namespace

http::Handler CommentPut(std::shared_ptr<const Comments> commentStore) {
  return [commentStore = std::move(commentStore)](http::Answer& w, http::Request& r) {
    // Access comes before any form field is read, so a user without it gets the 403 even for an id
    // that does not exist.
    const ContextEntities e = creation::StartCommentWrite(r);
    const int64_t id = commentID(r);
    std::optional<Comment> c = commentStore->GetComment(id, *e.Project);
    if (!c) throw noComment(r, id, *e.Project);
    // Authorship is checked before the text: someone else's empty edit is answered 403, not 400.
    if (c->AuthorId != e.User->Name) throw UnauthorizedAccess(r);
    const std::string text = r.FormValue("commentText").value_or("");
    checkText(r, text, id);
    RefuseLongText(r, "The comment", text);
    // These lines change only the local copy. Nothing is stored before UpdateComment, and the
    // fragment is written after it, so a refused update sends no comment back.
    c->IsEdit = true;
    c->Text = text;
    c->Requester = *e.User;
    commentStore->UpdateComment(*c);
    creation::WriteComment(*c, w, r);
  };
}

}  // namespace vrn::web::handler::update
