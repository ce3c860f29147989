#pragma once
// Content sniffing after the WHATWG MIME Sniffing standard: the type of a
// body told from its first 512 bytes, for answers that set no Content-Type.

#include <string>
#include <string_view>

namespace vrn::platform::http {

// "text/html; charset=utf-8" for a body that opens with a doctype or a
// common HTML tag, "application/pdf", the image, audio, video, font and
// archive types with a signature, "text/plain; charset=utf-8" for other
// text and "application/octet-stream" for binary data.
std::string DetectContentType(std::string_view data);

}  // namespace vrn::platform::http
