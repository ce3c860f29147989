#pragma once
// The records whose fields are settings, bound in a fixed order.

#include "config/config.h"
#include "email/email.h"
#include "varik/varik.h"

namespace vrn::config {

void bindSettings(varik::Varik& settings, Configuration& conf, email::Configuration& mail, email::Authentication& auth);

}  // namespace vrn::config
