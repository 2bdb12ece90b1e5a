// Reading PNG pictures for bbsintro-make: a palette picture as its indices
// and palette, anything else as 8-bit RGB (transparent pixels black).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct PngPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;              // a palette picture: `indices` and `palette` hold it
  std::vector<uint8_t> indices;      // width x height palette indices
  std::vector<uint8_t> palette;      // R, G, B per entry
  std::vector<uint8_t> rgb;          // width x height x 3, for every picture
};

// False, with the reason in `error`, when the file cannot be read or is no
// sound PNG.
bool ReadPng(const std::string& path, PngPicture& picture, std::string& error);

}  // namespace tools
