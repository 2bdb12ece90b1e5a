#include "tools/pcx.h"

namespace pcx {
namespace {

constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::size_t kMaxRun = 63;

void PutWord(std::array<std::uint8_t, kHeaderSize>& header, std::size_t offset, std::uint16_t value) {
  header[offset] = static_cast<std::uint8_t>(value & 0xFF);
  header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Encodes a line in exactly `size` bytes when it can: its first `singles`
// pixels one by one (a byte below C0h as itself or as C1h and the byte, as
// needed to hit the size), the rest as EncodeLine does. Decoded, it is the
// same line; the longer code only fills space.
bool EncodeLineInSize(std::span<const std::uint8_t> line, std::size_t size, std::vector<std::uint8_t>& out) {
  for (std::size_t singles = 0; singles <= line.size(); ++singles) {
    std::vector<std::uint8_t> rest;
    EncodeLine(line.subspan(singles), rest);
    std::size_t low = rest.size(), high = rest.size();
    for (std::size_t i = 0; i < singles; ++i) {
      low += line[i] < kRunFlag ? 1 : 2;
      high += 2;
    }
    if (size < low || size > high) continue;
    std::size_t widen = size - low;  // literals written as C1h, byte
    for (std::size_t i = 0; i < singles; ++i) {
      if (line[i] >= kRunFlag || widen > 0) {
        if (line[i] < kRunFlag) --widen;
        out.push_back(kRunFlag | 1);
      }
      out.push_back(line[i]);
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return true;
  }
  return false;
}

// The run-length data of the whole picture in exactly kDataSize bytes, with
// the spare room spread over the lines from the bottom up, so that the data
// ends right at the palette marker as every PCX reader expects. Falls back to
// filler bytes behind the data when no line can take up the rest exactly.
std::vector<std::uint8_t> EncodePadded(const Pixels& pixels, std::size_t tight_size) {
  std::vector<std::vector<std::uint8_t>> lines(kHeight);
  auto line_of = [&](int y) {
    return std::span<const std::uint8_t>(pixels).subspan(static_cast<std::size_t>(y) * kWidth, kWidth);
  };
  for (int y = 0; y < kHeight; ++y) EncodeLine(line_of(y), lines[y]);
  std::size_t spare = kDataSize - tight_size;
  for (int y = kHeight - 1; y >= 0 && spare > 0; --y) {
    const std::size_t tight = lines[y].size();
    const std::size_t widest = 2 * kWidth;
    const std::size_t want = tight + (spare < widest - tight ? spare : widest - tight);
    std::vector<std::uint8_t> code;
    if (!EncodeLineInSize(line_of(y), want, code)) continue;
    spare -= code.size() - tight;
    lines[y] = std::move(code);
  }
  std::vector<std::uint8_t> data;
  for (const auto& line : lines) data.insert(data.end(), line.begin(), line.end());
  data.resize(kDataSize, kFiller);
  return data;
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
  const std::vector<std::uint8_t> padded = EncodePadded(pixels, data.size());
  file.insert(file.end(), padded.begin(), padded.end());
  file.push_back(kPaletteMarker);
  file.insert(file.end(), colours.begin(), colours.end());
  return true;
}

}  // namespace pcx
