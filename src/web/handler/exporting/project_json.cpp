#include <string>
#include <utility>

#include "platform/http/disposition.h"
#include "platform/jsonform/jsonform.h"
#include "web/handler/exporting/exporting.h"
#include "web/handler/handler.h"
#include "web/handler/json/records.h"

namespace vrn::web::handler::exporting {

namespace http = platform::http;

namespace {

// The project file written into the streamed answer as its parts come: the
// members of json::ExportJsonProject in its order, laid out as
// json::EncodeProjectFile lays out the whole. The store reads them within
// its transaction as fast as the answer takes them; the answer waits for
// its client in the server's spool. Each call is false once the server
// refused to hold more of the answer.
class fileStream {
 public:
  explicit fileStream(http::Answer& w) : w_(w), layout_("\t") { w.Stream(); }

  // First, once.
  bool Project(domain::project::Project project) {
    project.Token.clear();
    put("{\"Project\":");
    put(json::Encode(project));
    part_ = kCases;
    return put(",\"Cases\":");
  }
  bool Case(const domain::test::Case& c) { return element(c); }
  bool Sequence(const domain::test::Sequence& s) { return toSequences() && element(s); }
  // Last, once: ends the lists that are open.
  void End() {
    toSequences();
    endList();
    put("}");
    layout_.Finish(laidOut_);
    w_.Write(laidOut_);
  }

 private:
  enum Part { kProject, kCases, kSequences };

  bool put(std::string_view compact) {
    layout_.Add(compact, laidOut_);
    w_.Write(laidOut_);
    laidOut_.clear();
    return !w_.Refused();
  }
  // A list as Encode writes it: begun by its first element or its end.
  template <class T>
  bool element(const T& e) {
    put(listed_ ? "," : "[");
    listed_ = true;
    return put(json::Encode(e));
  }
  bool endList() {
    const bool more = put(listed_ ? "]" : "null");
    listed_ = false;
    return more;
  }
  bool toSequences() {
    if (part_ != kCases) return !w_.Refused();
    part_ = kSequences;
    return endList() && put(",\"Sequences\":");
  }

  http::Answer& w_;
  platform::jsonform::Indenter layout_;
  std::string laidOut_;
  Part part_ = kProject;
  bool listed_ = false;  // the list begun has an element
};

}  // namespace

http::Handler ProjectJson(std::shared_ptr<const ports::ProjectFileReader> reader) {
  return [reader = std::move(reader)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &domain::project::Permissions::DisplayProject);
    w.Header().Set("Content-Type", "application/json");
    w.Header().Set("Content-Disposition", http::AttachmentDisposition(e.Project->Name + "-VRN_Project.json"));
    fileStream file(w);
    if (w.Refused()) return;  // the server answers 503; nothing need be read
    reader->ReadProjectFile(e.Project->ID(),
                            {.project = [&](const domain::project::Project& p) { return file.Project(p); },
                             .eachCase = [&](const domain::test::Case& c) { return file.Case(c); },
                             .eachSequence = [&](const domain::test::Sequence& s) { return file.Sequence(s); }});
    file.End();
  };
}

}  // namespace vrn::web::handler::exporting
