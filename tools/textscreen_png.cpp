// textscreen-png: an 80x25 text screen as a PNG picture, drawn as the VGA
// shows it in mode 03h (and as the window draws text): 8x16 glyphs of the
// code page 437 font in the BIOS colours, 640x400 pixels, no cursor.
//
//   textscreen-png CELLS OUT.png      CELLS: 4000 bytes, character then attribute
//   textscreen-png --status-screen OUT.png   tavro's status screen
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "collection/statusscreen.h"
#include "pc/frame.h"
#include "pc/psffont.h"
#include "pc/vga.h"
#include "tools/pngfile.h"

namespace {

constexpr size_t kCellBytes = 4000;

int Usage(FILE* to, int status) {
  std::fputs("usage: textscreen-png CELLS OUT.png\n"
             "       textscreen-png --status-screen OUT.png\n",
             to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout, 0);
  if (argc != 3) return Usage(stderr, 2);
  std::vector<uint8_t> cells;
  if (std::strcmp(argv[1], "--status-screen") == 0) {
    cells.assign(collection::StatusScreen.bytes, collection::StatusScreen.bytes + collection::kStatusScreenBytes);
  } else {
    std::ifstream in(argv[1], std::ios::binary);
    cells.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer, so only a failure to open shows in its state.
    if (!in.is_open() || in.bad() || cells.size() != kCellBytes) {
      std::fprintf(stderr, "textscreen-png: %s is not a screen of 4000 bytes\n", argv[1]);
      return 1;
    }
  }
  static uint8_t glyphs[256][16];
  if (!pc::LoadPsfFont(pc::kConsoleFontPath, glyphs)) {
    std::fprintf(stderr, "textscreen-png: cannot read the font %s\n", pc::kConsoleFontPath);
    return 1;
  }
  pc::Vga vga;
  vga.SetMode(0x03);
  std::memcpy(vga.Text(), cells.data(), kCellBytes);
  vga.cursor_start_line = 0x20;  // off
  std::vector<uint32_t> pixels(pc::kTextWidth * pc::kTextHeight);
  pc::ConvertTextFrame(vga, glyphs, 0, pixels.data(), pc::kTextWidth);
  if (!tools::WritePng(argv[2], pixels, pc::kTextWidth, pc::kTextHeight)) {
    std::fprintf(stderr, "textscreen-png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
