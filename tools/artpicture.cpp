#include "tools/artpicture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "intro/picturelayout.h"

namespace art {
namespace {

constexpr char kEmpty = '.';

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Failure(where + ": " + what);
}

struct Image {
  pcx::Pixels& pixels;
  void Put(int x, int y, std::uint8_t colour) { pixels[static_cast<std::size_t>(y) * pcx::kWidth + x] = colour; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pcx::kWidth + x]; }
};

// ---------------------------------------------------------------- text input

struct Line {
  int number;
  std::string text;
};

class SourceFile {
 public:
  SourceFile(const std::string& dir, const std::string& name) : name_(name) {
    std::ifstream in(dir + "/" + name);
    if (!in) Fail(name, "cannot open " + dir + "/" + name);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.empty() || text.rfind("# ", 0) == 0 || text == "#") continue;
      lines_.push_back({number, text});
    }
  }
  bool Done() const { return next_ >= lines_.size(); }
  const Line& Peek() const { return lines_[next_]; }
  const Line& Take() { return lines_[next_++]; }
  std::string Where(const Line& line) const { return name_ + ":" + std::to_string(line.number); }
  std::string Where() const { return name_; }

 private:
  std::string name_;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

int Number(const std::string& where, const std::string& word, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != word.size()) Fail(where, "'" + word + "' is not a number");
  if (value < low || value > high) {
    Fail(where, word + " is outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::uint8_t ColourIndex(const std::string& where, const std::string& word) {
  return static_cast<std::uint8_t>(Number(where, word, 0, 255));
}

// ------------------------------------------------------------------ palette
// Lines "INDEX R G B" set one entry; "ramp FIRST LAST R G B R G B" runs
// linearly from the first colour to the second. Values are 8 bits; the
// intro keeps the top six, so ramp values are rounded down to multiples of 4
// and single entries must be multiples of 4. Later lines win.

std::string StripComment(const std::string& text) { return text.substr(0, text.find('#')); }

void SetEntry(pcx::Colours& colours, int index, const std::array<int, 3>& rgb) {
  for (int c = 0; c < 3; ++c) colours[static_cast<std::size_t>(index) * 3 + c] = static_cast<std::uint8_t>(rgb[c] / 4 * 4);
}

std::array<int, 3> Rgb(const std::string& where, const std::vector<std::string>& words, std::size_t from) {
  return {Number(where, words[from], 0, 255), Number(where, words[from + 1], 0, 255),
          Number(where, words[from + 2], 0, 255)};
}

pcx::Colours ReadPalette(const std::string& dir) {
  SourceFile file(dir, "palette.txt");
  pcx::Colours colours{};
  while (!file.Done()) {
    const Line& line = file.Take();
    const std::string where = file.Where(line);
    const auto words = Words(StripComment(line.text));
    if (words.empty()) continue;
    if (words[0] == "ramp" && words.size() == 9) {
      const int first = Number(where, words[1], 0, 255);
      const int last = Number(where, words[2], first, 255);
      const auto a = Rgb(where, words, 3);
      const auto b = Rgb(where, words, 6);
      const int steps = last - first;
      for (int i = 0; i <= steps; ++i) {
        std::array<int, 3> rgb{};
        for (int c = 0; c < 3; ++c) rgb[c] = steps == 0 ? a[c] : a[c] + (b[c] - a[c]) * i / steps;
        SetEntry(colours, first + i, rgb);
      }
    } else if (words.size() == 4 && words[0] != "ramp") {
      const int index = Number(where, words[0], 0, 255);
      const auto rgb = Rgb(where, words, 1);
      for (int value : rgb) {
        if (value % 4 != 0) Fail(where, std::to_string(value) + " is not a multiple of 4");
      }
      SetEntry(colours, index, rgb);
    } else {
      Fail(where, "expected \"INDEX R G B\" or \"ramp FIRST LAST R G B R G B\"");
    }
  }
  return colours;
}

// ------------------------------------------------------------ shaded grids
// A grid is drawn with characters: '.' is empty, every other character names
// a material. A material pixel takes its colour from one of three ramps by
// its row (row - FROM, never below 0): the highlight ramp on a top or left
// edge of its material, the edge ramp on a bottom or right edge, the body
// ramp inside. Empty pixels below and to the right of the drawing take the
// depth colours (1, 2, ... pixels away), and empty pixels touching any of
// that take the outline colour, all clipped to the grid's own block. A
// "shade CHAR BY COLOUR" line puts CHAR's pixels right below a BY pixel in
// BY's shadow: they take COLOUR, where the top edge would have the highlight.

struct Material {
  int body = 0;
  int highlight = 0;
  int edge = 0;
  int from = 0;
};

struct Style {
  std::map<char, Material> materials;
  std::vector<std::uint8_t> depth;
  std::uint8_t outline = 0;
  struct Shade {
    char by;              // the material whose shadow falls from above
    std::uint8_t colour;  // the colour in that shadow
  };
  std::map<char, Shade> shades;
};

struct Grid {
  int width = 0;
  int height = 0;
  std::vector<char> cells;
  char At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return kEmpty;
    return cells[static_cast<std::size_t>(y) * width + x];
  }
};

