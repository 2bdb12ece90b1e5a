#include "pcx.h"

namespace pcx {
namespace {

constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::size_t kMaxRun = 63;

void PutWord(std::array<std::uint8_t, kHeaderSize>& header, std::size_t offset, std::uint16_t value) {
  header[offset] = static_cast<std::uint8_t>(value & 0xFF);
  header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void EncodeLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t run = 1;
    while (i + run < line.size() && run < kMaxRun && line[i + run] == value) ++run;
    if (run > 1 || value >= kRunFlag) out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
    out.push_back(value);
    i += run;
  }
}

std::array<std::uint8_t, kHeaderSize> MakeHeader() {
  std::array<std::uint8_t, kHeaderSize> header{};
  header[0] = 10;  // manufacturer: ZSoft
  header[1] = 5;   // version 5: 256-colour palette at the end
  header[2] = 1;   // run-length encoding
  header[3] = 8;   // bits per pixel per plane
  PutWord(header, 4, 0);                 // XMin
  PutWord(header, 6, 0);                 // YMin
  PutWord(header, 8, kWidth - 1);        // XMax
  PutWord(header, 10, kHeight - 1);      // YMax
  PutWord(header, 12, 72);               // horizontal resolution, dots per inch
  PutWord(header, 14, 72);               // vertical resolution
  header[65] = 1;                        // planes
  PutWord(header, 66, kWidth);           // bytes per line
  PutWord(header, 68, 1);                // palette info: colour
  return header;
}

bool BuildPictureFile(const Pixels& pixels, const Colours& colours, std::vector<std::uint8_t>& file,
                      std::string& error, std::size_t* data_size) {
  std::vector<std::uint8_t> data;
  for (int y = 0; y < kHeight; ++y) {
    EncodeLine(std::span<const std::uint8_t>(pixels).subspan(static_cast<std::size_t>(y) * kWidth, kWidth), data);
  }
  if (data_size) *data_size = data.size();
  if (data.size() > kDataSize) {
    error = "run-length data is " + std::to_string(data.size()) + " bytes, " +
            std::to_string(data.size() - kDataSize) + " bytes too long for the " +
            std::to_string(kDataSize) + " bytes the intro reads";
    return false;
  }
  const auto header = MakeHeader();
  file.assign(header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  file.resize(kHeaderSize + kDataSize, kFiller);
  file.push_back(kPaletteMarker);
  file.insert(file.end(), colours.begin(), colours.end());
  return true;
}

}  // namespace pcx
