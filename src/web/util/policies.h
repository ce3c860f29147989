#pragma once
// The two sanitiser policies of the conversions, built once for the process.

#include "platform/sanitize/policy.h"

namespace vrn::web::util {

// Formatted text, with class allowed on p as exactly "m-0".
const platform::sanitize::Policy& SharedPolicy();
// No element at all.
const platform::sanitize::Policy& TextPolicy();

}  // namespace vrn::web::util