// Reads a "material", "depth", "outline" or "shade" line; false for any other line.
bool ReadStyleLine(const SourceFile& file, const Line& line, Style& style) {
  const std::string where = file.Where(line);
  const auto words = Words(line.text);
  if (words.empty()) return false;
  if (words[0] == "material") {
    if (words.size() != 5 && words.size() != 6) Fail(where, "expected \"material CHAR BODY HIGHLIGHT EDGE [FROM]\"");
    if (words[1].size() != 1 || words[1][0] == kEmpty) Fail(where, "a material is one character other than '.'");
    Material m{ColourIndex(where, words[2]), ColourIndex(where, words[3]), ColourIndex(where, words[4]),
               words.size() == 6 ? Number(where, words[5], 0, 199) : 0};
    style.materials[words[1][0]] = m;
    return true;
  }
  if (words[0] == "depth") {
    style.depth.clear();
    for (std::size_t i = 1; i < words.size(); ++i) style.depth.push_back(ColourIndex(where, words[i]));
    return true;
  }
  if (words[0] == "shade") {
    if (words.size() != 4 || words[1].size() != 1 || words[2].size() != 1)
      Fail(where, "expected \"shade CHAR BY COLOUR\"");
    for (const std::string& w : {words[1], words[2]})
      if (!style.materials.count(w[0])) Fail(where, "shade names '" + w + "', which is no material (yet)");
    style.shades[words[1][0]] = {words[2][0], ColourIndex(where, words[3])};
    return true;
  }
  if (words[0] == "outline") {
    if (words.size() != 2) Fail(where, "expected \"outline COLOUR\"");
    style.outline = ColourIndex(where, words[1]);
    return true;
  }
  return false;
}

Grid ReadGrid(SourceFile& file, const Style& style, const std::string& what, int width, int height) {
  Grid grid{width, height, {}};
  while (grid.cells.size() < static_cast<std::size_t>(width) * height) {
    const int rows = static_cast<int>(grid.cells.size()) / width;
    if (file.Done()) Fail(file.Where(), what + " has " + std::to_string(rows) + " rows, needs " + std::to_string(height));
    const Line& line = file.Peek();
    const std::string where = file.Where(line);
    if (line.text.find(' ') != std::string::npos) {
      Fail(where, what + " has " + std::to_string(rows) + " rows, needs " + std::to_string(height));
    }
    if (static_cast<int>(line.text.size()) != width) {
      Fail(where, what + " row has " + std::to_string(line.text.size()) + " columns, needs " + std::to_string(width));
    }
    for (char c : line.text) {
      if (c != kEmpty && !style.materials.count(c)) {
        Fail(where, std::string("unknown character '") + c + "' (neither '.' nor a material)");
      }
    }
    grid.cells.insert(grid.cells.end(), line.text.begin(), line.text.end());
    file.Take();
  }
  return grid;
}

