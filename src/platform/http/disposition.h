#pragma once
// The Content-Disposition of a download.

#include <string>
#include <string_view>

namespace vrn::platform::http {

// "attachment; filename="<name>"; filename*=UTF-8''<name>": control bytes
// are dropped from the name; the quoted form is the ASCII fallback, in which
// every other character and the quote and backslash stand as "_", and the
// extended form carries the whole name percent-encoded.
std::string AttachmentDisposition(std::string_view fileName);

}  // namespace vrn::platform::http
