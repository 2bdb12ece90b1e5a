/*
 * RGB rows are turned into a PNG through libpng, either from a whole picture in memory or one row
 * at a time. Both WritePng forms end in the same PngRowWriter sequence: Start once, Row for each
 * line from the top, then Finish.
 */
#include "tools/pngfile.h"

#include <png.h>

#include <cstdio>

namespace tools {

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  PngRowWriter png;
  bool ok = png.Start(f, width, height);
  for (int y = 0; ok && y < height; ++y) ok = png.Row(&rgb[static_cast<size_t>(y) * width * 3]);
  ok = ok && png.Finish();
  // fclose stands first so that it runs even after a failed row; its own failure counts too, as
  // buffered bytes may be written only then.
  return std::fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& xrgb, int width, int height) {
  std::vector<uint8_t> rgb(xrgb.size() * 3);
  for (size_t i = 0; i < xrgb.size(); ++i) {
    // The top byte is dropped: 0xFF102030 becomes 10, 20, 30 (hex).
    rgb[i * 3] = static_cast<uint8_t>(xrgb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(xrgb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(xrgb[i]);
  }
  return WritePng(path, rgb, width, height);
}

bool PngRowWriter::Fail() {
  failed_ = true;
  return false;
}

PngRowWriter::~PngRowWriter() {
  auto png = static_cast<png_structp>(png_);
  auto info = static_cast<png_infop>(info_);
  if (png) png_destroy_write_struct(&png, &info);
}

bool PngRowWriter::Start(FILE* file, int width, int height, bool flat) {
  auto png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_ = png;
  auto info = png ? png_create_info_struct(png) : nullptr;
  info_ = info;
  // This also covers a failed png, since info is then null.
  if (!info) return Fail();
  // libpng reports errors by jumping here. Row and Finish each set the jump point anew, because
  // one set in a method that has returned is no longer valid.
  if (setjmp(png_jmpbuf(png))) return Fail();
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (flat) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  return true;
}

bool PngRowWriter::Row(const uint8_t* rgb) {
  auto png = static_cast<png_structp>(png_);
  if (failed_ || !png) return Fail();
  if (setjmp(png_jmpbuf(png))) return Fail();
  png_write_row(png, rgb);
  return true;
}

bool PngRowWriter::Finish() {
  auto png = static_cast<png_structp>(png_);
  if (failed_ || !png) return Fail();
  if (setjmp(png_jmpbuf(png))) return Fail();
  png_write_end(png, nullptr);
  return true;
}

}  // namespace tools
