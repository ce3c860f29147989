/*
 * Maps a file name to a Content-Type by looking up its last extension, lowered, in a fixed table.
 * A name without a listed extension gives none, which leaves the caller to sniff the content.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "platform/fileserver/fileserver.h"

namespace vrn::platform::fileserver {
namespace {

using namespace std::string_view_literals;

// Keys are in lower case and include the dot, because they are compared with the lowered extension
// as a whole. The table is searched from the front, so its order does not affect the result.
constexpr std::array kTypes = {
    std::pair{".avif"sv, "image/avif"sv},
    std::pair{".bmp"sv, "image/bmp"sv},
    std::pair{".css"sv, "text/css; charset=utf-8"sv},
    std::pair{".csv"sv, "text/csv; charset=utf-8"sv},
    std::pair{".eot"sv, "application/vnd.ms-fontobject"sv},
    std::pair{".gif"sv, "image/gif"sv},
    std::pair{".htm"sv, "text/html; charset=utf-8"sv},
    std::pair{".html"sv, "text/html; charset=utf-8"sv},
    std::pair{".ico"sv, "image/x-icon"sv},
    std::pair{".jpeg"sv, "image/jpeg"sv},
    std::pair{".jpg"sv, "image/jpeg"sv},
    std::pair{".js"sv, "text/javascript; charset=utf-8"sv},
    std::pair{".json"sv, "application/json"sv},
    std::pair{".map"sv, "application/json"sv},
    std::pair{".md"sv, "text/markdown; charset=utf-8"sv},
    std::pair{".mjs"sv, "text/javascript; charset=utf-8"sv},
    std::pair{".mp4"sv, "video/mp4"sv},
    std::pair{".otf"sv, "font/otf"sv},
    std::pair{".pdf"sv, "application/pdf"sv},
    std::pair{".png"sv, "image/png"sv},
    std::pair{".svg"sv, "image/svg+xml"sv},
    std::pair{".ttf"sv, "font/ttf"sv},
    std::pair{".txt"sv, "text/plain; charset=utf-8"sv},
    std::pair{".wasm"sv, "application/wasm"sv},
    std::pair{".webm"sv, "video/webm"sv},
    std::pair{".webmanifest"sv, "application/manifest+json"sv},
    std::pair{".webp"sv, "image/webp"sv},
    std::pair{".woff"sv, "font/woff"sv},
    std::pair{".woff2"sv, "font/woff2"sv},
    std::pair{".xml"sv, "text/xml; charset=utf-8"sv},
    std::pair{".zip"sv, "application/zip"sv},
};

}  // namespace

std::optional<std::string> TypeByExtension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // A dot followed by a slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return std::nullopt;
  // Only the last part counts, so "a.min.js" gives ".js".
  std::string ext(fileName.substr(dot));
  // Taking unsigned char matters: tolower is undefined for negative values other than EOF, which
  // bytes above 127 can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return std::string(type);
  }
  return std::nullopt;
}

}  // namespace vrn::platform::fileserver
