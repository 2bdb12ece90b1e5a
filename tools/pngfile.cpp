#include "tools/pngfile.h"

#include <png.h>

#include <cstdio>

namespace tools {

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& xrgb, int width, int height) {
  std::vector<uint8_t> rgb(xrgb.size() * 3);
  for (size_t i = 0; i < xrgb.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(xrgb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(xrgb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(xrgb[i]);
  }
  return WritePng(path, rgb, width, height);
}

}  // namespace tools
