#pragma once
// The mail-server settings. They are loaded with the other settings at
// start-up and kept; nothing sends mail. The password is a secret: it is
// never logged and never shown as a default.

#include "varik/varik.h"

#include <string>

namespace vrn::email {

struct Configuration {
  std::string Hostname;
  long Port = 0;

  void Describe(varik::Fields& f);
  // "host:port", such as mail:25.
  std::string GetAddress() const;
};

struct Authentication {
  std::string Username;
  std::string Password;

  void Describe(varik::Fields& f);
};

// No host name, port 25.
Configuration getDefaultConfig();

// The process-wide mail records: written during start-up only (by
// InitDefaults, then by the settings loader), read afterwards.
extern Configuration configuration;
extern Authentication authentication;

// Gives the records their defaults; the first thing start-up does.
void InitDefaults();

}  // namespace vrn::email
