#pragma once
// The escaping functions that the auto-escaper puts behind actions, and the
// escaping built-ins html, js and urlquery. Each appends to `out`.

#include <string>
#include <string_view>

#include "platform/tmpl/sink.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {

// HTML text, RCDATA and quoted attribute values: & < > " ' + and NUL.
void AppendHTMLEscaped(std::string_view s, std::string& out);
void WriteHTMLEscaped(std::string_view s, Sink& out);

// Inside a JS string literal: quotes, < > &, backslash, line terminators and
// control characters become \uXXXX escapes (and "/" becomes "\/").
void AppendJSStrEscaped(std::string_view s, std::string& out);
// Inside a JS regular expression literal: as in a string, and the regexp
// operators are escaped with a backslash.
void AppendJSRegexpEscaped(std::string_view s, std::string& out);

// Whether a URL may start an attribute value: relative, or with the scheme
// http, https or mailto.
bool IsSafeURL(std::string_view s);
inline constexpr std::string_view kUnsafeURL = "#ZgotmplZ";
// Percent-encodes what does not belong in a URL. norm keeps the reserved
// characters and valid escapes (a path); otherwise everything but the
// unreserved characters is encoded (a query or fragment value).
void AppendURLEscaped(std::string_view s, bool norm, std::string& out);
// The same; inAttr then HTML-escapes the URL as a quoted attribute value
// holds it, in the same pass.
void WriteURLEscaped(std::string_view s, bool norm, bool inAttr, Sink& out);
// The urlquery built-in: form encoding, a blank becomes "+".
void AppendQueryEscaped(std::string_view s, std::string& out);
// A srcset value: each candidate URL filtered and normalised.
void AppendSrcsetEscaped(std::string_view s, std::string& out);

void AppendJSONString(std::string_view s, std::string& out);
void WriteJSONString(std::string_view s, Sink& out);
// A value in script: its JSON text, padded with blanks where it could run
// into a neighbouring word.
void AppendJSValue(const Value& v, std::string& out);

// For tests, before any thread escapes: whether the escapers take sixteen
// bytes at a time where the processor can (the default), rather than one;
// gives the setting before.
bool UseWideEscapers(bool on);

}  // namespace vrn::platform::tmpl::detail
