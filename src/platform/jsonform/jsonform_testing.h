#pragma once
// For tests: the error with which reading a text as T fails.

#include "platform/jsonform/jsonform.h"

#include <string>
#include <string_view>

namespace vrn::platform::jsonform {

// The error's text, or "read succeeded" when the text was read.
template <class T>
std::string ReadFailure(std::string_view text) {
  try {
    (void)Read<T>(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "read succeeded";
}

}  // namespace vrn::platform::jsonform
