// libFuzzer target: the reading of multipart/form-data bodies. The input's
// first line is the Content-Type, the rest the body. Whatever comes, the
// reader must not crash, and what it reads must lie within the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/http/multipart.h"

namespace http = vrn::platform::http;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = in.find('\n');
  const std::string_view type = in.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
  const auto boundary = http::MultipartBoundary(type);
  if (!boundary) return 0;
  check(!boundary->empty() && boundary->size() <= 70 && type.find(*boundary) != std::string_view::npos);
  const auto parts = http::ParseMultipart(body, *boundary);
  if (!parts) return 0;
  std::size_t read = 0;
  for (const auto& [name, value] : parts->values.Items()) read += name.size() + value.size();
  for (const auto& f : parts->files) read += f.content.size();
  check(read <= body.size());
  return 0;
}
