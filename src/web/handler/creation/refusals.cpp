#include "web/handler/creation/refusals.h"

#include "web/errors/errors.h"

namespace vrn::web::handler::creation {

void RefuseStaleVersion(const platform::http::Request& r, const std::string& what) {
  throw errors::ConstructStd(409, "The test has a newer version",
                             "Someone saved a newer version of this test since you opened the form, so your changes "
                             "were not saved. Please reload the page and make your changes again.",
                             &r)
      .WithLog("The client edited a version that is no longer the newest: " + what)
      .WithStackTrace(1)
      .Finish();
}

}  // namespace vrn::web::handler::creation
