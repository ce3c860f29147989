#pragma once
// The answer of a domain check that refuses what a client sent: a status, a
// title and a message for the person, and a text for the log. Every domain
// package refuses through Refuse, so the form of the answer lives here alone.

#include <source_location>
#include <string_view>

namespace vrn::domain::id {

// Throws a web::errors::HandlerError with the status, the modal error page
// (the title escaped, the message as trusted HTML: a constant text of ours)
// and the log, whose last line names the line that called Refuse.
[[noreturn]] void Refuse(int status, std::string_view title, std::string_view message, std::string_view log,
                         std::source_location loc = std::source_location::current());

}  // namespace vrn::domain::id
