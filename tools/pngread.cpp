/*
 * A PNG is decoded in one call into a PngPicture, with libpng's errors turned into a false return
 * and a message. After the signature check and the header, the path splits: palette pictures keep
 * their indices and get RGB by lookup, while other kinds are first brought to 8-bit RGBA and then
 * reduced to RGB.
 */
#include "tools/pngread.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tools {
namespace {

struct ErrorText {
  std::string text;
};

// libpng requires that an error handler does not return, so it keeps the message and jumps to the
// setjmp in ReadPng.
void OnError(png_structp png, png_const_charp message) {
  static_cast<ErrorText*>(png_get_error_ptr(png))->text = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool ReadPng(const std::string& path, PngPicture& picture, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    error = "cannot open it";
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = "is no PNG file";
    return false;
  }
  ErrorText why;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Either pointer may be null here; the destroy call copes with both.
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot be read (out of memory)";
    return false;
  }
  // Locals that setjmp must not clobber live in `picture` and `why`.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "is damaged: " + why.text;
    return false;
  }
  png_init_io(png, file.get());
  // The check above has already read these 8 bytes, so libpng must not look for them again.
  png_set_sig_bytes(png, 8);
  // A picture wider or higher than 4096 becomes a libpng error, before the buffers below are sized
  // from it.
  png_set_user_limits(png, 4096, 4096);
  png_read_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  const int colour_type = png_get_color_type(png, info);
  picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    // Always 256 entries, with those the file lacks left black, so every 8-bit index has a colour
    // to look up.
    picture.palette.assign(256 * 3, 0);
    for (int i = 0; i < count && i < 256; ++i) {
      picture.palette[i * 3] = entries[i].red;
      picture.palette[i * 3 + 1] = entries[i].green;
      picture.palette[i * 3 + 2] = entries[i].blue;
    }
    // Indices of 1, 2 or 4 bits are spread to one byte each, which the row pointers below count
    // on.
    png_set_packing(png);
    png_read_update_info(png, info);
    picture.indices.assign(pixels, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) rows[y] = &picture.indices[static_cast<size_t>(y) * picture.width];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    picture.rgb.assign(pixels * 3, 0);
    for (size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) picture.rgb[i * 3 + c] = picture.palette[picture.indices[i] * 3 + c];
    return true;
  }
  // Together these steps give four bytes per pixel whatever the source: 16-bit samples are cut to
  // 8, grey becomes RGB, and a picture without alpha gets 0xFF.
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  std::vector<uint8_t> rgba(pixels * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) rows[y] = &rgba[static_cast<size_t>(y) * picture.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  picture.rgb.assign(pixels * 3, 0);
  // Alpha is a plain threshold without blending: 128 keeps the colour in full, 127 leaves the
  // pixel at the zeros set above.
  for (size_t i = 0; i < pixels; ++i)
    if (rgba[i * 4 + 3] >= 128)
      for (int c = 0; c < 3; ++c) picture.rgb[i * 3 + c] = rgba[i * 4 + c];
  return true;
}

}  // namespace tools
