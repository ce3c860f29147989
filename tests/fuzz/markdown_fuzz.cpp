// libFuzzer target: both Markdown conversions on any input must neither
// crash nor leave markup where none is allowed: the plain text writes each
// character as itself, so a text without "<" and "&" has no "<" in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/check_html.h"
#include "web/util/images.h"
#include "web/util/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  fuzz::CheckTags(vrn::web::util::ParseMarkdown(in));
  const bool noMarkup = in.find_first_of("<&") == std::string_view::npos;
  fuzz::Check(!noMarkup || vrn::web::util::CutMarkdown(in).find('<') == std::string::npos);
  vrn::web::util::GetImagesFromMarkdown(in);
  return 0;
}
