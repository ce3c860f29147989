// The server process: reads its settings, checks its base path, opens the
// database, builds the route table, loads the translations and serves HTTP
// until SIGTERM or SIGINT; then it lets the requests under way finish and
// closes the database.

#include "cmd/vrn/listener.h"
#include "cmd/vrn/stop.h"
#include "config/config.h"
#include "email/email.h"
#include "platform/abort/abort.h"
#include "platform/i18n/bundle.h"
#include "platform/log/log.h"
#include "store/database.h"
#include "web/routing/routing.h"
#include "web/util/markdown.h"
#include "varik/sources/flag/source.h"

#include <fmt/format.h>

#include <exception>

namespace {

using namespace vrn;

// Fixed tables that must exist before any thread serves a request.
void initDefaults(int argc, char** argv) {
  varik::sources::flag::SetProgramArguments(argc, argv);
  config::InitDefaults();
  email::InitDefaults();
  web::util::InitMarkdown();
}

std::string listenAddress() { return fmt::format("{}:{}", config::configuration.Host, config::configuration.Port); }

// Lines logged from here on carry the source position when debug is on.
void initDebugLogging() {
  if (config::configuration.Debug) platform::log::Init(true);
}

void initDatabase() { store::InitializeDatabase(config::configuration.DataDir, config::basePath); }

// Relative to the working directory, which is the base path by now.
void loadTranslations() {
  for (const char* file : {"static/i18n/en-us.all.json", "static/i18n/de-DE.all.json"}) {
    platform::i18n::Default().LoadTranslationFile(file);
  }
}

void serve(const std::string& address, const platform::http::Handler& handler, cmd::StopSignals& signals) {
  VRN_LOG_INFO("Listening on {}", address);
  try {
    cmd::ListenAndServe(config::configuration.Host, config::configuration.Port, handler, signals,
                        config::configuration.DataDir);
  } catch (const cmd::ListenError& e) {
    VRN_FATAL("ListenAndServe error: {}", e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  cmd::HoldStopSignals();
  cmd::StopSignals signals;
  platform::log::Init(false);
  initDefaults(argc, argv);
  try {
    config::Load();
    const std::string address = listenAddress();
    initDebugLogging();
    initDatabase();
    const platform::http::Handler handler = web::routing::InitRouter();
    loadTranslations();
    serve(address, handler, signals);
    store::CloseDatabase();
  } catch (const platform::abort::Abort& a) {
    VRN_FATAL("{}", a.Message());
  } catch (const std::exception& e) {
    VRN_FATAL("{}", e.what());
  }
  return 0;
}
