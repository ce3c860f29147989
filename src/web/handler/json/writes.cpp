/*
 * Answers the routes that save labels and SUT versions. Each handler first calls startWrite with
 * its target and the permission it needs, then reads the body through bodyAs, applies the route's
 * own checks if it has some, hands the value to its store and answers 200. A body that does not
 * read leaves through unreadable, and labels that break a rule leave through refuseLabels. Both
 * throw, so a store is reached only with a value that passed, provided that new checks are placed
 * before the save.
 */
#include <map>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/color/color.h"
#include "platform/text/text.h"
#include "web/errors/errors.h"
#include "web/handler/json/checks.h"
#include "web/handler/json/json.h"
#include "web/handler/json/records.h"
#include "web/handler/shared_refusals.h"
#include "web/handler/texts.h"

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
  // Only a jsonform::Error becomes the 400; other exceptions pass through as they are. The
  // location is handed on because the default argument of unreadable would name this function and
  // not the handler's line.
  try {
    return read(r.Body());
  } catch (const platform::jsonform::Error& e) {
    unreadable(r, what, e, at);
  }
}

// The 400 or 404 "Couldn't save labels." of labels that read but cannot be
// stored as they are.
[[noreturn]] void refuseLabels(const Request& r, int status, std::string_view message, std::string_view log,
                               std::source_location at = std::source_location::current()) {
  throw errors::ConstructStd(status, "Couldn't save labels.", message, &r)
      .WithLog(log)
      .WithStackTrace(2, at)
      .Finish();
}

// Every label's colour is six hexadecimal digits or none.
const std::vector<domain::project::Label>& withColors(const Request& r,
                                                     const std::vector<domain::project::Label>& labels) {
  // The first label that breaks the rule ends the request. The result is the very list passed in,
  // so a caller that passes a temporary has to copy the result in the same expression, as
  // ProjectLabelsPost does.
  for (const auto& l : labels) {
    if (!domain::color::IsLabelColor(l.Color)) {
      refuseLabels(r, 400, domain::color::kLabelColorRule,
                   "The label " + platform::text::Quote(l.Name) + " came with the colour " +
                       platform::text::Quote(l.Color) + ".");
    }
  }
  return labels;
}

// A write answers 200 with an empty body once its save went through.
void saved(Answer& w) { w.WriteHeader(200); }

}  // namespace

http::Handler CaseLabelsPost(std::shared_ptr<const CaseLabelsSaver> tcs) {
  return [tcs](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Case, &Permissions::EditCase);
    // The body is read while the arguments are made, so a refused body means that SaveLabels is
    // not entered. A body of null reads as an empty list, which is then saved like another list.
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
    const std::vector<domain::project::Label> labels = withColors(r, bodyAs(r, "labels", ReadLabels));
    RefuseLongLabels(r, labels, e.Project->Labels());
    ps->SaveLabels(e.Project->ID(), labels);
    saved(w);
  };
}

http::Handler ProjectLabelsPut(std::shared_ptr<const ProjectLabelUpdater> pu) {
  return [pu](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Project, &Permissions::EditCase);
    const std::vector<domain::project::Label> pair = bodyAs(r, "labels", ReadLabels);
    // Keeps the indexes 0 and 1 below in range: a body of null or [] has size 0 and stops here.
    // The body did parse, so there is no parser error to report, and an exception made on the spot
    // serves as the cause.
    if (pair.size() != 2) {
      unreadable(r, "labels", std::invalid_argument("a rename names the old and the new label, no more and no less"));
    }
    // The reference points into pair, which lives until the handler ends. The colours of both
    // labels are checked, the old one's included.
    const domain::project::Label& to = withColors(r, pair)[1];
    constexpr std::string_view kTaken = "The project has a label of that name already.";
    if (to.Name.empty()) refuseLabels(r, 400, "A label needs a name.", "The client sent a label without a name.");
    RefuseLongLabels(r, {to}, e.Project->Labels());
    // A label that keeps its name would find itself in the project, so the lookup is left out for
    // it: gui to gui with another colour passes, while gui to urgent is refused if the project has
    // urgent.
    if (to.Name != pair[0].Name && e.Project->GetLabelByName(to.Name)) {
      refuseLabels(r, 400, kTaken, "A label was to take the name of another label.");
    }
    pu->RenameProjectLabel(*e.Project, pair[0], to);
    saved(w);
  };
}

http::Handler ProjectVariantsPost(std::shared_ptr<const ProjectVersionsSaver> ps) {
  return [ps](Answer& w, Request& r) {
    const ContextEntities e = startWrite(r, Target::Project, &Permissions::EditCase);
    const std::map<std::string, domain::project::Version> versions = bodyAs(r, "variants", ReadVersions);
    // Keys and names are interchangeable from here on, because ReadVersions refuses a version
    // whose name differs from its key.
    RefuseLongVersionNames(versions, e.Project->Versions());
    ps->SaveVersions(e.Project->ID(), versions);
    saved(w);
  };
}

}  // namespace vrn::web::handler::json
