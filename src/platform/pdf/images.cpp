/*
 * Decodes PNG and GIF bytes into a Raster and reads a JPEG's size from its headers without
 * decoding the image. Each of the three functions returns either its result or a sentence saying
 * why the bytes cannot be used. Both decoders check the pixel limit before they allocate pixel
 * buffers, then build RGBA pixels and pass them to fromRGBA. ReadJPEGSize takes no limit, so
 * comparing the size with one is up to its caller.
 */
#include "platform/pdf/images.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vrn::platform::pdf {

namespace {

constexpr std::string_view kTooLarge = "the image has too many pixels";

// Splits RGBA pixels into colour and alpha, dropping the alpha of an image
// that is opaque throughout.
Raster fromRGBA(unsigned width, unsigned height, const std::vector<unsigned char>& rgba) {
  Raster r{width, height, {}, {}};
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  r.rgb.resize(pixels * 3);
  r.alpha.resize(pixels);
  bool opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(&r.rgb[i * 3], &rgba[i * 4], 3);
    r.alpha[i] = rgba[i * 4 + 3];
    opaque = opaque && r.alpha[i] == 0xFF;
  }
  // Empty alpha stands for a fully opaque image; a single pixel below 0xFF keeps the whole plane.
  if (opaque) r.alpha.clear();
  return r;
}

// Widens before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass. An image of
// exactly maxPixels is accepted.
bool tooLarge(unsigned width, unsigned height, long long maxPixels) {
  return static_cast<long long>(width) * height > maxPixels;
}

// giflib reads through this from memory.
struct GifInput {
  std::string_view bytes;
  std::size_t pos = 0;
};

// Hands over at most what is left, so pos never passes the end and the subtraction cannot wrap. A
// count below wanted tells giflib that the input has ended.
int readGif(GifFileType* gif, GifByteType* into, int wanted) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), in->bytes.size() - in->pos);
  std::memcpy(into, in->bytes.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// Closes the file on every return path of DecodeGIF. The error from closing is dropped, as the
// result is settled by then.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

std::string gifProblem(int error) {
  // Null for a code that giflib does not know; it must not be appended to a string.
  const char* text = GifErrorString(error);
  return text ? std::string("not a readable GIF: ") + text : "not a readable GIF";
}

// The rows of the frame, de-interlaced.
bool readGifRows(GifFileType* gif, unsigned width, unsigned height, bool interlaced, std::vector<GifPixelType>& out) {
  out.assign(static_cast<std::size_t>(width) * height, 0);
  // DGifGetLine gives the next row in file order; the row number only decides where it is stored.
  auto readRow = [&](unsigned row) { return DGifGetLine(gif, &out[static_cast<std::size_t>(row) * width], static_cast<int>(width)) == GIF_OK; };
  if (!interlaced) {
    for (unsigned row = 0; row < height; ++row) {
      if (!readRow(row)) return false;
    }
    return true;
  }
  // Interlaced rows come in four passes. With a height of 10 they are 0 and 8, then 4, then 2 and
  // 6, then 1, 3, 5, 7 and 9.
  constexpr unsigned firstRow[] = {0, 4, 2, 1};
  constexpr unsigned step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (unsigned row = firstRow[pass]; row < height; row += step[pass]) {
      if (!readRow(row)) return false;
    }
  }
  return true;
}

// The transparent colour index that a graphics control extension names, or -1.
int transparentIndex(const GifByteType* block) {
  // Byte 0 is the block's length, so 4 or more is needed for byte 4 to exist. Bit 0 of byte 1 says
  // whether that byte names a transparent colour.
  if (!block || block[0] < 4) return -1;
  return (block[1] & 0x01) ? block[4] : -1;
}

}  // namespace

std::variant<Raster, std::string> DecodePNG(std::string_view bytes, long long maxPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return std::string("not a readable PNG: ") + image.message;
  }
  if (tooLarge(image.width, image.height, maxPixels)) {
    // Leaving between the two read calls means freeing libpng's state here; a failed call and a
    // finished read free it themselves.
    png_image_free(&image);
    return std::string(kTooLarge);
  }
  // Has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng converts
  // other colour types to it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    return std::string("not a readable PNG: ") + image.message;
  }
  return fromRGBA(image.width, image.height, rgba);
}

// Walks the records up to the first image and returns that frame alone, remembering the
// transparent index from a graphics control extension on the way.
std::variant<Raster, std::string> DecodeGIF(std::string_view bytes, long long maxPixels) {
  GifInput input{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readGif, &error));
  if (!gif) return gifProblem(error);
  int transparent = -1;
  while (true) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return gifProblem(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return std::string("the GIF holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return gifProblem(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparentIndex(block);
      // The remaining sub-blocks must be read through, until giflib sets block to null, before the
      // next record can be read.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return gifProblem(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return gifProblem(gif->Error);
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return std::string("the GIF's image is empty");
    // The raster has the frame's own size; its offset on the GIF's screen is not used.
    const auto width = static_cast<unsigned>(desc.Width);
    const auto height = static_cast<unsigned>(desc.Height);
    if (tooLarge(width, height, maxPixels)) return std::string(kTooLarge);
    // A frame's own colour map takes precedence over the one shared by the file.
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours) return std::string("the GIF has no colours");
    std::vector<GifPixelType> indices;
    if (!readGifRows(gif.get(), width, height, desc.Interlace, indices)) return gifProblem(gif->Error);
    std::vector<unsigned char> rgba(indices.size() * 4);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const int index = indices[i];
      // A map can hold fewer colours than the pixels can name: index 7 with a map of 4 would read
      // past its end.
      if (index >= colours->ColorCount) return std::string("the GIF names a colour it does not have");
      const GifColorType& c = colours->Colors[index];
      rgba[i * 4] = c.Red;
      rgba[i * 4 + 1] = c.Green;
      rgba[i * 4 + 2] = c.Blue;
      rgba[i * 4 + 3] = index == transparent ? 0 : 0xFF;
    }
    return fromRGBA(width, height, rgba);
  }
}

std::variant<Dimensions, std::string> ReadJPEGSize(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::string("not a JPEG");
  std::size_t i = 2;
  // Each round needs four bytes: the marker and the length behind it.
  while (i + 4 <= bytes.size()) {
    if (at(i) != 0xFF) return std::string("not a readable JPEG");
    const unsigned char marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // These markers stand alone, with no length to skip by.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      i += 2;
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(at(i + 2)) << 8) | at(i + 3);
    // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Seven bytes cover the length itself, the sample precision, the height and the width.
      if (length < 7 || i + 9 > bytes.size()) break;
      const unsigned height = (static_cast<unsigned>(at(i + 5)) << 8) | at(i + 6);
      const unsigned width = (static_cast<unsigned>(at(i + 7)) << 8) | at(i + 8);
      if (width == 0 || height == 0) return std::string("the JPEG's image is empty");
      return Dimensions{width, height};
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) break;  // no frame before the image data
    // The length counts its own two bytes but not the marker's: a segment at offset 2 with length
    // 16 leads to offset 20.
    i += 2 + length;
  }
  return std::string("not a readable JPEG");
}

}  // namespace vrn::platform::pdf
