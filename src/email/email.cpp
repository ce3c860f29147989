/*
 * Holds the process-wide mail records and names, through Describe, the settings key for each
 * member.
 */
#include "email/email.h"

#include <fmt/format.h>

namespace vrn::email {

Configuration configuration;
Authentication authentication;

void Configuration::Describe(varik::Fields& f) {
  f.Field("smtp-hostname", Hostname);
  f.Field("smtp-port", Port);
}

std::string Configuration::GetAddress() const { return fmt::format("{}:{}", Hostname, Port); }

void Authentication::Describe(varik::Fields& f) {
  f.Field("smtp-username", Username);
  f.Field("smtp-password", Password);
}

Configuration getDefaultConfig() { return Configuration{.Hostname = "", .Port = 25}; }

// Replaces both records whole, so a call after the settings are loaded would discard the loaded
// values.
void InitDefaults() {
  configuration = getDefaultConfig();
  authentication = Authentication{};
}

}  // namespace vrn::email
