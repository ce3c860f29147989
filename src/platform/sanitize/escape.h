#pragma once
// The one escaping rule of sanitised output, for text and attribute values
// alike: & < > ' " and carriage return become &amp; &lt; &gt; &#39; &#34; &#13;.

#include <string>
#include <string_view>

namespace vrn::platform::sanitize {

void AppendEscaped(std::string& out, std::string_view s);
std::string Escape(std::string_view s);

}  // namespace vrn::platform::sanitize
