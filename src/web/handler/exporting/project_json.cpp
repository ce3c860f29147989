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

// The project file written into the streamed answer as its compact text
// comes, laid out as json::EncodeProjectFile lays out the whole. The stores
// read the lists within their transactions as fast as the answer takes
// them; the answer waits for its client in the server's spool.
class fileStream {
 public:
  explicit fileStream(http::Answer& w) : w_(w), layout_("\t") { w.Stream(); }

  // False once the server refused to hold more of the answer.
  bool Put(std::string_view compact) {
    layout_.Add(compact, laidOut_);
    w_.Write(laidOut_);
    laidOut_.clear();
    return !w_.Refused();
  }
  // A list as Encode writes it, its elements from each(put one).
  template <class Each>
  void List(Each each) {
    bool empty = true;
    each([&](const auto& element) {
      Put(empty ? "[" : ",");
      empty = false;
      return Put(json::Encode(element));
    });
    Put(empty ? "null" : "]");
  }
  void End() {
    layout_.Finish(laidOut_);
    w_.Write(laidOut_);
  }

 private:
  http::Answer& w_;
  platform::jsonform::Indenter layout_;
  std::string laidOut_;
};

}  // namespace

http::Handler ProjectJson(ExportStores stores) {
  return [tcl = std::move(stores.Cases), tsl = std::move(stores.Sequences)](http::Answer& w, http::Request& r) {
    const ContextEntities e = StartProjectWrite(r, &domain::project::Permissions::DisplayProject);
    domain::project::Project project = *e.Project;
    project.Token.clear();
    w.Header().Set("Content-Type", "application/json");
    w.Header().Set("Content-Disposition", http::AttachmentDisposition(e.Project->Name + "-VRN_Project.json"));
    // The members of json::ExportJsonProject, in its order.
    fileStream file(w);
    if (w.Refused()) return;  // the server answers 503; nothing need be read
    file.Put("{\"Project\":");
    file.Put(json::Encode(project));
    file.Put(",\"Cases\":");
    file.List([&](const auto& put) { tcl->EachCase(e.Project->ID(), put); });
    file.Put(",\"Sequences\":");
    file.List([&](const auto& put) { tsl->EachSequence(e.Project->ID(), put); });
    file.Put("}");
    file.End();
  };
}

}  // namespace vrn::web::handler::exporting
