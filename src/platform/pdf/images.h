#pragma once
// Decoding the images of a document into pixels that libharu takes as they
// are. libharu's own PNG reader ends the process on a broken file and it
// reads no GIF, so both are decoded here, through libpng's simplified
// interface and through giflib; JPEG goes into the document as it is, once
// its header has been read.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vrn::platform::pdf {

// 8-bit RGB pixels, row by row, and the alpha of each pixel; alpha is
// empty when every pixel is opaque.
struct Raster {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgb;
  std::vector<unsigned char> alpha;
};

// The pixels, or why there are none. Images of more than maxPixels pixels
// are not decoded.
std::variant<Raster, std::string> DecodePNG(std::string_view bytes, long long maxPixels);
// The first frame; its transparent colour becomes transparent.
std::variant<Raster, std::string> DecodeGIF(std::string_view bytes, long long maxPixels);

struct Dimensions {
  unsigned width = 0;
  unsigned height = 0;
};
// The size that a JPEG's frame header gives, or why there is none.
std::variant<Dimensions, std::string> ReadJPEGSize(std::string_view bytes);

}  // namespace vrn::platform::pdf
