/*
 * Encodes small PNG, JPEG and GIF images in memory with libpng, libjpeg and giflib, so that tests
 * need no image files. Each builder takes a size, fills in simple pixels and returns the encoded
 * bytes as a string. They share no state; GIF alone relies on appendGif, through which giflib
 * delivers its output piece by piece.
 */
#pragma once
// For tests only: small images of each type, made on the spot.

#include <cstdio>  // jpeglib.h needs FILE
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vrn::platform::pdf::testimages {

// Stripes of two shades, opaque unless alpha.
inline std::string PNG(unsigned width, unsigned height, bool alpha = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  // The index counts bytes, not pixels: in RGB each pixel is 200, 40, 40, while in RGBA the
  // pattern shifts by one channel per pixel, so alpha is 200 for the first pixel and 40 for the
  // next two.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i % 3 == 0 ? 200 : 40);
  png_alloc_size_t size = 0;
  // With no buffer given, libpng only reports the size needed; the second call writes the bytes.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

inline std::string JPEG(unsigned width, unsigned height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate the memory itself and leaves it to the
  // caller to free.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that has to be set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 90);
  for (unsigned y = 0; y < height; ++y) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  // buffer and size are final only after jpeg_finish_compress, which flushes the last bytes.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

inline int appendGif(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  // giflib takes any count other than n as a failed write.
  return n;
}

// One colour throughout, in rows written in order or interlaced.
inline std::string GIF(int width, int height, bool interlaced = false) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  GifColorType colours[2] = {{20, 120, 20}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width), 0);
  // An interlaced GIF expects its rows in interlaced order; as all rows are equal here, the same
  // loop serves both forms.
  for (int y = 0; y < height; ++y) EGifPutLine(gif, row.data(), width);
  EGifCloseFile(gif, &error);
  // giflib keeps a copy of the map for the screen, so this one is still ours to free.
  GifFreeMapObject(map);
  return out;
}

}  // namespace vrn::platform::pdf::testimages