std::uint8_t MaterialColour(const std::string& where, const Grid& grid, const Style& style, int x, int y) {
  const char c = grid.At(x, y);
  const Material& m = style.materials.at(c);
  const bool top_or_left = grid.At(x, y - 1) != c || grid.At(x - 1, y) != c;
  const bool bottom_or_right = grid.At(x, y + 1) != c || grid.At(x + 1, y) != c;
  const auto shade = style.shades.find(c);
  if (shade != style.shades.end() && grid.At(x, y - 1) == shade->second.by) return shade->second.colour;
  const int ramp = top_or_left ? m.highlight : bottom_or_right ? m.edge : m.body;
  const int index = ramp + std::max(0, y - m.from);
  if (index > 255) Fail(where, std::string("material '") + c + "' runs past palette entry 255 in row " + std::to_string(y));
  return static_cast<std::uint8_t>(index);
}

// Colours of the grid, row after row; 0 where nothing is drawn.
std::vector<std::uint8_t> ShadeGrid(const std::string& where, const Grid& grid, const Style& style) {
  const auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * grid.width + x; };
  std::vector<std::uint8_t> out(grid.cells.size(), 0);
  std::vector<bool> drawn(grid.cells.size(), false);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (grid.At(x, y) != kEmpty) {
        out[at(x, y)] = MaterialColour(where, grid, style, x, y);
        drawn[at(x, y)] = true;
      } else {
        for (std::size_t k = 1; k <= style.depth.size(); ++k) {
          const int d = static_cast<int>(k);
          if (grid.At(x - d, y - d) != kEmpty) {
            out[at(x, y)] = style.depth[k - 1];
            drawn[at(x, y)] = true;
            break;
          }
        }
      }
    }
  }
  if (style.outline == 0) return out;
  const auto near_drawn = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < grid.width && ny < grid.height && drawn[at(nx, ny)]) return true;
      }
    }
    return false;
  };
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (!drawn[at(x, y)] && near_drawn(x, y)) out[at(x, y)] = style.outline;
    }
  }
  return out;
}

void Blit(Image& image, const std::vector<std::uint8_t>& colours, int width, int left, int top) {
  for (std::size_t i = 0; i < colours.size(); ++i) {
    image.Put(left + static_cast<int>(i) % width, top + static_cast<int>(i) / width, colours[i]);
  }
}

// ---------------------------------------------------------------- the parts

// font.txt: style lines, then "glyph C" and 16 rows of 16 for each of the
// codes 48 to 90.
void DrawFont(const std::string& dir, Image& image) {
  SourceFile file(dir, "font.txt");
  Style style;
  std::array<bool, kLastGlyphCode + 1> seen{};
  while (!file.Done()) {
    const Line& line = file.Take();
    if (ReadStyleLine(file, line, style)) continue;
    const auto words = Words(line.text);
    if (words.size() != 2 || words[0] != "glyph" || words[1].size() != 1) {
      Fail(file.Where(line), "expected \"glyph CHAR\", \"material\", \"depth\" or \"outline\"");
    }
    const int code = static_cast<unsigned char>(words[1][0]);
    if (code < kFirstGlyphCode || code > kLastGlyphCode) {
      Fail(file.Where(line), "the font holds only the characters '0' to 'Z', not '" + words[1] + "'");
    }
    if (seen[code]) Fail(file.Where(line), "a second glyph for '" + words[1] + "'");
    seen[code] = true;
    const std::string what = "glyph '" + words[1] + "'";
    const Grid grid = ReadGrid(file, style, what, kGlyphSize, kGlyphSize);
    Blit(image, ShadeGrid(file.Where(line), grid, style), kGlyphSize, GlyphCellX(code), GlyphCellY(code));
  }
  for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code) {
    if (!seen[code]) Fail(file.Where(), std::string("no glyph for '") + static_cast<char>(code) + "'");
  }
}

