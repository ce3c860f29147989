// libFuzzer target: the user-content and strict policies on any input must
// neither crash nor write anything the policy does not allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sanitize/policy.h"
#include "tests/fuzz/check_html.h"

namespace sanitize = vrn::platform::sanitize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sanitize::Policy userContent = sanitize::UserContentPolicy().Build();
  static const sanitize::Policy strict = sanitize::StrictPolicy().Build();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  fuzz::CheckTags(userContent.Sanitize(in));
  fuzz::Check(strict.Sanitize(in).find('<') == std::string::npos);
  // Text writes characters as themselves, tags never.
  const bool noMarkup = in.find_first_of("<&") == std::string_view::npos;
  fuzz::Check(!noMarkup || userContent.Text(in).find('<') == std::string::npos);
  return 0;
}
