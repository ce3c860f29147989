#pragma once
// Rewrites HTML into a form that the parser reads in one way only: text, and
// start and end tags written plainly. Comments, doctypes and other markup
// declarations are removed; the content of raw text elements (script, style,
// textarea, title, xmp, iframe, noembed, noframes, plaintext) becomes escaped
// text, or nothing when the policy skips it, and their tags go; svg and math
// tags are removed, so the parser never enters foreign content.
//
// Because the parser then tokenizes exactly what this pass tokenized, this
// pass can follow the nesting the parser will build. Its model never counts
// less than the parser's stack of open elements and its list of open
// formatting elements; a start tag that would take either beyond the caps of
// the limits is written as text instead, or dropped for textOnly output,
// which shows no tag at all.

#include <string>
#include <string_view>

#include "platform/sanitize/rules.h"

namespace vrn::platform::sanitize {

std::string Prepare(std::string_view html, const Rules& rules, bool textOnly);

}  // namespace vrn::platform::sanitize