// logo.txt: style lines, then "logo" and 36 rows of 119.
void DrawLogo(const std::string& dir, Image& image) {
  SourceFile file(dir, "logo.txt");
  Style style;
  while (!file.Done()) {
    const Line& line = file.Take();
    if (ReadStyleLine(file, line, style)) continue;
    if (Words(line.text) != std::vector<std::string>{"logo"}) {
      Fail(file.Where(line), "expected \"logo\", \"material\", \"depth\" or \"outline\"");
    }
    const Grid grid = ReadGrid(file, style, "the logo", kLogoColumns, kLogoRows);
    Blit(image, ShadeGrid(file.Where(line), grid, style), kLogoColumns, kLogoPictureX, kLogoPictureY);
    if (!file.Done()) Fail(file.Where(file.Peek()), "nothing may follow the logo");
    return;
  }
  Fail(file.Where(), "no \"logo\" block");
}

// bars.txt: four "row STOP STOP ..." lines, top to bottom. Each row walks
// through the palette from stop to stop across the 320 columns, the first
// stop in column 0 and the last in column 319. Between two neighbouring
// entries the row is dithered with an ordered pattern of four thresholds
// (sixteenths of an entry) that every row holds evenly spaced, shifted from
// row to row, so the walk shows no blocks however few entries a stretch has.
constexpr int kDither[4][4] = {{0, 8, 4, 12}, {5, 13, 1, 9}, {10, 2, 14, 6}, {15, 7, 11, 3}};

void DrawBars(const std::string& dir, Image& image) {
  SourceFile file(dir, "bars.txt");
  int row = 0;
  while (!file.Done()) {
    const Line& line = file.Take();
    const std::string where = file.Where(line);
    const auto words = Words(StripComment(line.text));
    if (words.empty()) continue;
    if (words[0] != "row" || words.size() < 3) Fail(where, "expected \"row STOP STOP ...\"");
    if (row == kBarRows) Fail(where, "the bar strip has only " + std::to_string(kBarRows) + " rows");
    std::vector<int> stops;
    for (std::size_t i = 1; i < words.size(); ++i) stops.push_back(ColourIndex(where, words[i]));
    const int stretches = static_cast<int>(stops.size()) - 1;
    constexpr int kLast = pcx::kWidth - 1;
    for (int x = 0; x < pcx::kWidth; ++x) {
      // the position along the walk in 1/16ths of an entry, from the stop at the stretch's start
      const int s = std::min(x * stretches / kLast, stretches - 1);
      const int into = x * stretches - s * kLast;  // 0 .. kLast through this stretch
      const int a = stops[s], b = stops[s + 1];
      const int sixteenths = (b - a) * into * 16 / kLast;
      const int threshold = kDither[row % 4][x % 4];
      const int step = sixteenths >= 0 ? (sixteenths + threshold) / 16 : -((-sixteenths + 15 - threshold) / 16);
      image.Put(x, kBarPictureY + row, static_cast<std::uint8_t>(a + step));
    }
    ++row;
  }
  if (row != kBarRows) Fail(file.Where(), "the bar strip needs " + std::to_string(kBarRows) + " rows, found " + std::to_string(row));
}

}  // namespace

bool DrawPicture(const std::string& dir, pcx::Pixels& pixels, pcx::Colours& colours, std::string& error) {
  try {
    colours = ReadPalette(dir);
    pixels.fill(0);
    Image image{pixels};
    DrawFont(dir, image);
    DrawLogo(dir, image);
    DrawBars(dir, image);
  } catch (const Failure& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

}  // namespace art
