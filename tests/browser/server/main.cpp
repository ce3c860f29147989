// vrn as the browser test needs it: the same start-up, the same route table,
// and one page more. GET /browser-test/page is a full page built as the page
// handlers build theirs (the page context with the user's information, the
// site frame without sidebar, PrintTmpl) from the test's template
// "browser-test/page" behind the Auth filter, so that the sign-in dialog and
// the navbar can be used before any page handler exists.

#include <memory>

#include "config/config.h"
#include "email/email.h"
#include "platform/abort/abort.h"
#include "platform/http/server.h"
#include "platform/i18n/bundle.h"
#include "platform/log/log.h"
#include "platform/router/chain.h"
#include "store/database.h"
#include "varik/sources/flag/source.h"
#include "web/context/context.h"
#include "web/handler/print.h"
#include "web/handler/trees.h"
#include "web/middleware/filters.h"
#include "web/routing/routing.h"
#include "web/sessions/sessions.h"
#include "web/util/markdown.h"

namespace {

using namespace vrn;
namespace http = platform::http;

constexpr char kPagePath[] = "/browser-test/page";

void testPage(http::Answer& w, http::Request& r) {
  auto ctx = web::context::New();
  ctx.WithUserInformation(r);
  const auto tree = web::handler::GetNoSideBarTree(r).Append("browser-test/page");
  web::handler::PrintTmpl(ctx, web::handler::EntryTemplate(tree, web::handler::kPageEntry), w, r);
}

}  // namespace

int main(int argc, char** argv) {
  platform::log::Init(false);
  varik::sources::flag::SetProgramArguments(argc, argv);
  config::InitDefaults();
  email::InitDefaults();
  web::util::InitMarkdown();
  try {
    config::Load();
    store::InitializeDatabase(config::configuration.DataDir, config::basePath);
    const http::Handler routes = web::routing::InitRouter();
    // After InitRouter, so that the page reads the sessions of the same store.
    const http::Handler page =
        platform::router::Chain{web::middleware::Auth(web::sessions::ProcessStore())}.Then(testPage);
    for (const char* file : {"static/i18n/en-us.all.json", "static/i18n/de-DE.all.json"}) {
      platform::i18n::Default().LoadTranslationFile(file);
    }
    http::Server server([routes, page](http::Answer& w, http::Request& r) { (r.Path() == kPagePath ? page : routes)(w, r); });
    VRN_LOG_INFO("Listening on {}:{}", config::configuration.Host, config::configuration.Port);
    server.ListenAndServe(config::configuration.Host, static_cast<int>(config::configuration.Port));
  } catch (const platform::abort::Abort& a) {
    VRN_FATAL("{}", a.Message());
  } catch (const std::exception& e) {
    VRN_FATAL("{}", e.what());
  }
  return 0;
}
