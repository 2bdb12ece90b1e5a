// The intro's picture file: a 320x200 ZSoft PCX image, version 5, 8 bits per
// pixel, one plane, run-length encoded, with a 256-colour palette at its end.
// The intro finds its parts by fixed distances from the end of its program
// file, so the file always has the same size: 128-byte header, 12210 bytes of
// run-length data, the marker 12 and 768 palette bytes. Data shorter than
// that is padded by writing some lines in a longer code that decodes the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pcx {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::size_t kHeaderSize = 128;
inline constexpr std::size_t kDataSize = 12210;
inline constexpr std::size_t kPaletteSize = 768;
inline constexpr std::size_t kFileSize = kHeaderSize + kDataSize + 1 + kPaletteSize;  // 13107
inline constexpr std::uint8_t kPaletteMarker = 12;
inline constexpr std::uint8_t kFiller = 0;

using Pixels = std::array<std::uint8_t, kWidth * kHeight>;  // pixel (x, y) at y * 320 + x
using Colours = std::array<std::uint8_t, kPaletteSize>;     // R, G, B per entry, 8 bits each

// Appends the run-length code of one line to `out`. A run of 2 to 63 equal
// bytes becomes C0h|count followed by the byte; a single byte below C0h is
// written as it is, a single byte of C0h or more as C1h followed by the byte.
// Runs never reach past the end of the line.
void EncodeLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out);

// The 128-byte header of a 320x200, 8-bit, one-plane, run-length picture.
std::array<std::uint8_t, kHeaderSize> MakeHeader();

// Builds the whole picture file. Returns false, with a one-line message in
// `error`, when the run-length data does not fit into its 12210 bytes. The
// size of the data before padding goes to `data_size` when it is given.
bool BuildPictureFile(const Pixels& pixels, const Colours& colours, std::vector<std::uint8_t>& file,
                      std::string& error, std::size_t* data_size = nullptr);

}  // namespace pcx
