/*
 * Requests the entry template of each of the three page trees once, discarding the results.
 */
#include "web/handler/trees.h"

namespace vrn::web::handler {

void LoadFrames() {
  const platform::http::Request r("GET", "/");
  EntryTemplate(GetNoSideBarTree(r), kPageEntry);
  EntryTemplate(GetSideBarTree(r), kPageEntry);
  EntryTemplate(GetPrintTree(r), kPrintEntry);
}

}  // namespace vrn::web::handler
