#include <source_location>
#include <stdexcept>
#include <vector>
#include <string>

#include "web/errors/errors.h"
#include "web/handler/json/checks.h"
#include "web/handler/json/json.h"
#include "web/handler/json/records.h"

namespace vrn::web::handler::json {

namespace http = platform::http;
using domain::project::Permissions;
using http::Answer;
using http::Request;

namespace {

// The 400 of a body that does not read as the route's value; `what` is
// "labels" or "variants".
[[noreturn]] void unreadable(const Request& r, const std::string& what, const std::exception& cause,
                             std::source_location at = std::source_location::current()) {
  throw errors::ConstructStd(400, "Couldn't save " + what + ".",
                             errors::WithIssueTrackerLink("We were unable to decode the change to " + what +
                                                          " send in your request. This ist most likely a bug. If you "
                                                          "want please contact us via our "),
                             &r)
      .WithLog("Couldn't read " + what + " from request.")
      .WithStackTrace(2, at)
      .WithCause(cause)
      .WithRequestDump(r)
      .Finish();
}

// The body read as the route's value; the log of a refusal names the line
// that asked for it.
template <class Value>
Value bodyAs(const Request& r, const std::string& what, Value (*read)(std::string_view),
             std::source_location at = std::source_location::current()) {
  try {
    return read(r.Body());
  } catch (const platform::jsonform::Error& e) {
    unreadable(r, what, e, at);
  }
}

// A write answers 200 with an empty body once its save went through.
void saved(Answer& w) { w.WriteHeader(200); }

}  // namespace

http::Handler CaseLabelsPost(std::shared_ptr<const CaseLabelsSaver> tcs) {
  return [tcs](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Case, &Permissions::EditCase);
    tcs->SaveLabels(e.Case->ID(), bodyAs(r, "labels", ReadLabels));
    saved(w);
  };
}

http::Handler SequenceLabelsPost(std::shared_ptr<const SequenceLabelsSaver> tss) {
  return [tss](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Sequence, &Permissions::EditSequence);
    tss->SaveLabels(e.Sequence->ID(), bodyAs(r, "labels", ReadLabels));
    saved(w);
  };
}

http::Handler ProjectLabelsPost(std::shared_ptr<const ProjectLabelsSaver> ps) {
  return [ps](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Project, &Permissions::EditCase);
    ps->SaveLabels(e.Project->ID(), bodyAs(r, "labels", ReadLabels));
    saved(w);
  };
}

http::Handler ProjectLabelsPut(std::shared_ptr<const ProjectLabelUpdater> pu) {
  return [pu](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Project, &Permissions::EditCase);
    const std::vector<domain::project::Label> pair = bodyAs(r, "labels", ReadLabels);
    if (pair.size() != 2) {
      unreadable(r, "labels", std::invalid_argument("a rename names the old and the new label, no more and no less"));
    }
    pu->RenameProjectLabel(*e.Project, pair[0], pair[1]);
    saved(w);
  };
}

http::Handler ProjectVariantsPost(std::shared_ptr<const ProjectVersionsSaver> ps) {
  return [ps](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Project, &Permissions::EditCase);
    ps->SaveVersions(e.Project->ID(), bodyAs(r, "variants", ReadVersions));
    saved(w);
  };
}

}  // namespace vrn::web::handler::json
