// mkpicture: builds the intro's picture from the editable sources in an art
// folder (palette.txt, font.txt, logo.txt, bars.txt) and writes it as the
// 13107-byte PCX file that the build appends to the intro.
//
//   mkpicture ART_DIR OUT.pcx [--png PREVIEW.png] [--mockup SCENE.png]
//
// --png writes the picture itself; --mockup writes how the scene will show it:
// logo at rest, the three bars, a line of scroller text and a few stars.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "intro/picturelayout.h"
#include "tools/artpicture.h"
#include "tools/pcx.h"

namespace {

// Draws the picture from the art sources, packs it into a PCX file and, on request, writes PNG
// views of it. Run draws the pixels and colours once, and each output is made from that same
// image, the PCX first. Mockup composes its scene by copying areas out of the finished picture, so
// it shows the art as drawn. Errors travel as the exception type below up to main, which prints
// the message and returns 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Failure(where + ": " + what);
}

// One palette index per pixel, row after row, starting out as colour 0. Neither method checks its
// coordinates, so callers must keep them inside the picture.
struct Image {
  pcx::Pixels pixels{};
  void Put(int x, int y, std::uint8_t colour) { pixels[static_cast<std::size_t>(y) * pcx::kWidth + x] = colour; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pcx::kWidth + x]; }
};

// ------------------------------------------------------------------ output

void WritePng(const std::string& path, const Image& image, const pcx::Colours& colours) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) Fail(path, "cannot create the file");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in the calls below by jumping back here, where the structures and the
  // file are released before Fail throws. The jump skips the locals created further down, so these
  // must stay types without destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    Fail(path, "cannot write the PNG");
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, pcx::kWidth, pcx::kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> entries{};
  // The colours are a flat list of red, green and blue: entry 2 comes from bytes 6, 7 and 8.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
  png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  for (int y = 0; y < pcx::kHeight; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * pcx::kWidth);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a full disk may show up only here.
  if (std::fclose(out) != 0) Fail(path, "cannot write the PNG");
}

// The scene as the intro shows it with the logo at rest.
Image Mockup(const Image& picture) {
  // Painted back to front: stars, bars, logo, text. Later parts cover earlier ones, so the order
  // matters.
  Image scene;
  // A fixed seed gives the same stars on each run, so mockups differ only where the art does. The
  // unsigned arithmetic wraps on overflow.
  std::uint32_t seed = 1994;
  for (int i = 0; i < 160; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = 1 + static_cast<int>((seed >> 8) % 319);
    seed = seed * 1103515245u + 12345u;
    const int y = 6 + static_cast<int>((seed >> 8) % 167);
    // Stars fall on x 1 to 319 and y 6 to 172, in colours 10 to 14.
    scene.Put(x, y, static_cast<std::uint8_t>(10 + (seed >> 20) % 5));
  }
  for (int base : {0, 174, 195}) {
    for (int r = 1; r <= kBarRows; ++r) {
      // Rows count from 1, hence the -1: r = 1 reads row kBarPictureY and lands one line below
      // base.
      for (int x = 0; x < pcx::kWidth; ++x) scene.Put(x, base + r, picture.At(x, kBarPictureY - 1 + r));
    }
  }
  for (int r = 1; r <= kLogoRows; ++r) {
    for (int c = 1; c <= kLogoColumns; ++c) {
      const std::uint8_t colour = picture.At(kLogoPictureX - 1 + c, kLogoPictureY - 1 + r);
      // Colour 0 is transparent, so stars show through the logo; its top left corner lands at 101,
      // 72.
      if (colour != 0) scene.Put(100 + c, 71 + r, colour);
    }
  }
  const std::string text = "DEEP ORBIT BBS @ <555> 813=3358";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int code = static_cast<unsigned char>(text[i]);
    for (int column = 0; column < kGlyphSize; ++column) {
      const int x = static_cast<int>(i) * (kGlyphSize + 1) + column;
      // Cuts the text at the right edge; a character the font lacks leaves a gap but still takes
      // up its width.
      if (x >= pcx::kWidth || code < kFirstGlyphCode || code > kLastGlyphCode) continue;
      for (int row = 0; row < kGlyphSize; ++row) {
        scene.Put(x, 180 + row, picture.At(GlyphCellX(code) + column, GlyphCellY(code) + row));
      }
    }
  }
  return scene;
}

struct Options {
  std::string art_dir;
  std::string pcx_path;
  std::string png_path;
  std::string mockup_path;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place has no value, so it falls through to the next branch and is refused
    // there.
    if ((arg == "--png" || arg == "--mockup") && i + 1 < argc) {
      (arg == "--png" ? options.png_path : options.mockup_path) = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2) return false;
  options.art_dir = plain[0];
  options.pcx_path = plain[1];
  return true;
}

void Run(const Options& options) {
  pcx::Colours colours{};
  Image image;
  std::string source_error;
  // Thrown as it stands, without the path that Fail would put in front.
  if (!art::DrawPicture(options.art_dir, image.pixels, colours, source_error)) throw Failure(source_error);
  std::vector<std::uint8_t> file;
  std::string error;
  std::size_t data_size = 0;
  // Packing comes before the file is opened, so a picture that cannot be packed leaves an existing
  // file alone.
  if (!pcx::BuildPictureFile(image.pixels, colours, file, error, &data_size)) Fail(options.pcx_path, error);
  std::ofstream out(options.pcx_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Closing first pushes out buffered data, so the check below also catches a write that fails
  // late.
  out.close();
  if (!out) Fail(options.pcx_path, "cannot write the picture");
  if (!options.png_path.empty()) WritePng(options.png_path, image, colours);
  if (!options.mockup_path.empty()) WritePng(options.mockup_path, Mockup(image), colours);
  std::printf("mkpicture: %s: %zu of %zu bytes of run-length data used\n", options.pcx_path.c_str(), data_size,
              pcx::kDataSize);
}

}  // namespace

constexpr const char* kUsage =
    "usage: mkpicture ART_DIR OUT.pcx [--png PREVIEW.png] [--mockup SCENE.png]\n"
    "Builds the intro's picture (a 13107-byte PCX file) from the sources in ART_DIR.\n"
    "--png also writes the picture as a PNG; --mockup writes how the scene shows it\n"
    "(the logo at rest, the bars, a line of scroller text and a few stars).\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    Run(options);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "mkpicture: %s\n", failure.what());
    return 1;
  }
  return 0;
}
