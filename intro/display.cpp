/*
 * Draws through an off-screen frame that Present copies whole to video memory, and drives the
 * colours through the VGA's DAC ports. Palette keeps the unscaled colours: SavePalette or
 * LoadPaletteFromFile fills it, and the fades send scaled copies to the DAC without changing it.
 * ReadPicture goes round the frame: it decodes the picture straight into video memory, with
 * DecodeLine sharing its open file and line length. BackBuffer must be allocated before Present or
 * PutPixel runs.
 */
#include "intro/display.h"

#include <cstring>

#include "pc/binfile.h"
#include "pc/console.h"
#include "pc/ports.h"
#include "pc/run.h"
#include "pc/video.h"

uint8_t* BackBuffer = nullptr;
PaletteEntry Palette[256];

namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

// Distances of the picture's parts from the end of the program file.
constexpr int32_t kPictureDataFromEnd = kPictureBytes - 128;  // 12979
// The palette is 256 entries of 3 bytes, 768 in all; the marker is the single byte before it.
constexpr int32_t kMarkerFromEnd = 769;
constexpr int32_t kPaletteFromEnd = 768;
constexpr uint8_t kPaletteMarker = 12;

// The picture being read: the open file and the header's bytes per line.
pc::BinFile PictureFile;
uint16_t BytesPerLine = 0;

void GetColor(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The DAC steps from red to green to blue by itself after one index write, so the reads must
  // keep this order.
  pc::PortOut(kDacReadIndex, index);
  r = pc::PortIn(kDacData);
  g = pc::PortIn(kDacData);
  b = pc::PortIn(kDacData);
}

uint8_t ReadByte(pc::BinFile& f) {
  uint8_t b;
  ReadBytes(f, &b, 1);
  return b;
}

int16_t HeaderWord(const uint8_t* header, int offset) {
  return static_cast<int16_t>(header[offset] | header[offset + 1] << 8);
}

}  // namespace

void SetGraphicsMode() { pc::BiosSetVideoMode(0x13); }

void SetTextMode() { pc::BiosSetVideoMode(0x03); }

// Every phase of the show waits here once a frame, so a pending Ctrl-Break
// ends it within a frame even where no key is read (the spawn, the slides,
// the recession).
void WaitRetrace() {
  // Lets a retrace already under way finish, so the second loop catches the start of the next one
  // and two quick calls can't share a retrace.
  while (pc::PortIn(kInputStatus) & kRetraceBit) {
  }
  while (!(pc::PortIn(kInputStatus) & kRetraceBit)) {
  }
  pc::CheckBreak();
}

void Present() { std::memcpy(pc::GraphicsMemory(), BackBuffer, kScreenBytes); }

void PutPixel(int16_t x, int16_t y, uint8_t colour) {
  // The shifts make y * 320: (10, 2) gives 512 + 128 + 10 = 650. Nothing is clipped here, so
  // callers keep x and y inside the frame.
  BackBuffer[static_cast<uint16_t>((y << 8) + (y << 6) + x)] = colour;
}

void ClearVideo() { std::memset(pc::GraphicsMemory(), 0, kScreenBytes); }

void SetColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  pc::PortOut(kDacWriteIndex, index);
  pc::PortOut(kDacData, r);
  pc::PortOut(kDacData, g);
  pc::PortOut(kDacData, b);
}

void BlackPalette() {
  for (int i = 0; i <= 255; ++i) SetColor(static_cast<uint8_t>(i), 0, 0, 0);
}

void SavePalette() {
  for (int i = 0; i <= 255; ++i) GetColor(static_cast<uint8_t>(i), Palette[i].r, Palette[i].g, Palette[i].b);
}

void LoadPaletteFromFile(const char* name) {
  pc::BinFile f;
  OpenForReading(f, name);
  Seek(f, FileSize(f) - kPaletteFromEnd);
  for (PaletteEntry& e : Palette) {
    e.r = ReadByte(f);
    e.g = ReadByte(f);
    e.b = ReadByte(f);
  }
  // The file's components run to 255 but the DAC takes six bits, so 255 becomes 63.
  for (PaletteEntry& e : Palette) {
    e.r /= 4;
    e.g /= 4;
    e.b /= 4;
  }
  CloseFile(f);
}

void SetPaletteLevel(uint8_t level) {
  for (int i = 0; i <= 255; ++i) {
    // Scaling starts from the stored entry each time, so rounding never builds up: 40 at level 32
    // gives 1280 / 63 = 20, and level 63 gives 40 back.
    const PaletteEntry& e = Palette[i];
    SetColor(static_cast<uint8_t>(i), static_cast<uint8_t>(e.r * level / 63), static_cast<uint8_t>(e.g * level / 63),
             static_cast<uint8_t>(e.b * level / 63));
  }
}

void FadeOut(uint8_t delay_ms) {
  // The counter is a signed int so that the loop can pass below 0 and end.
  for (int level = 63; level >= 0; --level) {
    SetPaletteLevel(static_cast<uint8_t>(level));
    pc::Delay(delay_ms);
    pc::CheckBreak();
  }
}

void FadeIn(uint8_t delay_ms) {
  for (int level = 0; level <= 63; ++level) {
    SetPaletteLevel(static_cast<uint8_t>(level));
    pc::Delay(delay_ms);
    pc::CheckBreak();
  }
}

void ReadPicture() {
  OpenForReading(PictureFile, pc::ProgramPath());
  const int32_t size = FileSize(PictureFile);
  uint8_t header[128];
  Seek(PictureFile, size - kPictureBytes);
  ReadBytes(PictureFile, header, sizeof header);
  const bool header_ok = header[0] == 10 && header[1] == 5 && header[3] == 8 && header[65] == 1;
  if (!header_ok) {
    CloseFile(PictureFile);
    return;
  }
  Seek(PictureFile, size - kMarkerFromEnd);
  if (ReadByte(PictureFile) != kPaletteMarker) {
    CloseFile(PictureFile);
    return;
  }
  Seek(PictureFile, size - kPictureDataFromEnd);
  // Both row numbers are inclusive: 0 to 199 makes 200 lines.
  const int16_t height = static_cast<int16_t>(HeaderWord(header, 10) - HeaderWord(header, 6) + 1);
  BytesPerLine = static_cast<uint16_t>(HeaderWord(header, 66));
  for (int16_t line = 0; line < height; ++line) DecodeLine(static_cast<uint16_t>(line * kScreenWidth));
  CloseFile(PictureFile);
}

void DecodeLine(uint16_t offset) {
  uint8_t* const video = pc::GraphicsMemory();
  uint16_t count = 0;
  while (count < BytesPerLine) {
    // The low six bits of a byte from 192 up are a run length: 197 followed by 7 writes five
    // pixels of colour 7.
    const uint8_t b = ReadByte(PictureFile);
    if (b >= 192) {
      // A run; a count of 0 consumes its value byte and writes nothing.
      const uint8_t n = b & 63;
      const uint8_t value = ReadByte(PictureFile);
      for (uint8_t i = 0; i < n; ++i) video[offset++] = value;
      count = static_cast<uint16_t>(count + n);
    } else {
      video[offset++] = b;
      ++count;
    }
  }
}
