#pragma once
// What sign-in and sign-out share: catching a failed step as the cause of
// the answer, and the text for a session that cannot be read.

#include <exception>
#include <string_view>
#include <utility>

#include "platform/abort/abort.h"

namespace vrn::web::handler::usersession {

inline constexpr std::string_view kSessionUnreadable =
    "We were unable to check the current session status. The cookie monster probably stole your cookies :o";

// Runs the step; what it threw, or null. Aborts are no failure of the step
// but of the program, and go on to the router.
template <typename Step>
std::exception_ptr FailureOf(Step&& step) {
  try {
    std::forward<Step>(step)();
    return nullptr;
  } catch (const platform::abort::Abort&) {
    throw;
  } catch (const std::exception&) {
    return std::current_exception();
  }
}

}  // namespace vrn::web::handler::usersession
