// libFuzzer target: both Markdown conversions on any input must neither
// crash nor leave markup where none is allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/util/images.h"
#include "web/util/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string html = vrn::web::util::ParseMarkdown(in);
  for (const std::string_view bad : {"<script", "<svg", "javascript:", " onerror"}) {
    if (html.find(bad) != std::string::npos) std::abort();
  }
  if (vrn::web::util::CutMarkdown(in).find('<') != std::string::npos) std::abort();
  vrn::web::util::GetImagesFromMarkdown(in);
  return 0;
}
